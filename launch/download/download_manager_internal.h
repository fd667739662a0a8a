// Constants and small helpers shared by the download manager's files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "canonical_path.h"
#include "file_io.h"
#include "log.h"
#include "text.h"

namespace lumora {
namespace manager_detail {

constexpr wchar_t kInstalledFile[] = L"oldver.t";
constexpr int kPointNeededFilesDone = 900;
constexpr int kSwitchAfterErrors = 5;
constexpr int kTicksAfterSwitch = 10;
constexpr int kStuckSwitches = 5;

inline std::wstring Number(int64_t value) { return std::to_wstring(value); }

inline void WriteTempMarker(const std::wstring& path) {
  CreateDirectories(DirectoryPart(path));
  const std::string stamp = NarrowAnsi(FormatTimeStamp(SystemLocalTime()));
  FilePtr marker = OpenFile(path, "wb");
  if (marker) std::fwrite(stamp.data(), 1, stamp.size(), marker.get());
}

// Replaces the base `from` at the start of (or anywhere in) `url` by `to`.
// Catalogue URLs are stored lower-cased, so a base written with capitals is
// also looked for in lower case.
inline bool ReplaceBase(std::wstring& url, const std::wstring& from, const std::wstring& to) {
  if (from.empty()) return false;
  size_t at = url.find(from);
  if (at == std::wstring::npos) at = AsciiLower(url).find(AsciiLower(from));
  if (at == std::wstring::npos) return false;
  url.replace(at, from.size(), to);
  return true;
}

}  // namespace manager_detail
}  // namespace lumora
