/*
 * Names, recognises and lists crash dump files, and builds their paths on the dump server.
 * DumpsMatching lists the data folder, sorts the names, keeps those that end in the suffix and
 * whose remainder passes IsDumpFileName, and returns them prefixed with the folder.
 */
#include "crash_dump_files.h"

#include <algorithm>

#include "file_io.h"

namespace lumora {
namespace {

bool EndsWith(const std::wstring& text, const std::wstring& end) {
  // The size check comes first, so the offset cannot wrap.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::vector<std::wstring> DumpsMatching(const std::wstring& dataDir, const std::wstring& suffix) {
  std::vector<std::wstring> files;
  std::vector<std::wstring> paths;
  if (dataDir.empty() || !ListDirectory(dataDir, &files, nullptr)) return paths;
  // The order is by text, not time: "10_1_…" sorts before "3_7_…".
  std::sort(files.begin(), files.end());
  for (const std::wstring& name : files) {
    if (!EndsWith(name, suffix)) continue;
    // With an empty suffix the whole name is checked.
    if (IsDumpFileName(name.substr(0, name.size() - suffix.size())))
      paths.push_back(dataDir + name);
  }
  return paths;
}

}  // namespace

std::wstring DumpFileName(const LocalTime& time) {
  return std::to_wstring(time.month) + L"_" + std::to_wstring(time.day) + L"_" +
         std::to_wstring(time.hour) + L"_" + std::to_wstring(time.minute) + L"_" +
         std::to_wstring(time.second) + L".dmp";
}

bool IsDumpFileName(const std::wstring& name) {
  if (!EndsWith(name, L".dmp")) return false;
  const std::wstring stem = name.substr(0, name.size() - 4);
  int groups = 0;
  size_t start = 0;
  for (;;) {
    // When no "_" remains, find returns npos and min clamps it, so the last group runs to the end.
    const size_t end = std::min(stem.find(L'_', start), stem.size());
    const std::wstring group = stem.substr(start, end - start);
    // "3__7" fails on an empty group and "123" fails as too long; the values are not
    // range-checked, so "99_99_99_99_99" passes.
    if (group.empty() || group.size() > 2) return false;
    // Rejects a leading zero such as "07", which DumpFileName never writes.
    if (group.size() == 2 && group[0] == L'0') return false;
    for (const wchar_t c : group) {
      if (c < L'0' || c > L'9') return false;
    }
    ++groups;
    if (end == stem.size()) break;
    start = end + 1;
  }
  // "3_7_9_41_5" gives five groups; four or six fail.
  return groups == 5;
}

std::vector<std::wstring> PendingDumps(const std::wstring& dataDir) {
  return DumpsMatching(dataDir, L"");
}

std::vector<std::wstring> UnfinishedDumps(const std::wstring& dataDir) {
  return DumpsMatching(dataDir, kDumpPartSuffix);
}

std::wstring DumpRemotePath(int launcherVersion, const std::wstring& fileName) {
  return L"pavex/dump/" + std::to_wstring(launcherVersion) + L"/" + fileName;
}

std::vector<std::wstring> RemoteFolders(const std::wstring& remotePath) {
  std::vector<std::wstring> folders;
  for (size_t slash = remotePath.find(L'/'); slash != std::wstring::npos;
       slash = remotePath.find(L'/', slash + 1)) {
    // "a//b" or a leading "/" names no folder of its own.
    if (slash == 0 || remotePath[slash - 1] == L'/') continue;
    // Only a slash ends a folder, so the file name is never listed: "pavex/dump/12/x.dmp" gives
    // "pavex", "pavex/dump" and "pavex/dump/12".
    folders.push_back(remotePath.substr(0, slash));
  }
  return folders;
}

}  // namespace lumora
