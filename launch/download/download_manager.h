// The download engine: every file of the server version, the installed
// version table, the download list and the idle queue; it decides what to
// fetch and when, runs a bounded number of transfers, lets the game client's
// requests overtake background work and reports progress to the client.
//
// Threads:
// - main thread: Update (every tick of the download timer), RunStartStep
//   (whenever the host relays a transfer's RequestStartStep), RequestFile,
//   ReportFileError, Reset, WriteInstalled (also the client launch thread:
//   writers take turns);
// - update-flow threads: the manifest readers, AddToDownload, NeedsUpdate,
//   RecordInstalled, QueueIdle, ProcessWaitList, the synchronous Transfer;
// - transfer threads (one per running task) touch only their own task, the
//   power (under EngineLock) and the host's thread-safe calls;
// - the speed meter thread reads the download list once a second.
// map_Total, map_Download, map_OldVer, map_Packs, the idle queue and the
// wait list each have their own lock; no lock is held while calling the
// host or while a transfer runs.
//
// Tasks are shared pointers: a running transfer holds its own reference, so
// Reset can empty every list while transfers still wind down. The
// destructor stops every transfer and waits for the threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "curl_session.h"
#include "download_power.h"
#include "download_task.h"
#include "engine_host.h"
#include "installed_table.h"
#include "manifest.h"
#include "speed_meter.h"
#include "transfer.h"
#include "transfer_workers.h"

namespace lumora {

// The status line while downloads wait for disk space.
inline constexpr wchar_t kDiskFullStatus[] = L"磁盘空间不足,请清理磁盘空间,下载会自动继续";

class DownloadManager : private TransferEnvironment {
 public:
  DownloadManager(EngineHost& host, const EngineSettings& settings);
  ~DownloadManager() override;
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // ---- Manifests and the installed table -------------------------------

  // "newver_t": every record into map_Total (the first record of a path
  // wins). A missing file adds nothing.
  void ReadVersionManifest(const std::wstring& path);
  // "<version>_packs.t": packs into map_Packs (with their pieces), the files
  // of each pack archive into `packFiles`.
  void ReadPackManifest(const std::wstring& path, PackFilesMap& packFiles);
  // "oldver.t" of the resource root into map_OldVer (created empty when
  // missing; an unreadable file counts as empty).
  void ReadInstalled();
  // Rewrites "oldver.t" from map_OldVer through a new file that replaces the
  // old one, so a crash never leaves it empty or cut short. Nothing happens
  // when map_OldVer is empty. False when the write failed.
  bool WriteInstalled();
  // Copies md5 and ctime into the installed entry of the task's path,
  // adding one when there is none.
  void RecordInstalled(const TaskPtr& task);
  bool NeedsUpdate(const DownloadTask& task);
  UpdateReason WhyUpdate(const DownloadTask& task);

  // ---- Queues ------------------------------------------------------------

  // The client (idle false), the idle pump (idle true) or the wait list asks
  // for a file. True when something was started (a task put on the download
  // list, or a ".temp" marker written).
  bool RequestFile(const std::wstring& path, bool notifyClient, bool idle);
  // The client found a local file bad.
  void ReportFileError(const std::wstring& path, bool notifyClient);
  // Puts a task on the download list; a foreground call makes every idle
  // task give way.
  void AddToDownload(const TaskPtr& task, bool idle);
  // Re-issues the requests parked while pack pieces were downloading.
  void ProcessWaitList();
  // Marks the task idle and appends it to the idle queue.
  void QueueIdle(const TaskPtr& task);
  // The idle pump may run once the idle queue has been built.
  void SetIdleStarted(bool started) { idleStarted_ = started; }
  bool IdleStarted() const { return idleStarted_; }
  void SetPacksDone(bool done) { packsDone_ = done; }
  bool PacksDone() const { return packsDone_; }
  // Stops every transfer and empties every list.
  void Reset();
  // Forgets the installed table (its file is gone: a forced re-fetch), so
  // every catalogue entry counts as not installed and the periodic write
  // cannot bring the old table back.
  void ForgetInstalled();

  // ---- Main-thread steps -------------------------------------------------

  // One tick of the download timer.
  void Update();
  // Starts waiting tasks at once, without counting a watchdog tick: the
  // answer to a RequestStartStep, which a transfer thread makes when it
  // ends and a foreground request makes when it lists a task. It first
  // finishes the tasks whose transfers have ended since the last call
  // (state 3 and the final progress line, or the unzip list), so a client
  // waiting for a small file does not wait for the timer. It looks only at
  // those tasks and at tasks listed since they last started, and counts
  // the running transfers by their threads, so it costs little per call;
  // tasks that return to waiting (retries) start on the next Update, and
  // the idle queue is pumped only by Update, which keeps background
  // downloads at the tick's pace.
  void RunStartStep();

  // The CDN base that catalogue entries' addresses start with.
  std::wstring CdnUrl() { return host_.CdnUrl(); }

  // A transfer run synchronously on the calling thread (the update flow's
  // manifests). Returns the transfer result.
  int Transfer(const TaskPtr& task);

  // ---- Pacing and speed --------------------------------------------------

  double Power() const { return power_.Value(); }
  int64_t CurrentIdleSpeedLimit() const { return idleSpeedLimit_.load(); }
  std::wstring SpeedText() const { return speed_.Text(); }
  // One speed meter sample (the meter thread calls it every second while
  // the host's download-activity flag is set).
  void SampleSpeed();
  void StartSpeedMeter();
  void StopSpeedMeter();

  // ---- Access for the update flow, the debug window and tests ------------

  TaskPtr FindTotal(const std::wstring& path);
  TaskPtr FindDownload(const std::wstring& path);
  std::optional<InstalledFile> FindInstalled(const std::wstring& path);
  // Inserts into map_Total unless the path is there; false when it was.
  bool InsertTotal(const TaskPtr& task);
  std::vector<TaskPtr> TotalTasks();  // in manifest order
  std::vector<TaskPtr> DownloadTasks();
  std::vector<InstalledFile> InstalledEntries();
  std::vector<TaskPtr> IdleQueue();
  size_t DownloadCount();
  // The requests parked while pack pieces download, in arrival order.
  std::vector<TaskPtr> WaitTasks();
  size_t WaitListSize();
  // Empties the download list (first-pack mode and re-download paths).
  void ClearDownloadList();
  // Takes one task off the download list for good (a tool giving up on a
  // file after its retries): no retry, no server switch; a running
  // transfer is stopped.
  void GiveUp(const TaskPtr& task);
  std::vector<PackPtr> Packs();  // by name
  // Drops packs the update flow does not keep.
  void RemovePack(const std::wstring& name);
  int64_t Total() const { return total_.load(); }
  void SetTotal(int64_t total) { total_ = total; }
  // Number of transfer threads still running (including stopped ones that
  // have not ended yet).
  int LiveTransfers();
  // Transfers whose routine has not returned yet.
  int RunningTransfers();
  // Running transfers that hold a slot: all but idle ones told to give way,
  // which write nothing more and only wait to notice.
  int TransfersHoldingSlots();
  // Blocks until no transfer thread runs (tests and shutdown).
  void WaitForTransfers();
  // Tests: called on a transfer thread after its transfer returned, while
  // the thread still counts as running. Set before any transfer starts.
  void SetTransferEndHookForTesting(std::function<void(DownloadTask&)> hook);

  // The watchdog length for the current timer period.
  int WatchdogTicks() override;

  // The unzip thread is done with `task`: the next start step (asked for
  // here) finishes it as it finishes an ended transfer, so a client waiting
  // for a compressed file does not wait for the tick. Any thread.
  void NoteUnpacked(const TaskPtr& task);

  // A file that could not be stored for want of room outside a transfer
  // (its decode): logged once, the status line until it is stored.
  void ReportDiskShortage(const std::wstring& localPath, int64_t needed, int64_t available) {
    ReportDiskFull(localPath, needed, available);
  }
  // That file is now in place (decoded or extracted): its report is over.
  void EndDiskShortage(const std::wstring& localPath) { ReportStored(localPath); }

 private:
  // TransferEnvironment
  std::wstring ResourceRoot() override { return host_.ResourceRoot(); }
  int64_t IdleSpeedLimit() override { return idleSpeedLimit_.load(); }
  long IdleBufferSize() override { return settings_.idleBufferSize; }
  long TransferBufferSize() override { return settings_.transferBufferSize; }
  bool LogDownloadEnabled() override { return settings_.logDownload; }
  HandlePool& Handles() override { return handles_; }
  void RaisePower() override { power_.Raise(); }
  void LowerPower() override { power_.Lower(); }
  bool VerifyMd5() override { return settings_.verifyMd5; }
  bool DeleteResourceFile(const std::wstring& path) override {
    return host_.DeleteResourceFile(path);
  }
  void ReportDiskFull(const std::wstring& localPath, int64_t needed, int64_t available) override;
  void ReportStored(const std::wstring& localPath) override;

  void Trace(const std::wstring& message);
  void RecordRequest(const std::wstring& path);
  bool PackPiecesDownloading();
  bool RequestFromCatalogue(const std::wstring& path, bool notifyClient, bool idle);
  void ClearIdleState(DownloadTask& task, const std::wstring& path);
  int IdlePump(int slots);
  // The per-task step for one task; `slots` is shared by the tick.
  void TaskStep(const TaskPtr& task, int& slots);
  void StartWaiting(const TaskPtr& task, int& slots);
  void FinishEnded();
  void StartTransferThread(const TaskPtr& task);
  // Gives a catalogue entry its address before its first transfer.
  void ResolveServerUrl(DownloadTask& task);
  void Watchdog(DownloadTask& task);
  void ErrorStep(DownloadTask& task);
  void SwitchServer(DownloadTask& task);
  void SendProgress(DownloadTask& task);
  void SendPackProgress();
  void AllDone();
  std::wstring ProgressLine(const std::wstring& kind, const std::wstring& path, int64_t fullSize,
                            int64_t curSize);

  EngineHost& host_;
  const EngineSettings settings_;
  DownloadPower power_;
  // Easy handles: kept for reuse with reuseconnections (one per transfer
  // that can run at once, and one for the update flow's own transfers).
  HandlePool handles_;

  std::mutex totalLock_;
  // Keyed by a view of each task's own localPath: a catalogue of 300,000
  // files holds no second copy of every path. A listed task's localPath
  // never changes, and the map's value keeps the task (and so the text)
  // alive.
  std::unordered_map<std::wstring_view, TaskPtr> map_Total;
  // The same tasks in manifest order: walking them in the order they were
  // allocated keeps a 100,000-entry comparison cache-friendly.
  std::vector<TaskPtr> totalOrder_;
  std::mutex downloadLock_;
  std::unordered_map<std::wstring, TaskPtr> map_Download;
  // Tasks put on the download list, in order, until they leave state 0:
  // what RunStartStep looks at (guarded by downloadLock_).
  std::list<TaskPtr> startQueue_;
  // Tasks whose transfer ended with the file downloaded or unpacked, until
  // the next RunStartStep finishes them (guarded by downloadLock_).
  std::vector<TaskPtr> endedQueue_;
  std::mutex oldVerLock_;
  InstalledTable map_OldVer;
  // The main thread's timer and the client launch thread both rewrite
  // "oldver.t" through the same temporary file: one writer at a time.
  std::mutex installedWriteLock_;
  std::mutex packsLock_;
  std::map<std::wstring, PackPtr> map_Packs;
  std::mutex waitLock_;
  std::vector<TaskPtr> list_Wait;
  std::mutex idleLock_;
  std::deque<TaskPtr> list_Idle;
  std::mutex recordedLock_;
  std::set<std::wstring> recorded_;

  // Set when an idle task may be on the download list (an idle insertion,
  // or QueueIdle marking a task that may be listed); cleared when the list
  // is emptied. A foreground AddToDownload walks the list only when set.
  std::atomic<bool> mayHoldIdle_{false};
  // Files whose last attempt found the disk full: the status line says so
  // while there are any.
  std::mutex diskFullLock_;
  std::set<std::wstring> diskFullPaths_;
  std::atomic<bool> idleStarted_{false};
  std::atomic<bool> packsDone_{false};
  std::atomic<int64_t> total_{0};
  std::atomic<int64_t> idleSpeedLimit_{0};
  SpeedMeter speed_;

  std::mutex threadsLock_;
  std::condition_variable threadsDone_;
  int liveThreads_ = 0;
  std::unordered_set<DownloadTask*> running_;  // tasks with a live thread
  std::function<void(DownloadTask&)> transferEndHook_;

  std::mutex meterLock_;
  std::condition_variable meterWake_;
  bool meterStop_ = false;
  std::thread meter_;

  // Last, so it goes first: its workers are joined while the locks and
  // counts the end of each transfer touches still exist.
  TransferWorkers workers_;
};

// The process-wide engine: created by the first CreateEngine call (later
// calls return it unchanged) and never destroyed.
DownloadManager& CreateEngine(EngineHost& host, const EngineSettings& settings);
// The engine; CreateEngine must have run.
DownloadManager& Engine();

}  // namespace lumora
