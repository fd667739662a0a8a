// Where an archive item may be written: the naming and safety rules shared
// by every extraction path.
#pragma once

#include <string>
#include <string_view>

namespace lumora {

// The name an item is written under: its stored path, or "[Content]" for an
// item stored without one (what a single stream packed from a pipe gets).
std::wstring ItemOutputName(std::wstring_view stored_path);

// Whether `path` (either separator) stays inside the folder it is joined
// to: no leading separator, no drive ("C:"), and no component made only of
// dots and spaces other than "." (covers "..", which climbs out, and the
// forms Windows trims into "..").
bool IsSafeItemPath(std::wstring_view path);

// `dir` with a trailing "\" unless it already ends in "\" or "/". An empty
// `dir` stays empty (the current folder).
std::wstring WithTrailingSeparator(std::wstring dir);

}  // namespace lumora
