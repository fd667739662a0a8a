#include "translate.h"

namespace lumora {

std::wstring Translate(const std::wstring& text) { return text; }

}  // namespace lumora
