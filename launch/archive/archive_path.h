// Where an archive item may be written: the naming and safety rules shared
// by every extraction path.
#pragma once

#include <string>
#include <string_view>

namespace lumora {

// The name an item is written under: its stored path, or "[Content]" for an
// item stored without one (what a single stream packed from a pipe gets).
std::wstring ItemOutputName(std::wstring_view stored_path);

// Whether `path` (either separator) may be written under the folder it is
// joined to: a name, and CheckRelativePath (safe_path.h) passes, so it
// stays inside and Windows writes it under exactly that name (no "..",
// drive or stream, control character, trailing dot or space, device name).
bool IsSafeItemPath(std::wstring_view path);

// `dir` with a trailing "\" unless it already ends in "\" or "/". An empty
// `dir` stays empty (the current folder).
std::wstring WithTrailingSeparator(std::wstring dir);

}  // namespace lumora
