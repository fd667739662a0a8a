/*
 * Finds files whose names carry the rename-aside mark by walking folders from a root, then deletes
 * them. The walk keeps its own stack of folders with their depth instead of recursing. The sweep
 * deletes only what the walk returned, capped at kSweepLimit, and logs each failure and the
 * deletion count.
 */
#include "leftover_sweep.h"

#include "file_io.h"
#include "log.h"

namespace lumora {
namespace {

constexpr wchar_t kOccupiedMark[] = L".RenameByOccupy.";
// Far more than any installation has; a bound keeps a damaged or hostile
// tree from holding the sweep forever.
constexpr size_t kSweepLimit = 100000;
constexpr size_t kMaxDepth = 64;

// Appends a backslash unless the path already ends in either separator, so names join by plain
// concatenation; an empty path stays empty.
std::wstring WithSeparator(std::wstring dir) {
  if (!dir.empty() && dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
  return dir;
}

}  // namespace

std::vector<std::wstring> FindOccupiedLeftovers(const std::wstring& root, size_t limit,
                                                const std::atomic<bool>* stop) {
  std::vector<std::wstring> found;
  struct Pending {
    std::wstring dir;
    size_t depth;
  };
  std::vector<Pending> pending{{WithSeparator(root), 0}};
  while (!pending.empty() && found.size() < limit) {
    if (stop && stop->load()) break;
    const Pending current = pending.back();
    pending.pop_back();
    std::vector<std::wstring> files, folders;
    if (!ListDirectory(current.dir, &files, &folders)) continue;
    for (const std::wstring& name : files) {
      if (name.find(kOccupiedMark) == std::wstring::npos) continue;
      found.push_back(current.dir + name);
      if (found.size() >= limit) break;
    }
    // The root is depth 0, so folders at depths 0 through 63 are listed and their deeper
    // subfolders are never queued.
    if (current.depth + 1 >= kMaxDepth) continue;
    for (const std::wstring& name : folders) {
      pending.push_back({current.dir + name + L'\\', current.depth + 1});
    }
  }
  return found;
}

size_t SweepOccupiedLeftovers(const std::wstring& root, const std::atomic<bool>* stop) {
  size_t deleted = 0;
  for (const std::wstring& path : FindOccupiedLeftovers(root, kSweepLimit, stop)) {
    if (stop && stop->load()) break;
    if (RemoveFile(path)) {
      ++deleted;
    } else {
      LogError(L"清理遗留的重命名文件失败,下次启动再试:" + path);
    }
  }
  if (deleted > 0) LogDebug(L"清理遗留的重命名文件:" + std::to_wstring(deleted) + L"个");
  return deleted;
}

}  // namespace lumora
