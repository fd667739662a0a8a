// DownloadManager: file requests, the download list, the wait list and Reset.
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

namespace {

// Nothing is fetched, marked or deleted for such a request.
void LogUnsafeRequest(const std::wstring& relative) {
  LogError(L"客户端请求的文件路径不安全,已拒绝:" + PrintablePath(relative) + L",原因:" +
           Widen(PathFaultText(CheckRelativePath(relative))));
}

}  // namespace

// ---- Requests --------------------------------------------------------------

void DownloadManager::RecordRequest(const std::wstring& path) {
  if (!settings_.recordClientRequest) return;
  {
    std::lock_guard<std::mutex> guard(recordedLock_);
    if (recorded_.count(path)) return;
  }
  TaskPtr task = FindTotal(path);
  if (!task) return;
  {
    std::lock_guard<std::mutex> guard(recordedLock_);
    if (!recorded_.insert(path).second) return;
  }
  host_.RecordClientRequest(path, task->fullSize);
}

bool DownloadManager::PackPiecesDownloading() {
  std::lock_guard<std::mutex> guard(packsLock_);
  for (const auto& entry : map_Packs) {
    const int state = entry.second->state.load();
    if (state != 0 && state != 3 && state != 4) return true;
  }
  return false;
}

void DownloadManager::ClearIdleState(DownloadTask& task, const std::wstring& path) {
  task.idle = 0;
  task.preempted = false;
  task.moveToIdle = false;
  Trace(L"清理文件的闲时下载状态,localPath=" + path);
}

bool DownloadManager::RequestFile(const std::wstring& path, bool notifyClient, bool idle) {
  const std::wstring root = host_.ResourceRoot();
  const std::wstring relative = RelativeRequestPath(path, root);
  if (!IsSafeRelativePath(relative)) {
    LogUnsafeRequest(relative);
    return false;
  }
  RecordRequest(relative);

  if (TaskPtr queued = FindDownload(relative)) {
    host_.ReportRequestUrl(*queued);
    if (queued->idle.load() == 1 && !idle) {
      LogDebug(
          L"客户端请求下载文件,"
          L"此时文件在下载列表中并且是闲时下载类型，需要清理闲时下载状态，localPath=" +
          relative);
      ClearIdleState(*queued, relative);
    }
    queued->notifyClient = notifyClient;
    if (notifyClient) queued->notifyPending = true;
    return false;
  }
  if (PackPiecesDownloading()) {
    auto parked = std::make_shared<DownloadTask>();
    parked->localPath = relative;
    parked->notifyClient = notifyClient;
    parked->notifyPending = notifyClient;
    parked->idle = idle ? 1 : 0;
    std::lock_guard<std::mutex> guard(waitLock_);
    list_Wait.push_back(std::move(parked));
    return false;
  }
  return RequestFromCatalogue(relative, notifyClient, idle);
}

bool DownloadManager::RequestFromCatalogue(const std::wstring& path, bool notifyClient, bool idle) {
  const std::wstring root = host_.ResourceRoot();
  if (TaskPtr task = FindTotal(path)) {
    host_.ReportRequestUrl(*task);
    if (FileExists(root + InstalledName(path, task->unzipType))) {
      Trace(L"本地文件存在,无需下载:" + path);
      return false;
    }
    task->notifyClient = notifyClient;
    if (notifyClient) task->notifyPending = true;
    LogDebug(L"本地文件不存在,添加任务到下载列表:" + path + L",回调客户端状态是:" +
             (notifyClient ? L"true" : L"false"));
    // curSize stays: bytes this run already left in the partial file (an
    // idle transfer that gave way) are resumed, not fetched again.
    task->state = kTaskWaiting;
    task->errorCount = 0;
    task->errorWait = 0;
    task->idle = idle ? 1 : 0;
    // A transfer that finished although it had been told to give way leaves
    // its flags behind; the next transfer would stop at once on them.
    if (!task->inThread.load()) {
      task->preempted = false;
      task->moveToIdle = false;
    }
    AddToDownload(task, idle);
    // The client waits for this file: start it now if a slot is free (or
    // as soon as a preempted idle transfer lets go of one), not on the
    // next tick, which is half a second while the game runs.
    if (!idle) host_.RequestStartStep();
    return true;
  }
  WriteTempMarker(root + TempMarkerName(path));
  LogError(L"文件不属于版本内的资源,路径是:" + root + path + L",已经生成temp文件");
  return true;
}

void DownloadManager::ReportFileError(const std::wstring& path, bool notifyClient) {
  const std::wstring root = host_.ResourceRoot();
  const std::wstring relative = RelativeRequestPath(path, root);
  if (!IsSafeRelativePath(relative)) {
    LogUnsafeRequest(relative);
    return;
  }
  RecordRequest(relative);
  if (TaskPtr task = FindTotal(relative)) {
    const std::wstring local = root + InstalledName(relative, task->unzipType);
    if (FileExists(local)) {
      LogError(L"客户端通知文件下载错误,本地文件存在,先删除文件:" + relative);
      host_.DeleteResourceFile(local);
    }
  }
  if (TaskPtr queued = FindDownload(relative)) {
    queued->state = kTaskFailed;
    queued->notifyClient = notifyClient;
    if (notifyClient) queued->notifyPending = true;
    return;
  }
  LogDebug(L"设置文件下载错误状态,没找到对应的下载信息:" + relative + L",需要添加到下载列表");
  if (PackPiecesDownloading()) {
    auto parked = std::make_shared<DownloadTask>();
    parked->localPath = relative;
    parked->notifyClient = notifyClient;
    parked->notifyPending = notifyClient;
    std::lock_guard<std::mutex> guard(waitLock_);
    list_Wait.push_back(std::move(parked));
    return;
  }
  RequestFromCatalogue(relative, notifyClient, false);
}

void DownloadManager::AddToDownload(const TaskPtr& task, bool idle) {
  if (!task) return;
  const std::wstring& path = task->localPath;
  std::lock_guard<std::mutex> guard(downloadLock_);
  if (map_Download.count(path)) return;
  // Without idle work on the list nothing has to give way; skipping the walk
  // keeps queueing thousands of needed files linear.
  if (!idle && mayHoldIdle_.load()) {
    bool found = false;
    for (const auto& [key, other] : map_Download) {
      const int state = other->state.load();
      if (other->idle.load() != 1 || state < kTaskWaiting || state > kTaskFailed) continue;
      if (other->localPath == path) {
        ClearIdleState(*other, path);
        found = true;
        if (!other->inThread.load()) {
          other->state = kTaskWaiting;
          LogDebug(
              std::wstring(
                  L"请求加入下载列表的文件已经在列表中，并且处于闲时下载状态，没有在下载线程中，") +
              L"不需要添加到下载列表中，修改为Wait等待状态，下次Update刷新会开始下载,localPath=" +
              path);
        }
      } else if (other->inThread.load()) {
        other->preempted = true;
        LogDebug(std::wstring(L"文件当前是闲时下载类型，并且在下载线程中，由于其他客户端下载请求需"
                              L"要退出下载，当前状态是：") +
                 TaskStateText(state) + L",LocalPath=" + other->localPath);
      } else {
        other->moveToIdle = true;
      }
    }
    if (found) {
      Trace(L"跳过文件加入到map_Download的逻辑,localPath=" + path);
      return;
    }
  }
  if (map_Download.count(path)) {
    LogError(L"文件已在下载列表中，不允许重复添加,localPath=" + path);
    return;
  }
  total_ += task->fullSize;
  if (idle || task->idle.load() == 1) mayHoldIdle_ = true;
  map_Download.emplace(path, task);
  startQueue_.push_back(task);
}

void DownloadManager::QueueIdle(const TaskPtr& task) {
  if (!task) return;
  mayHoldIdle_ = true;  // the task may be on the download list already
  task->idle = 1;
  std::lock_guard<std::mutex> guard(idleLock_);
  list_Idle.push_back(task);
}

void DownloadManager::ProcessWaitList() {
  LogDebug(L"处理等待列表");
  std::vector<TaskPtr> parked;
  {
    std::lock_guard<std::mutex> guard(waitLock_);
    parked.swap(list_Wait);
  }
  for (const TaskPtr& request : parked) {
    TaskPtr task = FindTotal(request->localPath);
    if (task && NeedsUpdate(*task)) {
      RequestFile(request->localPath, request->notifyClient.load(), false);
    }
  }
  LogDebug(L"处理等待列表结束");
}

void DownloadManager::Reset() {
  idleStarted_ = false;
  packsDone_ = false;
  // A file already in its place whose tick has not come yet is installed
  // all the same: dropped unrecorded, the installed list written at a stop
  // would keep naming the bytes it replaced.
  std::vector<TaskPtr> finished;
  {
    std::lock_guard<std::mutex> guard(downloadLock_);
    for (const auto& entry : map_Download) {
      entry.second->abort = true;
      entry.second->preempted = false;
      entry.second->moveToIdle = false;
      const int state = entry.second->state.load();
      if (state == kTaskDownloaded || state == kTaskUnzipped) finished.push_back(entry.second);
    }
    map_Download.clear();
    startQueue_.clear();
    endedQueue_.clear();
    mayHoldIdle_ = false;
  }
  for (const TaskPtr& task : finished) {
    task->state = kTaskDone;
    if (task->recordInstalled) RecordInstalled(task);
  }
  {
    std::lock_guard<std::mutex> guard(idleLock_);
    list_Idle.clear();
  }
  {
    std::lock_guard<std::mutex> guard(totalLock_);
    map_Total.clear();
    totalOrder_.clear();
  }
  {
    std::lock_guard<std::mutex> guard(waitLock_);
    list_Wait.clear();
  }
  {
    std::lock_guard<std::mutex> guard(packsLock_);
    map_Packs.clear();
  }
  {
    // What is fetched next may fit: the next attempt says so again if not.
    std::lock_guard<std::mutex> guard(diskFullLock_);
    diskFullPaths_.clear();
  }
  total_ = 0;
  speed_.Clear();
}

}  // namespace lumora
