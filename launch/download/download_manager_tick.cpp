// DownloadManager: the tick with its start, watchdog and error steps.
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

// ---- The tick ----------------------------------------------------------------

void DownloadManager::Update() {
  if (host_.Stage() == kStageCompare) return;

  int active = 0;
  int nonIdle = 0;
  std::vector<TaskPtr> collected;
  for (const TaskPtr& task : DownloadTasks()) {
    const int state = task->state.load();
    if (state == kTaskDownloading) ++active;
    if (task->idle.load() == 0) ++nonIdle;
    if (state < kTaskWaiting || state > kTaskFailed) continue;
    if (task->moveToIdle.load()) {
      task->preempted = false;
      task->moveToIdle = false;
      collected.push_back(task);
    }
    if (task->notifyClient.load() && task->notifyPending.exchange(false)) SendProgress(*task);
  }

  int slots = power_.Slots(active);
  if (nonIdle < 1) slots = IdlePump(slots);

  {
    std::lock_guard<std::mutex> guard(idleLock_);
    for (const TaskPtr& task : collected) {
      Trace(L"DownloadManager-Update中,将任务重新添加回闲时下载列表,localPath=" + task->localPath);
      // A task already queued keeps its place; it still leaves the download
      // list, so it cannot run beside foreground work.
      if (std::find(list_Idle.begin(), list_Idle.end(), task) == list_Idle.end()) {
        list_Idle.push_front(task);
      }
    }
  }

  SendPackProgress();
  host_.CheckPacks();
  idleSpeedLimit_ = power_.IdleSpeedLimit(settings_.freeDownloadSpeed);

  const std::vector<TaskPtr> tasks = DownloadTasks();
  if (host_.Stage() == kStageFirstPack) {
    int64_t received = 0;
    for (const TaskPtr& task : tasks) received += task->curSize.load();
    const int64_t total = total_.load();
    host_.ShowFirstPackProgress(
        total == 0 ? 0.0 : static_cast<double>(received) / static_cast<double>(total));
  }

  if (!tasks.empty()) {
    const bool allDone = std::all_of(tasks.begin(), tasks.end(), [](const TaskPtr& task) {
      return task->state.load() == kTaskDone;
    });
    if (allDone) {
      AllDone();
    } else {
      for (const TaskPtr& task : tasks) {
        if (std::find(collected.begin(), collected.end(), task) != collected.end()) continue;
        TaskStep(task, slots);
      }
    }
  }

  if (!collected.empty()) {
    std::lock_guard<std::mutex> guard(downloadLock_);
    for (const TaskPtr& task : collected) {
      auto found = map_Download.find(task->localPath);
      if (found != map_Download.end() && found->second == task) map_Download.erase(found);
    }
  }
}

void DownloadManager::RunStartStep() {
  if (host_.Stage() == kStageCompare) return;
  FinishEnded();
  // Runs once per finished transfer, so it must not walk the whole list:
  // running transfers are counted by their threads (one the watchdog
  // stopped counts until it ends, which only errs on the safe side), and
  // only the tasks queued since they were listed are looked at. An idle
  // transfer told to give way to the client does not count: a throttled
  // one can take a fifth of a second to notice, and the client's file
  // would wait for it.
  // Update, on every tick, still walks everything (retries included).
  // The idle pump stays with the tick: libcurl lets a small file through
  // before its speed limit bites, so pumping on every ended transfer would
  // let background downloads take the whole line.
  int slots = power_.Slots(TransfersHoldingSlots());
  std::vector<TaskPtr> starting;
  {
    std::lock_guard<std::mutex> guard(downloadLock_);
    int free = slots;
    for (auto it = startQueue_.begin(); it != startQueue_.end();) {
      const TaskPtr& task = *it;
      const auto listed = map_Download.find(task->localPath);
      if (listed == map_Download.end() || listed->second != task ||
          task->state.load() != kTaskWaiting) {
        it = startQueue_.erase(it);  // started, finished or gone
        continue;
      }
      const bool idle = task->idle.load() == 1;
      if (idle || free > 0) {
        starting.push_back(task);
        if (!idle) --free;
      } else if (!mayHoldIdle_.load()) {
        break;  // no slot left, and no idle task further on could start
      }
      ++it;
    }
  }
  for (const TaskPtr& task : starting) StartWaiting(task, slots);
}

void DownloadManager::NoteUnpacked(const TaskPtr& task) {
  {
    std::lock_guard<std::mutex> guard(downloadLock_);
    endedQueue_.push_back(task);
  }
  host_.RequestStartStep();
}

void DownloadManager::FinishEnded() {
  std::vector<TaskPtr> ended;
  {
    std::lock_guard<std::mutex> guard(downloadLock_);
    ended.swap(endedQueue_);
  }
  int unusedSlots = 0;
  for (const TaskPtr& task : ended) {
    // Only a task still listed, in the state its transfer left: one that
    // was dropped, reset or started again belongs to someone else now.
    if (FindDownload(task->localPath) != task) continue;
    const int state = task->state.load();
    if (state != kTaskDownloaded && state != kTaskAwaitingUnzip && state != kTaskUnzipped) continue;
    TaskStep(task, unusedSlots);
  }
}

int DownloadManager::IdlePump(int slots) {
  if (!idleStarted_.load() || host_.IdleHold()) return slots;
  while (slots > 0) {
    TaskPtr front;
    {
      std::lock_guard<std::mutex> guard(idleLock_);
      if (list_Idle.empty()) break;
      front = list_Idle.front();
      list_Idle.pop_front();
    }
    if (front && RequestFile(front->localPath, front->notifyClient.load(), true)) --slots;
  }
  return slots;
}

void DownloadManager::TaskStep(const TaskPtr& task, int& slots) {
  switch (task->state.load()) {
    case kTaskWaiting:
      StartWaiting(task, slots);
      break;
    case kTaskDownloading:
      Watchdog(*task);
      break;
    case kTaskFailed:
      ErrorStep(*task);
      break;
    case kTaskDownloaded:
    case kTaskUnzipped:
      task->state = kTaskDone;
      if (task->recordInstalled) RecordInstalled(task);
      // A small file can arrive between two ticks, so no progress line was
      // sent while it downloaded: a client waiting for it hears of the
      // completion here, once the file is in its final place.
      if (task->notifyClient.load()) {
        task->notifyPending = false;
        SendProgress(*task);
      }
      break;
    case kTaskAwaitingUnzip:
      host_.QueueUnzip(task);
      break;
    default:
      break;
  }
}

void DownloadManager::StartWaiting(const TaskPtr& task, int& slots) {
  // A transfer the watchdog gave up on may still be winding down; the next
  // one starts when it has let go of the partial file.
  if (task->inThread.load() || task->moveToIdle.load()) return;
  if (task->idle.load() != 1) {
    if (slots < 1) return;
    --slots;
  }
  if (!task->partialAdopted) {
    // A partial file from an earlier run (the launcher killed, the disk
    // full) is resumed as one from this run would be, instead of being
    // deleted by a transfer that counts nothing yet. One at least as long
    // as the listed size cannot be a prefix of it. A file with a listed md5
    // may have changed since that run: its partial bytes could belong to
    // the old version, and only the md5 check can tell, so without it the
    // file starts over.
    task->partialAdopted = true;
    const bool mayBeOtherVersion = !task->md5.empty() && !settings_.verifyMd5;
    if (task->curSize.load() < 1 && !mayBeOtherVersion) {
      const int64_t size =
          FileSize(host_.ResourceRoot() + PartialName(task->localPath, task->unzipType));
      if (size > 0 && (task->fullSize <= 0 || size < task->fullSize)) task->curSize = size;
    }
  }
  task->state = kTaskDownloading;
  task->abort = false;
  task->timeoutTicks = WatchdogTicks();
  StartTransferThread(task);
}

int DownloadManager::WatchdogTicks() { return host_.DownloadTimerPeriodMs() == 50 ? 60 : 12; }

void DownloadManager::Watchdog(DownloadTask& task) {
  int ticks = task.timeoutTicks.load();
  if (ticks > 0) task.timeoutTicks = --ticks;
  if (ticks > 0) return;
  LogError(L"主线程检测到文件下载超时,local=" + task.localPath + L",server=" + task.serverUrl +
           L",强制关闭下载线程,增加一次错误次数,并且标记为下载错误");
  // The transfer notices the new generation at its next callback (at least
  // once a second), closes its file and ends without touching the task.
  ++task.generation;
  LogDebug(L"已通知下载线程退出,file=" + task.localPath);
  task.lastResult = kTransferStalled;
  task.lastSystemError = 0;
  task.errorCount = task.errorCount.load() + 1;
  task.state = kTaskFailed;
}

void DownloadManager::ErrorStep(DownloadTask& task) {
  if (task.errorCount.load() >= kSwitchAfterErrors) {
    {
      EngineLockGuard lock(EngineLock());
      task.errorCount = 0;
      task.errorWait = kTicksAfterSwitch;
      SwitchServer(task);
    }
    LogError(L"文件下载失败次数过多,切换下载地址到:" + task.serverUrl);
    if (task.switchCount.load() >= kStuckSwitches) {
      LogError(L"更换服务器的次数超过7次,判定为卡住下载,local=" + task.localPath + L",server=" +
               task.serverUrl);
    }
    return;
  }
  if (task.errorWait.load() < 1) {
    task.state = kTaskWaiting;
  } else {
    task.errorWait = task.errorWait.load() - 1;
  }
}

void DownloadManager::SwitchServer(DownloadTask& task) {
  task.switchCount = task.switchCount.load() + 1;
  const std::wstring fallback = host_.ResourceUrl();
  if (fallback.empty() || fallback == L"-1" || fallback.compare(0, 4, L"http") != 0) return;
  const std::wstring cdn = host_.CdnUrl();
  if (!ReplaceBase(task.serverUrl, cdn, fallback)) ReplaceBase(task.serverUrl, fallback, cdn);
}

}  // namespace lumora
