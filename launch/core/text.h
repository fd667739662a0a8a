// Text conversions. The launcher holds text as wide strings with an explicit
// length (std::wstring: UTF-16 on Windows, UTF-32 natively); files use UTF-8,
// 8-bit names and sockets use the system's ANSI or OEM code page. On Windows
// the code pages are the system's; natively both are CP936, as on a Chinese
// Windows installation.
#pragma once

#include <string>
#include <string_view>

namespace lumora {

// Malformed UTF-8 sequences become U+FFFD; never fails.
std::wstring FromUtf8(std::string_view text);
std::string ToUtf8(std::wstring_view text);

// Characters the code page cannot hold become '?'.
std::wstring FromAnsi(std::string_view text);
std::string ToAnsi(std::wstring_view text);
std::wstring FromOem(std::string_view text);
std::string ToOem(std::wstring_view text);

// ASCII-only helpers; other characters pass unchanged.
std::wstring AsciiLower(std::wstring_view text);
std::wstring Widen(std::string_view ascii);

}  // namespace lumora
