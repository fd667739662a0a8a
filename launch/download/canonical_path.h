// The canonical form of a relative resource path, the key of every engine
// map: lower case, "/" separators.
//
// Lower-casing follows the C library's default locale, which changes only
// the ASCII letters; other characters pass unchanged. That keeps keys equal
// however a path reached the engine (manifest, client request, disk).
#pragma once

#include <string>
#include <string_view>

#include "safe_path.h"

namespace lumora {

// Wide input: every "\" becomes "/", then each character is lower-cased.
std::wstring CanonicalPath(std::wstring_view path);

// 8-bit input in the ANSI code page: one trailing LF, then one trailing CR
// are dropped, then the text is widened and canonicalised as above.
// Widening first keeps a DBCS trail byte equal to "\" or an upper-case
// letter from being mistaken for a separator or a letter.
std::wstring CanonicalPathAnsi(std::string_view path);

// The ANSI code page to wide text and back, with a fast path for ASCII.
std::wstring WidenAnsi(std::string_view text);
std::string NarrowAnsi(std::wstring_view text);

// A request path as the client sends it: one trailing LF and one trailing CR
// dropped as for 8-bit input, canonical, and cut to the part
// after the canonical resource root when it contains that root.
std::wstring RelativeRequestPath(std::wstring_view path, std::wstring_view resourceRoot);

}  // namespace lumora

namespace lumora {

// CheckRelativePath (safe_path.h) passes: the path stays inside the resource
// root and names there exactly the file it spells (no ".." or drive, no
// control character, no name Windows trims or maps to a device). The empty
// path is safe (it names nothing). Callers that refuse a path log
// PathFaultText(CheckRelativePath(path)) as the cause.
bool IsSafeRelativePath(std::wstring_view canonical);

}  // namespace lumora
