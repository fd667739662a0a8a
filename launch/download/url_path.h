// A relative resource path as it goes into a server URL: each segment
// percent-encoded byte by byte in the ANSI code page (the bytes the server
// stores the name under), separators left alone. Without it a name holding
// "%", "#", "?" or a space asks the server for some other file, or for none.
#pragma once

#include <string>
#include <string_view>

namespace lumora {

// 8-bit path (ANSI code page) -> its URL form: every byte except letters,
// digits, "-", ".", "_", "~" and the separators "/" and "\" becomes %XX.
std::string EncodeUrlPath(std::string_view ansiPath);

// The same for a wide path (converted to the ANSI code page first).
std::wstring EncodeUrlPath(std::wstring_view path);

}  // namespace lumora
