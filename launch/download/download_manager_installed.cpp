// DownloadManager: the manifests it reads and the installed-version table.
#include "download_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "engine_lock.h"
#include "launch_stage.h"
#include "resource_names.h"

#include "download_manager_internal.h"

namespace lumora {

using namespace manager_detail;

namespace {

// Hands `visit` the file's text a block of whole lines at a time (the rest
// of it at the end), so a table of 300,000 lines is never held whole beside
// the entries made from it. False when the file cannot be opened or read.
bool ForEachBlockOfLines(const std::wstring& path,
                         const std::function<void(std::string_view lines)>& visit) {
  FilePtr file = OpenFile(path, "rb");
  if (!file) return false;
  constexpr size_t kBlock = 256 * 1024;
  std::string pending;  // the unfinished last line, then the next block
  for (;;) {
    const size_t kept = pending.size();
    pending.resize(kept + kBlock);
    const size_t got = std::fread(&pending[kept], 1, kBlock, file.get());
    pending.resize(kept + got);
    if (got == 0) break;
    // Only the new bytes are searched: one endless line costs linear time.
    const size_t found = std::string_view(pending).substr(kept).rfind('\n');
    if (found == std::string_view::npos) continue;
    const size_t end = kept + found;
    visit(std::string_view(pending).substr(0, end + 1));
    pending.erase(0, end + 1);
  }
  if (std::ferror(file.get())) return false;
  visit(pending);
  return true;
}

}  // namespace

// ---- Manifests and the installed table -----------------------------------

void DownloadManager::ReadVersionManifest(const std::wstring& path) {
  if (!FileExists(path)) return;
  std::string text;
  if (!ReadFileBytes(path, text)) {
    LogError(L"打开newver.t失败,路径是:" + path);
    host_.ShowStatus(L"打开newver.t失败,路径是:" + path);
    return;
  }
  const std::vector<TaskPtr> tasks = ParseVersionManifest(text, [](const RejectedRecord& rejected) {
    LogError(L"版本信息中的记录不可用,已忽略:" + rejected.item + L",原因:" + Widen(rejected.cause));
  });
  std::lock_guard<std::mutex> guard(totalLock_);
  map_Total.reserve(map_Total.size() + tasks.size());
  totalOrder_.reserve(totalOrder_.size() + tasks.size());
  for (const TaskPtr& task : tasks) {
    if (map_Total.emplace(std::wstring_view(task->localPath), task).second) {
      totalOrder_.push_back(task);
    }
  }
}

void DownloadManager::ReadPackManifest(const std::wstring& path, PackFilesMap& packFiles) {
  std::string text;
  if (!ReadFileBytes(path, text)) {
    LogError(L"打开packs.t失败,路径是:" + path);
    host_.ShowStatus(L"打开packs.t失败,路径是:" + path);
    return;
  }
  PackManifest manifest = ParsePackManifest(text, host_.CdnUrl());
  for (int i = 0; i < manifest.orphanLines; ++i) {
    LogError(L"读取packs.t的时候发生异常,在获取文件信息之前遇到了空的TARGETTITLE");
  }
  for (const RejectedRecord& rejected : manifest.rejected) {
    LogError(L"资源包信息中的记录不可用,已忽略:" + rejected.item + L",原因:" +
             Widen(rejected.cause));
  }
  {
    std::lock_guard<std::mutex> guard(packsLock_);
    for (const PackPtr& pack : manifest.packs) map_Packs.emplace(pack->finishname, pack);
  }
  for (auto& [name, files] : manifest.files) {
    auto& list = packFiles[name];
    list.insert(list.end(), files.begin(), files.end());
  }
}

void DownloadManager::ReadInstalled() {
  const std::wstring path = host_.ResourceRoot() + kInstalledFile;
  { FilePtr create = OpenFile(path, "ab+"); }
  // Read outside the lock: the main thread's periodic write must not wait
  // for a whole file to be parsed.
  InstalledTable read;
  const auto insert = [&read](std::wstring&& localPath, std::wstring&& md5, int64_t ctime) {
    read.Insert(localPath, Md5Value(md5), ctime);
  };
  const auto reject = [](const RejectedRecord& rejected) {
    LogError(L"oldver.t中的记录不可用,已忽略:" + rejected.item + L",原因:" + Widen(rejected.cause));
  };
  const bool whole = ForEachBlockOfLines(
      path, [&](std::string_view lines) { ForEachInstalled(lines, insert, reject); });
  // An unreadable table counts as empty, never as half of itself.
  if (!whole) read.clear();
  std::lock_guard<std::mutex> guard(oldVerLock_);
  map_OldVer.Merge(std::move(read));
}

void DownloadManager::ForgetInstalled() {
  std::lock_guard<std::mutex> writer(installedWriteLock_);
  std::lock_guard<std::mutex> guard(oldVerLock_);
  map_OldVer.clear();
}

bool DownloadManager::WriteInstalled() {
  std::lock_guard<std::mutex> writer(installedWriteLock_);
  std::string data;
  {
    std::lock_guard<std::mutex> guard(oldVerLock_);
    if (map_OldVer.empty()) return true;
    data.reserve(map_OldVer.size() * 64);
    map_OldVer.ForEach([&data](const std::wstring& localPath, const InstalledTable::Entry& entry) {
      data += InstalledLine(localPath, entry.ctime, entry.md5.Text());
    });
  }
  const std::wstring path = host_.ResourceRoot() + kInstalledFile;
  if (!WriteFileReplacing(path, data)) {
    LogError(L"写入oldver.t失败,路径是:" + path);
    return false;
  }
  return true;
}

void DownloadManager::RecordInstalled(const TaskPtr& task) {
  if (!task) return;
  std::lock_guard<std::mutex> guard(oldVerLock_);
  map_OldVer.Record(task->localPath, task->md5, task->ctime);
}

UpdateReason DownloadManager::WhyUpdate(const DownloadTask& task) {
  // The disk is consulted only for needFirst files, and outside the lock.
  const auto compare = [this, &task](bool localExists) {
    std::lock_guard<std::mutex> guard(oldVerLock_);
    const InstalledTable::Entry* found = map_OldVer.Find(task.localPath);
    return CompareWithInstalled(task, found ? &found->md5 : nullptr, localExists);
  };
  const UpdateReason reason = compare(true);
  if (reason == UpdateReason::kNotInstalled || !task.needFirst) return reason;
  if (FileExists(host_.ResourceRoot() + InstalledName(task.localPath, task.unzipType)))
    return reason;
  return compare(false);
}

bool DownloadManager::NeedsUpdate(const DownloadTask& task) {
  return WhyUpdate(task) != UpdateReason::kUpToDate;
}

}  // namespace lumora
