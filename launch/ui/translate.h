// The interface's fixed texts pass through Translate before they are shown;
// the language table behind it comes with the UI package. Until one is
// loaded every text is shown as built in.
#pragma once

#include <string>

namespace lumora {

std::wstring Translate(const std::wstring& text);

}  // namespace lumora
