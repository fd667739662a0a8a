// The interface's fixed texts pass through Translate before they are shown:
// the language table (CLang, language_table.h) loaded with the UI. Until a
// language is loaded, or for the built-in language, every text is shown as
// built in. Any thread.
#pragma once

#include <string>

namespace lumora {

std::wstring Translate(const std::wstring& text);

}  // namespace lumora
