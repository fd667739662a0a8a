// DownloadManager: transfer threads and their bookkeeping.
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

void DownloadManager::ResolveServerUrl(DownloadTask& task) {
  if (!task.catalogueUrl || !task.serverUrl.empty()) return;
  std::wstring url = CatalogueUrl(host_.CdnUrl(), task.idx);
  // The debug window reads addresses under the engine lock.
  EngineLockGuard lock(EngineLock());
  task.serverUrl = std::move(url);
}

void DownloadManager::StartTransferThread(const TaskPtr& task) {
  ResolveServerUrl(*task);
  task->inThread = true;
  const uint32_t generation = task->generation.load();
  {
    std::lock_guard<std::mutex> guard(threadsLock_);
    ++liveThreads_;
    running_.insert(task.get());
  }
  const bool started = workers_.Run([this, task = TaskPtr(task), generation]() mutable {
    try {
      lumora::Transfer(task.get(), *this, generation);
    } catch (...) {
      LogError(L"下载线程异常退出,localPath=" + task->localPath);
      task->state = kTaskFailed;
    }
    if (transferEndHook_) transferEndHook_(*task);
    {
      // Leave the running set before the task may start again: cleared
      // first, the task could start a second thread that this one's
      // removal would then hide from the slot count.
      std::lock_guard<std::mutex> guard(threadsLock_);
      running_.erase(task.get());
      task->inThread = false;
    }
    const int ended = task->state.load();
    if (ended == kTaskDownloaded || ended == kTaskAwaitingUnzip || ended == kTaskUnzipped) {
      std::lock_guard<std::mutex> guard(downloadLock_);
      endedQueue_.push_back(task);
    }
    // Let go of the task before reporting the end: once the count drops,
    // nothing of this thread refers to engine data any more.
    task.reset();
    host_.RequestStartStep();
    std::lock_guard<std::mutex> guard(threadsLock_);
    --liveThreads_;
    threadsDone_.notify_all();
  });
  if (!started) {
    LogError(L"创建下载线程失败,localPath=" + task->localPath);
    task->inThread = false;
    task->state = kTaskWaiting;
    std::lock_guard<std::mutex> guard(threadsLock_);
    running_.erase(task.get());
    --liveThreads_;
    threadsDone_.notify_all();
  }
}

// ---- Transfers and threads -------------------------------------------------------

int DownloadManager::Transfer(const TaskPtr& task) {
  if (task) ResolveServerUrl(*task);
  const int result = lumora::Transfer(task.get(), *this, task ? task->generation.load() : 0);
  if (task) task->inThread = false;
  return result;
}

void DownloadManager::SetTransferEndHookForTesting(std::function<void(DownloadTask&)> hook) {
  transferEndHook_ = std::move(hook);
}

int DownloadManager::RunningTransfers() {
  std::lock_guard<std::mutex> guard(threadsLock_);
  return static_cast<int>(running_.size());
}

int DownloadManager::TransfersHoldingSlots() {
  std::lock_guard<std::mutex> guard(threadsLock_);
  int holding = 0;
  // A thread leaves the set before it lets go of its task, so every
  // pointer here is alive.
  for (const DownloadTask* task : running_) {
    if (!task->preempted.load()) ++holding;
  }
  return holding;
}

int DownloadManager::LiveTransfers() {
  std::lock_guard<std::mutex> guard(threadsLock_);
  return liveThreads_;
}

void DownloadManager::WaitForTransfers() {
  std::unique_lock<std::mutex> guard(threadsLock_);
  threadsDone_.wait(guard, [this] { return liveThreads_ == 0; });
}

}  // namespace lumora
