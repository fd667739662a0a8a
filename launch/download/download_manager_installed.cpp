// DownloadManager: the manifests it reads and the installed-version table.
#include "download_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

#include "engine_lock.h"
#include "launch_stage.h"
#include "resource_names.h"

#include "download_manager_internal.h"

namespace lumora {

using namespace manager_detail;

// ---- Manifests and the installed table -----------------------------------

void DownloadManager::ReadVersionManifest(const std::wstring& path) {
  if (!FileExists(path)) return;
  std::string text;
  if (!ReadFileBytes(path, text)) {
    LogError(L"打开newver.t失败,路径是:" + path);
    host_.ShowStatus(L"打开newver.t失败,路径是:" + path);
    return;
  }
  const std::vector<TaskPtr> tasks =
      ParseVersionManifest(text, host_.CdnUrl(), [](const RejectedRecord& rejected) {
        LogError(L"版本信息中的记录不可用,已忽略:" + rejected.item + L",原因:" +
                 Widen(rejected.cause));
      });
  std::lock_guard<std::mutex> guard(totalLock_);
  map_Total.reserve(map_Total.size() + tasks.size());
  totalOrder_.reserve(totalOrder_.size() + tasks.size());
  for (const TaskPtr& task : tasks) {
    if (map_Total.emplace(task->localPath, task).second) totalOrder_.push_back(task);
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
  std::string text;
  if (!ReadFileBytes(path, text)) text.clear();
  const std::vector<TaskPtr> entries = ParseInstalled(text, [](const RejectedRecord& rejected) {
    LogError(L"oldver.t中的记录不可用,已忽略:" + rejected.item + L",原因:" + Widen(rejected.cause));
  });
  std::lock_guard<std::mutex> guard(oldVerLock_);
  map_OldVer.reserve(map_OldVer.size() + entries.size());
  for (const TaskPtr& entry : entries) map_OldVer.emplace(entry->localPath, entry);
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
    for (const auto& [path, entry] : map_OldVer) data += InstalledLine(*entry);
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
  auto found = map_OldVer.find(task->localPath);
  if (found == map_OldVer.end()) {
    map_OldVer.emplace(task->localPath, task);
  } else if (found->second != task) {
    found->second->md5 = task->md5;
    found->second->ctime = task->ctime;
  }
}

UpdateReason DownloadManager::WhyUpdate(const DownloadTask& task) {
  // The disk is consulted only for needFirst files, and outside the lock.
  const auto compare = [this, &task](bool localExists) {
    std::lock_guard<std::mutex> guard(oldVerLock_);
    auto found = map_OldVer.find(task.localPath);
    return CompareWithInstalled(task, found == map_OldVer.end() ? nullptr : &found->second->md5,
                                localExists);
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
