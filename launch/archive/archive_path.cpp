/*
 * Names archive items on disk, vets their relative paths and appends a separator to a folder
 * before joining.
 */
#include "archive_path.h"

#include "safe_path.h"

namespace lumora {
namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

}  // namespace

std::wstring ItemOutputName(std::wstring_view stored_path) {
  if (stored_path.empty()) return L"[Content]";
  return std::wstring(stored_path);
}

bool IsSafeItemPath(std::wstring_view path) {
  // An empty path is refused before CheckRelativePath sees it.
  return !path.empty() && CheckRelativePath(path) == PathFault::kNone;
}

std::wstring WithTrailingSeparator(std::wstring dir) {
  if (!dir.empty() && !IsSeparator(dir.back())) dir += L'\\';
  return dir;
}

}  // namespace lumora
