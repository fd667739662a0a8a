#include "archive_path.h"

namespace lumora {
namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

bool IsDotsAndSpaces(std::wstring_view part) {
  if (part == L".") return false;
  for (const wchar_t c : part) {
    if (c != L'.' && c != L' ') return false;
  }
  return part.find(L'.') != std::wstring_view::npos;
}

}  // namespace

std::wstring ItemOutputName(std::wstring_view stored_path) {
  if (stored_path.empty()) return L"[Content]";
  return std::wstring(stored_path);
}

bool IsSafeItemPath(std::wstring_view path) {
  if (path.empty() || IsSeparator(path[0])) return false;
  if (path.size() >= 2 && path[1] == L':') return false;
  size_t begin = 0;
  while (begin <= path.size()) {
    size_t end = begin;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (IsDotsAndSpaces(path.substr(begin, end - begin))) return false;
    begin = end + 1;
  }
  return true;
}

std::wstring WithTrailingSeparator(std::wstring dir) {
  if (!dir.empty() && !IsSeparator(dir.back())) dir += L'\\';
  return dir;
}

}  // namespace lumora
