/*
 * Forwards every fixed text to the process's language table, TheLang.
 */
#include "translate.h"

#include "language_table.h"

namespace lumora {

std::wstring Translate(const std::wstring& text) { return TheLang().Translate(text); }

}  // namespace lumora
