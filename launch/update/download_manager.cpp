/*
 * Runs the resource download engine. The version manifest fills a catalogue, map_Total, and client
 * requests move catalogue tasks onto the download list, map_Download, with startQueue_ holding
 * tasks that still have to start. The periodic Update tick walks that list: it starts waiting
 * tasks within the slot count, watches running ones, retries failed ones and marks finished ones
 * done. Each transfer runs on its own detached thread, counted in running_ and liveThreads_, and
 * the end of each transfer asks the host for a RunStartStep. Idle tasks wait in list_Idle and run
 * only when no foreground task is listed. The installed table, oldver.t, decides what needs an
 * update.
 */
#include "download_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

#include "canonical_path.h"
#include "engine_lock.h"
#include "file_io.h"
#include "launch_stage.h"
#include "log.h"
#include "resource_names.h"
#include "text.h"

namespace lumora {
namespace {

constexpr wchar_t kInstalledFile[] = L"oldver.t";
constexpr int kPointNeededFilesDone = 900;
// After this many errors a failed task switches server and then waits kTicksAfterSwitch ticks
// before it is retried.
constexpr int kSwitchAfterErrors = 5;
constexpr int kTicksAfterSwitch = 10;
// The switch count from which a failing task is logged as stuck; the task itself goes on retrying.
constexpr int kStuckSwitches = 5;

std::wstring Number(int64_t value) { return std::to_wstring(value); }

// Writes the current local time as a stamp into the marker file, creating its folders first. If
// the file cannot be opened, nothing is written and nothing is logged.
void WriteTempMarker(const std::wstring& path) {
  CreateDirectories(DirectoryPart(path));
  const std::string stamp = NarrowAnsi(FormatTimeStamp(SystemLocalTime()));
  FilePtr marker = OpenFile(path, "wb");
  if (marker) std::fwrite(stamp.data(), 1, stamp.size(), marker.get());
}

// Replaces the base `from` at the start of (or anywhere in) `url` by `to`.
// Catalogue URLs are stored lower-cased, so a base written with capitals is
// also looked for in lower case.
bool ReplaceBase(std::wstring& url, const std::wstring& from, const std::wstring& to) {
  // An empty base would match at position 0 of every URL.
  if (from.empty()) return false;
  size_t at = url.find(from);
  // ASCII lower-casing keeps the length, so an offset found in the lower-cased copies is valid in
  // the original URL.
  if (at == std::wstring::npos) at = AsciiLower(url).find(AsciiLower(from));
  if (at == std::wstring::npos) return false;
  url.replace(at, from.size(), to);
  return true;
}

}  // namespace

DownloadManager::DownloadManager(EngineHost& host, const EngineSettings& settings)
    : host_(host),
      settings_(settings),
      power_(settings.downloadPower, settings.minDownloadPower, settings.maxDownloadPower) {
  EnsureCurlGlobalInit();
  // A shared connection cache is made only when connection reuse is configured.
  if (settings_.reuseConnections) share_ = std::make_unique<ConnectionShare>();
  idleSpeedLimit_ = power_.IdleSpeedLimit(settings_.freeDownloadSpeed);
}

DownloadManager::~DownloadManager() {
  // The meter is stopped first so it cannot sample while things are torn down. Running transfers
  // are then flagged to abort, and the destructor blocks until every detached thread has counted
  // itself out.
  StopSpeedMeter();
  {
    std::lock_guard<std::mutex> guard(threadsLock_);
    for (DownloadTask* task : running_) task->abort = true;
  }
  WaitForTransfers();
}

void DownloadManager::Trace(const std::wstring& message) {
  if (settings_.logDownload) LogDownload(message);
}

// ---- Manifests and the installed table -----------------------------------

namespace {

// Nothing is fetched, marked or deleted for such a request.
void LogUnsafeRequest(const std::wstring& relative) {
  LogError(L"客户端请求的文件路径不安全,已拒绝:" + PrintablePath(relative) + L",原因:" +
           Widen(PathFaultText(CheckRelativePath(relative))));
}

}  // namespace

void DownloadManager::ReadVersionManifest(const std::wstring& path) {
  // A missing manifest is not an error: nothing is added and nothing is logged.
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
    // The first task for a path wins. totalOrder_ keeps the manifest order for TotalTasks, and
    // duplicates are dropped from both structures.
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
    // emplace keeps the first pack of a given name, also across several manifests.
    for (const PackPtr& pack : manifest.packs) map_Packs.emplace(pack->finishname, pack);
  }
  // Files are appended per pack name into the caller's map, so several manifests accumulate there.
  for (auto& [name, files] : manifest.files) {
    auto& list = packFiles[name];
    list.insert(list.end(), files.begin(), files.end());
  }
}

void DownloadManager::ReadInstalled() {
  const std::wstring path = host_.ResourceRoot() + kInstalledFile;
  { FilePtr create = OpenFile(path, "ab+"); }
  std::string text;
  // An unreadable file counts as an empty table.
  if (!ReadFileBytes(path, text)) text.clear();
  const std::vector<TaskPtr> entries = ParseInstalled(text, [](const RejectedRecord& rejected) {
    LogError(L"oldver.t中的记录不可用,已忽略:" + rejected.item + L",原因:" + Widen(rejected.cause));
  });
  std::lock_guard<std::mutex> guard(oldVerLock_);
  map_OldVer.reserve(map_OldVer.size() + entries.size());
  for (const TaskPtr& entry : entries) map_OldVer.emplace(entry->localPath, entry);
}

bool DownloadManager::WriteInstalled() {
  // installedWriteLock_ serialises whole writes, so two snapshots cannot interleave in the file.
  // The text is built under oldVerLock_, and the file is written after that lock is released.
  std::lock_guard<std::mutex> writer(installedWriteLock_);
  std::string data;
  {
    std::lock_guard<std::mutex> guard(oldVerLock_);
    // An empty table writes nothing, which leaves any existing oldver.t as it is.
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
  // A new path stores the task object itself. An existing entry only takes over md5 and ctime, so
  // the stored object keeps its identity.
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
  // The first comparison assumes the file exists on disk. Only when a needFirst task is found in
  // the installed table is the disk checked, and a missing file then leads to a second comparison
  // made as if the file were absent.
  const UpdateReason reason = compare(true);
  // kNotInstalled needs no disk check, and neither does a task without needFirst.
  if (reason == UpdateReason::kNotInstalled || !task.needFirst) return reason;
  if (FileExists(host_.ResourceRoot() + InstalledName(task.localPath, task.unzipType)))
    return reason;
  return compare(false);
}

bool DownloadManager::NeedsUpdate(const DownloadTask& task) {
  return WhyUpdate(task) != UpdateReason::kUpToDate;
}

// ---- Lookups ---------------------------------------------------------------

TaskPtr DownloadManager::FindTotal(const std::wstring& path) {
  std::lock_guard<std::mutex> guard(totalLock_);
  auto found = map_Total.find(path);
  return found == map_Total.end() ? nullptr : found->second;
}

TaskPtr DownloadManager::FindDownload(const std::wstring& path) {
  std::lock_guard<std::mutex> guard(downloadLock_);
  auto found = map_Download.find(path);
  return found == map_Download.end() ? nullptr : found->second;
}

TaskPtr DownloadManager::FindInstalled(const std::wstring& path) {
  std::lock_guard<std::mutex> guard(oldVerLock_);
  auto found = map_OldVer.find(path);
  return found == map_OldVer.end() ? nullptr : found->second;
}

bool DownloadManager::InsertTotal(const TaskPtr& task) {
  std::lock_guard<std::mutex> guard(totalLock_);
  if (!map_Total.emplace(task->localPath, task).second) return false;
  totalOrder_.push_back(task);
  return true;
}

std::vector<TaskPtr> DownloadManager::TotalTasks() {
  std::lock_guard<std::mutex> guard(totalLock_);
  return totalOrder_;
}

std::vector<TaskPtr> DownloadManager::DownloadTasks() {
  std::lock_guard<std::mutex> guard(downloadLock_);
  std::vector<TaskPtr> out;
  out.reserve(map_Download.size());
  for (const auto& entry : map_Download) out.push_back(entry.second);
  return out;
}

std::vector<TaskPtr> DownloadManager::InstalledEntries() {
  std::lock_guard<std::mutex> guard(oldVerLock_);
  std::vector<TaskPtr> out;
  out.reserve(map_OldVer.size());
  for (const auto& entry : map_OldVer) out.push_back(entry.second);
  return out;
}

std::vector<TaskPtr> DownloadManager::IdleQueue() {
  std::lock_guard<std::mutex> guard(idleLock_);
  return std::vector<TaskPtr>(list_Idle.begin(), list_Idle.end());
}

size_t DownloadManager::DownloadCount() {
  std::lock_guard<std::mutex> guard(downloadLock_);
  return map_Download.size();
}

size_t DownloadManager::WaitListSize() {
  std::lock_guard<std::mutex> guard(waitLock_);
  return list_Wait.size();
}

void DownloadManager::ClearDownloadList() {
  std::lock_guard<std::mutex> guard(downloadLock_);
  for (const auto& entry : map_Download) {
    // Only tasks inside a transfer thread need the abort flag. Emptying the list also means no
    // idle task is listed any more, hence the reset of mayHoldIdle_.
    if (entry.second->inThread.load()) entry.second->abort = true;
  }
  map_Download.clear();
  startQueue_.clear();
  mayHoldIdle_ = false;
}

std::vector<PackPtr> DownloadManager::Packs() {
  std::lock_guard<std::mutex> guard(packsLock_);
  std::vector<PackPtr> out;
  for (const auto& entry : map_Packs) out.push_back(entry.second);
  return out;
}

void DownloadManager::RemovePack(const std::wstring& name) {
  std::lock_guard<std::mutex> guard(packsLock_);
  map_Packs.erase(name);
}

// ---- Requests --------------------------------------------------------------

void DownloadManager::RecordRequest(const std::wstring& path) {
  // Each path is recorded once per manager. The check before FindTotal spares the catalogue lookup
  // for repeats, and the insert after it settles a race between two callers.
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
  host_.RecordClientRequest(path + L"," + Number(task->fullSize));
}

bool DownloadManager::PackPiecesDownloading() {
  std::lock_guard<std::mutex> guard(packsLock_);
  for (const auto& entry : map_Packs) {
    const int state = entry.second->state.load();
    // A single pack in any state other than 0, 3 or 4 is enough to park new requests.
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
  // An unsafe path is rejected before it is recorded, fetched, marked or deleted.
  if (!IsSafeRelativePath(relative)) {
    LogUnsafeRequest(relative);
    return false;
  }
  RecordRequest(relative);

  // A path already listed is not added again. A foreground request only strips the idle status and
  // updates the notification, and the call returns false because nothing new was queued.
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
    // notifyPending makes the next Update send exactly one progress line.
    if (notifyClient) queued->notifyPending = true;
    return false;
  }
  // While pack pieces download, the request is parked in list_Wait as a bare task holding just its
  // path and flags, to be replayed by ProcessWaitList.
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
    // When the file is already on disk it is not downloaded, even if the catalogue holds a newer
    // version; the call returns false.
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
      // Flags are cleared only when no thread is running, because a running transfer still has to
      // see them.
      task->preempted = false;
      task->moveToIdle = false;
    }
    AddToDownload(task, idle);
    return true;
  }
  // A path outside the catalogue gets a timestamped marker file, and true is returned although
  // nothing was queued.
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
      // The local copy is deleted before the task is failed or queued, so the file is fetched
      // again rather than kept.
      host_.DeleteResourceFile(local);
    }
  }
  if (TaskPtr queued = FindDownload(relative)) {
    // The failed state makes ErrorStep on the following ticks send the task back to waiting.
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
  // The duplicate check and the idle walk below run under the same lock, so no other request can
  // slip in between them.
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
    // The existing idle entry now serves the foreground request, so the task is not added a second
    // time.
    if (found) {
      Trace(L"跳过文件加入到map_Download的逻辑,localPath=" + path);
      return;
    }
  }
  if (map_Download.count(path)) {
    LogError(L"文件已在下载列表中，不允许重复添加,localPath=" + path);
    return;
  }
  // total_ only grows here. It is reset by Reset and by the end of the UI update, and it is the
  // denominator of the first-pack progress.
  total_ += task->fullSize;
  // Set for any listed idle task, so AddToDownload and RunStartStep know an idle walk may be
  // needed.
  if (idle || task->idle.load() == 1) mayHoldIdle_ = true;
  map_Download.emplace(path, task);
  startQueue_.push_back(task);
}

void DownloadManager::QueueIdle(const TaskPtr& task) {
  if (!task) return;
  // Set before the task is queued, because a task already on the download list may now count as
  // idle.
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
    // The swap takes the whole list under the lock, so requests parked during the replay wait for
    // the next pass.
    parked.swap(list_Wait);
  }
  for (const TaskPtr& request : parked) {
    TaskPtr task = FindTotal(request->localPath);
    // A request is replayed only while its catalogue task still needs an update, and always as a
    // foreground request, whatever idle flag it was parked with.
    if (task && NeedsUpdate(*task)) {
      RequestFile(request->localPath, request->notifyClient.load(), false);
    }
  }
  LogDebug(L"处理等待列表结束");
}

void DownloadManager::Reset() {
  // Aborts listed transfers and empties every list, queue and catalogue. The installed table and
  // the recorded requests are kept.
  idleStarted_ = false;
  packsDone_ = false;
  {
    std::lock_guard<std::mutex> guard(downloadLock_);
    for (const auto& entry : map_Download) {
      entry.second->abort = true;
      entry.second->preempted = false;
      entry.second->moveToIdle = false;
    }
    map_Download.clear();
    startQueue_.clear();
    mayHoldIdle_ = false;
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
  total_ = 0;
  speed_.Clear();
}

// ---- The tick ----------------------------------------------------------------

void DownloadManager::Update() {
  // Nothing runs during the compare stage, not even progress.
  if (host_.Stage() == kStageCompare) return;

  int active = 0;
  int nonIdle = 0;
  std::vector<TaskPtr> collected;
  for (const TaskPtr& task : DownloadTasks()) {
    const int state = task->state.load();
    if (state == kTaskDownloading) ++active;
    if (task->idle.load() == 0) ++nonIdle;
    // Only tasks from Waiting to Failed are collected for the idle list or sent pending progress.
    if (state < kTaskWaiting || state > kTaskFailed) continue;
    if (task->moveToIdle.load()) {
      task->preempted = false;
      task->moveToIdle = false;
      collected.push_back(task);
    }
    // exchange clears the pending flag, so each request produces a single progress line.
    if (task->notifyClient.load() && task->notifyPending.exchange(false)) SendProgress(*task);
  }

  int slots = power_.Slots(active);
  // The idle pump runs only when no listed task is a foreground task, and it uses the slots left
  // over.
  if (nonIdle < 1) slots = IdlePump(slots);

  {
    std::lock_guard<std::mutex> guard(idleLock_);
    for (const TaskPtr& task : collected) {
      Trace(L"DownloadManager-Update中,将任务重新添加回闲时下载列表,localPath=" + task->localPath);
      // A task already queued keeps its place; it still leaves the download
      // list, so it cannot run beside foreground work.
      if (std::find(list_Idle.begin(), list_Idle.end(), task) == list_Idle.end()) {
        // Returned tasks go to the front of the queue, so they resume before fresh idle work.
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
    // A total of 0 reports 0 instead of dividing by zero.
    host_.ShowFirstPackProgress(
        total == 0 ? 0.0 : static_cast<double>(received) / static_cast<double>(total));
  }

  if (!tasks.empty()) {
    const bool allDone = std::all_of(tasks.begin(), tasks.end(), [](const TaskPtr& task) {
      return task->state.load() == kTaskDone;
    });
    // AllDone runs only when every listed task is done; an empty list never triggers it.
    if (allDone) {
      AllDone();
    } else {
      for (const TaskPtr& task : tasks) {
        // Collected tasks are neither started nor stepped this tick; they leave the list just
        // below.
        if (std::find(collected.begin(), collected.end(), task) != collected.end()) continue;
        TaskStep(task, slots);
      }
    }
  }

  if (!collected.empty()) {
    std::lock_guard<std::mutex> guard(downloadLock_);
    for (const TaskPtr& task : collected) {
      auto found = map_Download.find(task->localPath);
      // Only the very object that was collected is removed, never a different task listed under
      // the same path.
      if (found != map_Download.end() && found->second == task) map_Download.erase(found);
    }
  }
}

void DownloadManager::RunStartStep() {
  if (host_.Stage() == kStageCompare) return;
  // Runs once per finished transfer, so it must not walk the whole list:
  // running transfers are counted by their threads (a stopped one that is
  // still winding down counts until it ends, which only errs on the safe
  // side), and only the tasks queued since they were listed are looked at.
  // Update, on every tick, still walks everything (retries included).
  // The idle pump stays with the tick: libcurl lets a small file through
  // before its speed limit bites, so pumping on every ended transfer would
  // let background downloads take the whole line.
  int slots = power_.Slots(RunningTransfers());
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
      // Idle tasks start without a slot. Each foreground task takes one, so a count of 2 starts at
      // most two foreground tasks.
      if (idle || free > 0) {
        starting.push_back(task);
        if (!idle) --free;
      } else if (!mayHoldIdle_.load()) {
        break;  // no slot left, and no idle task further on could start
      }
      ++it;
    }
  }
  // StartWaiting checks the slots again, counting from the same number.
  for (const TaskPtr& task : starting) StartWaiting(task, slots);
}

int DownloadManager::IdlePump(int slots) {
  // Nothing is pumped before idle downloading has started or while the host holds idle work back;
  // all the slots are returned unused.
  if (!idleStarted_.load() || host_.IdleHold()) return slots;
  while (slots > 0) {
    TaskPtr front;
    {
      std::lock_guard<std::mutex> guard(idleLock_);
      if (list_Idle.empty()) break;
      front = list_Idle.front();
      list_Idle.pop_front();
    }
    // Each popped task is requested as idle, and a slot is used only when RequestFile reports it
    // queued or marked. Tasks already on disk or already listed simply leave list_Idle.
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
      // Both Downloaded and Unzipped end as Done. Only a task flagged recordInstalled enters the
      // installed table.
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
  // Idle tasks take no slot; a foreground task waits when none is left.
  if (task->idle.load() != 1) {
    if (slots < 1) return;
    --slots;
  }
  task->state = kTaskDownloading;
  // abort is cleared because a previous stop may have left it set.
  task->abort = false;
  task->timeoutTicks = WatchdogTicks();
  StartTransferThread(task);
}

void DownloadManager::StartTransferThread(const TaskPtr& task) {
  // inThread is set before the thread exists, so a second StartWaiting cannot start the task
  // twice.
  task->inThread = true;
  // The thread keeps this generation; Watchdog bumps the task's generation to make the thread
  // quit.
  const uint32_t generation = task->generation.load();
  {
    std::lock_guard<std::mutex> guard(threadsLock_);
    ++liveThreads_;
    running_.insert(task.get());
  }
  try {
    // The thread holds its own TaskPtr, so the task outlives any clearing of the lists.
    std::thread([this, task = TaskPtr(task), generation]() mutable {
      try {
        lumora::Transfer(task.get(), *this, generation);
      } catch (const std::exception&) {
        LogError(L"下载线程异常退出,localPath=" + task->localPath);
        task->state = kTaskFailed;
        task->inThread = false;
      }
      {
        std::lock_guard<std::mutex> guard(threadsLock_);
        running_.erase(task.get());
      }
      // Let go of the task before reporting the end: once the count drops,
      // nothing of this thread refers to engine data any more.
      task.reset();
      // The request comes after the task is erased from running_, so the start step sees the freed
      // slot.
      host_.RequestStartStep();
      std::lock_guard<std::mutex> guard(threadsLock_);
      --liveThreads_;
      threadsDone_.notify_all();
    }).detach();
  } catch (const std::exception&) {
    LogError(L"创建下载线程失败,localPath=" + task->localPath);
    task->inThread = false;
    task->state = kTaskWaiting;
    std::lock_guard<std::mutex> guard(threadsLock_);
    running_.erase(task.get());
    --liveThreads_;
    threadsDone_.notify_all();
  }
}

// A 50 ms timer period gives 60 ticks; any other period gives 12.
int DownloadManager::WatchdogTicks() { return host_.DownloadTimerPeriodMs() == 50 ? 60 : 12; }

void DownloadManager::Watchdog(DownloadTask& task) {
  int ticks = task.timeoutTicks.load();
  // Counts down once per call. A count of 1, or one already at 0 or below, fails the task on this
  // call.
  if (ticks > 0) task.timeoutTicks = --ticks;
  if (ticks > 0) return;
  LogError(L"主线程检测到文件下载超时,local=" + task.localPath + L",server=" + task.serverUrl +
           L",强制关闭下载线程,增加一次错误次数,并且标记为下载错误");
  // The transfer notices the new generation at its next callback (at least
  // once a second), closes its file and ends without touching the task.
  ++task.generation;
  LogDebug(L"已通知下载线程退出,file=" + task.localPath);
  // Each timeout counts as one error toward the server switch in ErrorStep.
  task.errorCount = task.errorCount.load() + 1;
  task.state = kTaskFailed;
}

void DownloadManager::ErrorStep(DownloadTask& task) {
  // Example: on the fifth error the count resets, the server switches and errorWait becomes 10.
  // The task then stays failed for 10 ticks of countdown and goes back to waiting on the 11th.
  // With fewer errors it goes back to waiting on the next tick.
  if (task.errorCount.load() >= kSwitchAfterErrors) {
    {
      // The engine lock is held while the counters and the server URL change.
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
  // Only a fallback starting with "http" is used; an empty one or "-1" leaves the URL as it is,
  // although the switch is still counted.
  if (fallback.empty() || fallback == L"-1" || fallback.compare(0, 4, L"http") != 0) return;
  const std::wstring cdn = host_.CdnUrl();
  // The base is swapped from the CDN to the fallback or back again, so repeated switches alternate
  // between the two servers.
  if (!ReplaceBase(task.serverUrl, cdn, fallback)) ReplaceBase(task.serverUrl, fallback, cdn);
}

// ---- Progress ------------------------------------------------------------------

std::wstring DownloadManager::ProgressLine(const std::wstring& kind, const std::wstring& path,
                                           int64_t fullSize, int64_t curSize) {
  // The whole line goes through CanonicalPath, for example
  // "downloadinfo,file=<root>a/b.dat#fullsize=100#cursize=40".
  return CanonicalPath(kind + L",file=" + path + L"#fullsize=" + Number(fullSize) + L"#cursize=" +
                       Number(curSize));
}

void DownloadManager::SendProgress(DownloadTask& task) {
  host_.SendToClient(ProgressLine(L"downloadinfo", host_.ResourceRoot() + task.localPath,
                                  task.fullSize, task.curSize.load()));
}

void DownloadManager::SendPackProgress() {
  std::vector<PackPtr> packs = Packs();
  for (const PackPtr& pack : packs) {
    // Only packs in state 1 that are not first get a progress line; received is the sum of their
    // pieces' bytes.
    if (pack->state.load() != 1 || pack->first) continue;
    int64_t received = 0;
    for (const TaskPtr& piece : pack->pieces) received += piece->curSize.load();
    host_.SendToClient(ProgressLine(L"downloadinfopack", host_.ResourceRoot() + pack->finishname,
                                    pack->allsize, received));
  }
}

// The list is cleared first. In the UI update stage the total resets and the UI update finishes.
// Any other stage sends point 900, and the self-download and download stages then start the
// updater or the client.
void DownloadManager::AllDone() {
  {
    std::lock_guard<std::mutex> guard(downloadLock_);
    map_Download.clear();
    startQueue_.clear();
    mayHoldIdle_ = false;
  }
  const int stage = host_.Stage();
  if (stage == kStageUiUpdate) {
    total_ = 0;
    host_.FinishUiUpdate();
    return;
  }
  host_.SendPoint(kPointNeededFilesDone);
  if (stage == kStageSelfDownload) {
    host_.StartUpdater();
  } else if (stage == kStageDownload) {
    LogDebug(L"必要资源下载完毕,启动客户端");
    host_.SetStage(kStageClientStart);
    host_.StartClient();
  }
}

// ---- Transfers and threads -------------------------------------------------------

int DownloadManager::Transfer(const TaskPtr& task) {
  // The generation is read now; a null task passes generation 0.
  return lumora::Transfer(task.get(), *this, task ? task->generation.load() : 0);
}

int DownloadManager::RunningTransfers() {
  std::lock_guard<std::mutex> guard(threadsLock_);
  return static_cast<int>(running_.size());
}

// liveThreads_ counts a thread until it has fully ended, whereas running_ drops it before it
// reports.
int DownloadManager::LiveTransfers() {
  std::lock_guard<std::mutex> guard(threadsLock_);
  return liveThreads_;
}

void DownloadManager::WaitForTransfers() {
  std::unique_lock<std::mutex> guard(threadsLock_);
  // Blocks until every transfer thread has decremented the count.
  threadsDone_.wait(guard, [this] { return liveThreads_ == 0; });
}

// ---- Speed meter -------------------------------------------------------------------

void DownloadManager::SampleSpeed() {
  bool empty = true;
  int64_t sum = 0;
  {
    std::lock_guard<std::mutex> guard(downloadLock_);
    // The sum also includes the bytes of tasks that are already done; the empty flag is passed on
    // separately.
    empty = map_Download.empty();
    for (const auto& entry : map_Download) sum += entry.second->curSize.load();
  }
  speed_.Sample(empty, sum);
}

void DownloadManager::StartSpeedMeter() {
  std::lock_guard<std::mutex> guard(meterLock_);
  // Starts only once; a call while the meter is running does nothing.
  if (meter_.joinable()) return;
  meterStop_ = false;
  meter_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(meterLock_);
    // Waits up to 1 s, and a stop request wakes it early. The lock is released while sampling, so
    // StopSpeedMeter can set the flag meanwhile.
    while (!meterWake_.wait_for(lock, std::chrono::milliseconds(1000),
                                [this] { return meterStop_; })) {
      lock.unlock();
      if (host_.DownloadActive()) SampleSpeed();
      lock.lock();
    }
  });
}

void DownloadManager::StopSpeedMeter() {
  std::thread meter;
  {
    std::lock_guard<std::mutex> guard(meterLock_);
    meterStop_ = true;
    // The thread is moved out under the lock and joined outside it, because the meter loop needs
    // the lock to see the stop flag.
    meter.swap(meter_);
  }
  meterWake_.notify_all();
  if (meter.joinable()) meter.join();
}

// ---- The process-wide engine -------------------------------------------------------

namespace {
std::atomic<DownloadManager*> engine{nullptr};
std::mutex engineCreateLock;
}  // namespace

DownloadManager& CreateEngine(EngineHost& host, const EngineSettings& settings) {
  std::lock_guard<std::mutex> guard(engineCreateLock);
  // The first call creates the engine; later calls return it and ignore their arguments.
  if (!engine.load()) engine = new DownloadManager(host, settings);  // lives until exit
  return *engine.load();
}

// CreateEngine must have run first, because this dereferences the stored pointer as it is.
DownloadManager& Engine() { return *engine.load(); }

}  // namespace lumora
