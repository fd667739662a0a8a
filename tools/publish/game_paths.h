// Which game file names can be published, and the names the launcher keeps
// for itself. A name must survive the trip through the manifests (8-bit
// text in the ANSI code page, "," between fields) and be a valid Windows
// file name, since the launcher writes it on Windows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumora::publish {

// Why `relative` (UTF-8, "/" between folders, as found under the game
// folder) cannot be published; empty when it can.
std::string PathProblem(std::string_view relative);

// The launcher's key for a relative path: lower-case ASCII, "/" separators.
std::wstring CanonicalKey(std::string_view relative);

// Equal for every two paths Windows takes as the same file: the canonical
// path with every letter folded, not only the ASCII ones the launcher folds.
std::wstring FoldedKey(std::wstring_view canonical);

// Names the launcher creates beside the resource path P while fetching and
// unpacking it (P + ".qz", ".tmp", ".qz.tmp", ".ztemp", ".temp"); a game
// file with one of them would be overwritten or deleted.
std::vector<std::wstring> EngineSideNames(const std::wstring& canonical);

}  // namespace lumora::publish
