// DownloadManager: construction, lookups, progress lines, the speed meter
// and the process-wide engine.
#include "download_manager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>

#include "engine_lock.h"
#include "launch_stage.h"
#include "resource_names.h"

#include "download_manager_internal.h"

namespace lumora {

using namespace manager_detail;

namespace {

// As many transfers as the power allows at most, one more for the update
// flow's synchronous ones.
size_t KeptHandles(const EngineSettings& settings) {
  // The pool covers the largest power in the settings, at least 1 and capped at 64. For example,
  // powers 3.5 and 6 give ceil(6) + 1 = 7 handles.
  const double most = std::max({settings.downloadPower, settings.maxDownloadPower, 1.0});
  return static_cast<size_t>(std::ceil(std::min(most, 64.0))) + 1;
}

}  // namespace

DownloadManager::DownloadManager(EngineHost& host, const EngineSettings& settings)
    : host_(host),
      settings_(settings),
      power_(settings.downloadPower, settings.minDownloadPower, settings.maxDownloadPower),
      handles_(settings.reuseConnections ? KeptHandles(settings) : 0) {
  EnsureCurlGlobalInit();
  idleSpeedLimit_ = power_.IdleSpeedLimit(settings_.freeDownloadSpeed);
}

DownloadManager::~DownloadManager() {
  // The meter thread is stopped first, so it no longer reads map_Download while the transfers are
  // being torn down.
  StopSpeedMeter();
  {
    std::lock_guard<std::mutex> guard(threadsLock_);
    // Each running task is only flagged to abort under threadsLock_, and the lock is released
    // before WaitForTransfers is called.
    for (DownloadTask* task : running_) task->abort = true;
  }
  WaitForTransfers();
}

void DownloadManager::Trace(const std::wstring& message) {
  if (settings_.logDownload) LogDownload(message);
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

std::optional<InstalledFile> DownloadManager::FindInstalled(const std::wstring& path) {
  std::lock_guard<std::mutex> guard(oldVerLock_);
  const InstalledTable::Entry* found = map_OldVer.Find(path);
  if (!found) return std::nullopt;
  // Builds a copy with the md5 as text, so the caller keeps no reference into map_OldVer once the
  // lock is released.
  return InstalledFile{path, found->md5.Text(), found->ctime};
}

bool DownloadManager::InsertTotal(const TaskPtr& task) {
  std::lock_guard<std::mutex> guard(totalLock_);
  // A path already in map_Total is refused and totalOrder_ is left as it was, so totalOrder_ keeps
  // insertion order with one task per path.
  if (!map_Total.emplace(std::wstring_view(task->localPath), task).second) return false;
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

std::vector<InstalledFile> DownloadManager::InstalledEntries() {
  std::lock_guard<std::mutex> guard(oldVerLock_);
  std::vector<InstalledFile> out;
  out.reserve(map_OldVer.size());
  map_OldVer.ForEach([&out](std::wstring&& path, const InstalledTable::Entry& entry) {
    out.push_back(InstalledFile{std::move(path), entry.md5.Text(), entry.ctime});
  });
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

std::vector<TaskPtr> DownloadManager::WaitTasks() {
  std::lock_guard<std::mutex> guard(waitLock_);
  return list_Wait;
}

size_t DownloadManager::WaitListSize() {
  std::lock_guard<std::mutex> guard(waitLock_);
  return list_Wait.size();
}

void DownloadManager::GiveUp(const TaskPtr& task) {
  std::lock_guard<std::mutex> guard(downloadLock_);
  // A task still inside a transfer thread is only flagged to abort; either way it leaves the map
  // here.
  if (task->inThread.load()) task->abort = true;
  const auto found = map_Download.find(task->localPath);
  // The entry is erased only while the map still holds this same task, so a newer task for the
  // same path is kept.
  if (found != map_Download.end() && found->second == task) map_Download.erase(found);
}

void DownloadManager::ClearDownloadList() {
  std::lock_guard<std::mutex> guard(downloadLock_);
  for (const auto& entry : map_Download) {
    // Running transfers are flagged before the map, both queues and mayHoldIdle_ are all cleared
    // together under downloadLock_.
    if (entry.second->inThread.load()) entry.second->abort = true;
  }
  map_Download.clear();
  startQueue_.clear();
  endedQueue_.clear();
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

// ---- Progress ------------------------------------------------------------------

std::wstring DownloadManager::ProgressLine(const std::wstring& kind, const std::wstring& path,
                                           int64_t fullSize, int64_t curSize) {
  // CanonicalPath runs over the whole line, not only the path. The kind and field names are
  // lower-cased too, and any backslash becomes "/".
  return CanonicalPath(kind + L",file=" + path + L"#fullsize=" + Number(fullSize) + L"#cursize=" +
                       Number(curSize));
}

// A full disk fails every retry of a file the same way: the log says so
// once per file, the status line until every such file is stored.
void DownloadManager::ReportDiskFull(const std::wstring& localPath, int64_t needed,
                                     int64_t available) {
  bool first = false;
  {
    std::lock_guard<std::mutex> guard(diskFullLock_);
    // insert reports whether the path is new, which selects the single log line per file.
    first = diskFullPaths_.insert(localPath).second;
  }
  if (first) {
    // A pack's extraction does not know how much more it needed.
    const std::wstring wanted =
        needed >= 0 ? L",还需要" + Number(needed) + L"字节" : std::wstring();
    LogError(L"磁盘空间不足,文件下载失败,localPath=" + localPath + wanted + L",磁盘可用" +
             Number(available) + L"字节");
  }
  // The status line is set on every failure, not only the first.
  host_.ShowStatus(kDiskFullStatus);
}

void DownloadManager::ReportStored(const std::wstring& localPath) {
  {
    std::lock_guard<std::mutex> guard(diskFullLock_);
    // Does nothing unless this path had failed and was the last one still failing; only then is
    // the status cleared.
    if (diskFullPaths_.erase(localPath) == 0 || !diskFullPaths_.empty()) return;
  }
  LogDebug(L"磁盘空间已足够,继续下载");
  host_.ShowStatus(L"");
}

void DownloadManager::SendProgress(DownloadTask& task) {
  host_.SendToClient(ProgressLine(L"downloadinfo", host_.ResourceRoot() + task.localPath,
                                  task.fullSize, task.curSize.load()));
}

void DownloadManager::SendPackProgress() {
  std::vector<PackPtr> packs = Packs();
  for (const PackPtr& pack : packs) {
    // Packs whose state is not 1, or whose first flag is set, send nothing. For the others,
    // received is the sum of every piece's current size.
    if (pack->state.load() != 1 || pack->first) continue;
    int64_t received = 0;
    for (const TaskPtr& piece : pack->pieces) received += piece->curSize.load();
    host_.SendToClient(ProgressLine(L"downloadinfopack", host_.ResourceRoot() + pack->finishname,
                                    pack->allsize, received));
  }
}

void DownloadManager::AllDone() {
  {
    std::lock_guard<std::mutex> guard(downloadLock_);
    map_Download.clear();
    startQueue_.clear();
    endedQueue_.clear();
    mayHoldIdle_ = false;
  }
  const int stage = host_.Stage();
  // In the UI update stage, total_ is reset and control goes back to the host without sending
  // kPointNeededFilesDone.
  if (stage == kStageUiUpdate) {
    total_ = 0;
    host_.FinishUiUpdate();
    return;
  }
  host_.SendPoint(kPointNeededFilesDone);
  // Other stages send the point first. The self-download stage then starts the updater, and the
  // download stage moves to client start. Any other stage stops after the point.
  if (stage == kStageSelfDownload) {
    host_.StartUpdater();
  } else if (stage == kStageDownload) {
    LogDebug(L"必要资源下载完毕,启动客户端");
    host_.SetStage(kStageClientStart);
    host_.StartClient();
  }
}

// ---- Speed meter -------------------------------------------------------------------

void DownloadManager::SampleSpeed() {
  bool empty = true;
  int64_t sum = 0;
  {
    std::lock_guard<std::mutex> guard(downloadLock_);
    // curSize is summed under downloadLock_, and speed_ receives the sum after the lock is
    // released.
    empty = map_Download.empty();
    for (const auto& entry : map_Download) sum += entry.second->curSize.load();
  }
  speed_.Sample(empty, sum);
}

void DownloadManager::StartSpeedMeter() {
  std::lock_guard<std::mutex> guard(meterLock_);
  // A running meter is left alone, so repeated starts still create only one thread.
  if (meter_.joinable()) return;
  meterStop_ = false;
  meter_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(meterLock_);
    // wait_for returns true only once meterStop_ is set, so the loop samples about once a second
    // until stopped. A wake-up without the flag just goes back to waiting.
    while (!meterWake_.wait_for(lock, std::chrono::milliseconds(1000),
                                [this] { return meterStop_; })) {
      // meterLock_ is released while sampling, so StopSpeedMeter can set the flag without waiting
      // for a sample to finish.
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
    // The thread object is taken out under the lock and joined after it, because the thread needs
    // meterLock_ to see the flag and exit.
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
  // The engine is created at most once, under engineCreateLock; later calls return it and ignore
  // their host and settings.
  if (!engine.load()) engine = new DownloadManager(host, settings);  // lives until exit
  return *engine.load();
}

// CreateEngine must have run before this is called.
DownloadManager& Engine() { return *engine.load(); }

}  // namespace lumora
