/*
 * Drives a DownloadManager to completion outside the launcher. ToolEngineHost is the host the
 * engine calls back into: while attached it forwards unpack and disk-space events to the engine,
 * and RequestStartStep, called as transfers end, sets a flag and counts ended transfers under a
 * mutex, then wakes the run. RunEngineUntilDone waits for that wake or the next tick, runs a start
 * step on a wake, calls Update on each tick or when every task may have ended, tallies the tasks,
 * gives up on those whose failures are spent, and returns once every task is installed or given
 * up. Attach must follow the engine's construction and Detach must precede its destruction.
 */
#include "engine_run.h"

#include <cstdio>

#include "launch_stage.h"
#include "progress_line.h"
#include "speed_meter.h"
#include "system_error.h"
#include "text.h"
#include "transfer.h"

namespace lumora::tool {

ToolEngineHost::ToolEngineHost(std::wstring root, std::wstring base, std::wstring fallback,
                               int tickMs)
    : root_(std::move(root)),
      base_(std::move(base)),
      fallback_(std::move(fallback)),
      tickMs_(tickMs),
      unzip_(*this) {}

// Detaching here stops the unzip worker before the host it was given is destroyed.
ToolEngineHost::~ToolEngineHost() { Detach(); }

void ToolEngineHost::Attach(DownloadManager& engine) {
  // The engine pointer is set before the unzip worker starts, so the worker's first Unpacked call
  // already reaches the engine.
  engine_ = &engine;
  unzip_.Start();
}

void ToolEngineHost::Detach() {
  // Stopping the worker first means no Unpacked call arrives after the pointer is cleared.
  unzip_.Stop();
  engine_ = nullptr;
}

int ToolEngineHost::Stage() { return kStageDownload; }

void ToolEngineHost::RequestStartStep() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    startRequested_ = true;
    ++transfersEnded_;
  }
  // Notifying after the lock is released lets the waiting thread take the lock at once.
  wake_.notify_one();
}

void ToolEngineHost::Unpacked(const TaskPtr& task) {
  if (engine_) engine_->NoteUnpacked(task);
}

void ToolEngineHost::ReportDiskFull(const std::wstring& localPath, int64_t needed,
                                    int64_t available) {
  if (engine_) engine_->ReportDiskShortage(localPath, needed, available);
}

void ToolEngineHost::ReportStored(const std::wstring& localPath) {
  if (engine_) engine_->EndDiskShortage(localPath);
}

int64_t ToolEngineHost::TransfersEnded() {
  std::lock_guard<std::mutex> guard(lock_);
  return transfersEnded_;
}

bool ToolEngineHost::Wait(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> guard(lock_);
  // The predicate ignores spurious wake-ups; several requests before one Wait collapse into a
  // single true, since the flag is cleared below.
  wake_.wait_until(guard, deadline, [this] { return startRequested_; });
  const bool requested = startRequested_;
  startRequested_ = false;
  return requested;
}

namespace {

// Installed: in place, and recorded in the installed table when the task
// asks for that (the engine records on the tick after the download).
bool Installed(const DownloadTask& task) {
  const int state = task.state.load();
  // A downloaded task that must be recorded counts as installed only after a later tick has
  // recorded it and set it to done.
  return state == kTaskDone || (state == kTaskDownloaded && !task.recordInstalled);
}

bool Ended(const DownloadTask& task) {
  const int state = task.state.load();
  return Installed(task) || state == kTaskFailed;
}

}  // namespace

EngineRunResult RunEngineUntilDone(DownloadManager& engine, ToolEngineHost& host,
                                   const std::vector<TaskPtr>& tasks,
                                   const EngineRunOptions& options) {
  EngineRunResult result;
  int64_t totalBytes = 0;
  for (const TaskPtr& task : tasks) totalBytes += task->fullSize;
  const auto started = std::chrono::steady_clock::now();
  // With nextTick at the start time, the first Wait returns at once, so the first Update runs
  // without delay.
  auto nextTick = started;
  auto lastShow = started;
  auto nextShow = started + std::chrono::seconds(1);
  int64_t lastBytes = 0;
  std::vector<bool> givenUp(tasks.size(), false);
  ProgressLine line(options.progress);
  for (;;) {
    const bool woken = host.Wait(nextTick);
    if (woken && !options.tickOnly) engine.RunStartStep();
    const auto now = std::chrono::steady_clock::now();
    if (now < nextTick) {
      // A transfer ended: the run may be over without waiting for a tick.
      if (!woken || host.TransfersEnded() < static_cast<int64_t>(tasks.size())) continue;
      bool allEnded = true;
      for (const TaskPtr& task : tasks) {
        if (!Ended(*task)) {
          allEnded = false;
          break;
        }
      }
      if (!allEnded) continue;
    } else {
      nextTick += std::chrono::milliseconds(options.tickMs);
      // After a stall the schedule restarts from now instead of running the missed ticks back to
      // back.
      if (nextTick < now) nextTick = now;
    }
    engine.Update();

    // The totals are recounted from the tasks on every pass, not accumulated across passes.
    result.done = result.failed = 0;
    result.received = 0;
    for (size_t i = 0; i < tasks.size(); ++i) {
      const TaskPtr& task = tasks[i];
      result.received += task->curSize.load();
      if (Installed(*task)) {
        ++result.done;
      } else if (givenUp[i]) {
        ++result.failed;
      } else if (task->state.load() == kTaskFailed &&
                 (task->switchCount.load() >= options.giveUp ||
                  IsDiskFullError(task->lastSystemError.load()))) {
        // Its retries and server switches are spent: given up for good, or
        // a run with several such files would never end (some of them
        // would always be between two attempts). A full disk switches no
        // server and waits for room the run itself cannot make.
        engine.GiveUp(task);
        givenUp[i] = true;
        ++result.failed;
        line.Clear();
        std::printf("failed: %s: %s\n", ToUtf8(task->localPath).c_str(),
                    ToUtf8(FailureReason(*task)).c_str());
        std::fflush(stdout);
      }
    }
    if (line.enabled() && now >= nextShow) {
      const double elapsed = std::chrono::duration<double>(now - lastShow).count();
      // The rate covers the interval since the last display: 3 MiB received in 1.5 s shows 2
      // MiB/s.
      const int64_t rate =
          elapsed > 0
              ? static_cast<int64_t>(static_cast<double>(result.received - lastBytes) / elapsed)
              : 0;
      lastBytes = result.received;
      lastShow = now;
      nextShow = now + std::chrono::seconds(1);
      line.Show(std::to_string(result.done) + "/" + std::to_string(tasks.size()) + " files, " +
                    Mebibytes(result.received) + " of " + Mebibytes(totalBytes) + ", " +
                    ToUtf8(FormatSpeed(rate)) + "/s",
                true);
    }
    // With no tasks this holds on the first pass, so the run ends after one Update.
    if (result.done + result.failed == static_cast<int>(tasks.size())) break;
  }
  line.Clear();
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return result;
}

}  // namespace lumora::tool
