// The launcher's one integer conversion (parameters and numeric settings).
#pragma once

#include <string_view>

namespace lumora {

// Keeps only "0"-"9", "." and a "-" in the first position, at most 17 of
// them, and converts the result as a signed decimal up to the first ".".
// Empty or nothing convertible gives 0; values beyond 64 bits saturate.
long long ParseInteger(std::wstring_view text);

}  // namespace lumora
