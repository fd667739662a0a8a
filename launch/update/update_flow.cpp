/*
 * Drives the update from login to client start. StartUpdate picks the quick or normal flow, and
 * the normal flow may hand over to the pack flow; each runs on a counted detached thread that Stop
 * can wake and wait for. The main thread's CheckPacks moves packs from "pieces downloading" to an
 * integration thread, which joins and extracts them. PackUnpacked records the pack's files as
 * installed and starts the client once every first pack is unpacked. packFiles_, packRetries_ and
 * request_ are shared between these threads under their own mutexes; stop_ and the flags are
 * atomics.
 */
#include "update_flow.h"

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <exception>
#include <set>
#include <thread>

#include "config_store.h"
#include "detached_thread.h"
#include "file_io.h"
#include "idle_queue.h"
#include "launch_stage.h"
#include "log.h"
#include "pack_integration.h"
#include "parse_integer.h"
#include "system_error.h"

namespace lumora {
namespace {

// Statistics points passed to host_.SendPoint, in the order the flow reaches them.
constexpr int kPointManifestBegin = 600;
constexpr int kPointManifestDone = 700;
constexpr int kPointManifestsRead = 800;
constexpr int kPointPackPiecesDone = 900;
constexpr int kPointFirstPackUnpacked = 950;
// Outside web mode the version manifest is given up after this many
// failed attempts.
constexpr int kVersionAttempts = 5;
// A pack whose archive cannot be joined or unpacked is fetched again this
// many times before it is given up.
constexpr int kPackRefetches = 3;
// The comparison status line is refreshed on every 101st entry, so 1,000 entries give 9 updates.
constexpr int kCompareLogEvery = 101;

// Relative name of the version manifest: FetchManifest stores it under the resource root, and
// ReadManifests reads it from there.
constexpr wchar_t kVersionManifest[] = L"newver_t";

std::wstring Number(int64_t value) { return std::to_wstring(value); }

// %f always prints six decimals, so 12.5 gives "12.500000" and 100 gives "100.000000".
std::wstring Decimal(double value) {
  wchar_t text[64];
  std::swprintf(text, sizeof text / sizeof text[0], L"%f", value);
  return text;
}

}  // namespace

// An absent or empty "max_update_size" leaves the field as it was; the two flags are always
// overwritten.
void ReadUpdateSettings(ConfigStore& config, UpdateRequest& request) {
  const std::wstring maxSize = config.GetConfigValue(L"max_update_size");
  if (!maxSize.empty()) request.maxUpdateSizeMb = ParseInteger(maxSize);
  request.closePackDownload = config.GetBool(L"closepackdownload");
  request.recordClientRequest = config.GetBool(L"recordclientrequest");
}

// A failed client launch always forces the normal flow. An empty version is never quick, even when
// the remembered one is empty too.
FlowKind ChooseFlow(const UpdateRequest& request) {
  if (request.clientLaunchFailed) return FlowKind::kNormal;
  if (!request.version.empty() && request.version == request.recentVersion) {
    return FlowKind::kQuick;
  }
  return FlowKind::kNormal;
}

// Whole kilobytes are taken first, by integer division. For example, 1,572,863 bytes gives 1,535
// KB, which gives about 1.499 MB.
double UpdateSizeMb(int64_t totalBytes) {
  return static_cast<double>(totalBytes / 1024) * (1.0 / 1024);
}

bool UseFirstPackMode(int64_t totalBytes, const UpdateRequest& request) {
  return !request.closePackDownload &&
         UpdateSizeMb(totalBytes) > static_cast<double>(request.maxUpdateSizeMb);
}

// In first-pack mode only first packs are kept. Otherwise a new account on its first start keeps
// every pack, and anyone else keeps only the first packs.
bool KeepPack(bool packIsFirst, bool firstPackMode, const UpdateRequest& request) {
  if (firstPackMode) return packIsFirst;
  if (request.firstStart && request.isNewAccount) return true;
  return packIsFirst;
}

UpdateFlow::UpdateFlow(DownloadManager& engine, EngineHost& host) : engine_(engine), host_(host) {}

UpdateFlow::~UpdateFlow() { Stop(); }

// ---- Threads -------------------------------------------------------------------

void UpdateFlow::RunThread(const wchar_t* name, std::function<void()> body) {
  {
    // The count is raised before the thread exists, so a WaitForThreads that runs before the
    // thread begins still waits for it.
    std::lock_guard<std::mutex> guard(threadsLock_);
    ++liveThreads_;
  }
  // Releases the count and wakes both WaitForThreads and any Sleep. It runs when the body ends and
  // when the thread could not be created.
  const auto finished = [this] {
    std::lock_guard<std::mutex> guard(threadsLock_);
    --liveThreads_;
    threadsChanged_.notify_all();
  };
  try {
    StartDetachedThread([this, name, body = std::move(body), finished] {
      try {
        body();
      } catch (const std::exception&) {
        // The failure is only logged; finished still runs below, so the count cannot stay raised.
        LogError(std::wstring(L"更新流程线程异常退出:") + name);
      }
      finished();
    });
  } catch (const std::exception&) {
    LogError(std::wstring(L"创建更新流程线程失败:") + name);
    finished();
  }
}

// The wait also wakes on thread-exit notifications, but the predicate is checked again each time.
// The result is true only when the full time passed without a stop request.
bool UpdateFlow::Sleep(int ms) {
  std::unique_lock<std::mutex> guard(threadsLock_);
  return !threadsChanged_.wait_for(guard, std::chrono::milliseconds(ms),
                                   [this] { return stop_.load(); });
}

void UpdateFlow::Stop() {
  {
    std::lock_guard<std::mutex> guard(threadsLock_);
    // Setting stop_ and the abort flags under threadsLock_ pairs with FetchManifest. A manifest
    // transfer either sees stop_ before it starts or is in syncTransfers_ and gets aborted here.
    stop_ = true;
    for (DownloadTask* task : syncTransfers_) task->abort = true;
  }
  threadsChanged_.notify_all();
  WaitForThreads();
}

void UpdateFlow::WaitForThreads() {
  std::unique_lock<std::mutex> guard(threadsLock_);
  threadsChanged_.wait(guard, [this] { return liveThreads_ == 0; });
}

void UpdateFlow::Status(const std::wstring& text) {
  LogDebug(text);
  host_.ShowStatus(text);
}

// ---- Entry ---------------------------------------------------------------------

void UpdateFlow::StartUpdate(const UpdateRequest& request) {
  {
    std::lock_guard<std::mutex> guard(requestLock_);
    // Kept for the threads that have no request of their own: UnpackOnceThereIsRoom and
    // StartIdleDownload.
    request_ = request;
  }
  if (engine_.Packs().empty()) {
    // A new run of the engine (after Reset). Without one (the client could
    // not be started) packs of the earlier run may still be integrating and
    // need their file lists.
    std::lock_guard<std::mutex> guard(packFilesLock_);
    packFiles_.clear();
    packRetries_.clear();
  }
  // Stop leaves stop_ set, so a new run must clear it before its threads start. Otherwise every
  // Sleep and Stopping check would end them at once.
  stop_ = false;
  firstPackMode_ = false;
  clientStarted_ = false;
  host_.SetFirstPackMode(false);

  if (request.clientLaunchFailed) {
    LogError(L"由于拉起客户端失败,开始获取服务器版本文件");
  } else if (ChooseFlow(request) == FlowKind::kQuick) {
    LogDebug(L"服务器最新版本和本地版本相同,不获取服务器版本文件");
    RunThread(L"quick", [this, request] { QuickFlow(request); });
    return;
  } else {
    LogDebug(L"正常流程,开始获取服务器版本文件");
  }
  RunThread(L"normal", [this, request] { NormalFlow(request); });
}

void UpdateFlow::QuickFlow(const UpdateRequest& request) {
  ReadManifests();
  LogDebug(L"服务器最新版本和本地版本相同,启动客户端");
  host_.SetStage(kStageClientStart);
  host_.StartClient();
}

void UpdateFlow::ReadManifests() {
  LogDebug(L"开始读取版本信息");
  engine_.ReadVersionManifest(host_.ResourceRoot() + kVersionManifest);
  engine_.ReadInstalled();
  LogDebug(L"读取版本信息完毕");
}

// ---- Normal flow ---------------------------------------------------------------

bool UpdateFlow::FetchManifest(const std::wstring& localPath, const std::wstring& url) {
  // A one-off LZARI task outside the catalogue. recordInstalled is false so that the manifest
  // never appears in the installed table.
  auto task = std::make_shared<DownloadTask>();
  task->localPath = localPath;
  task->serverUrl = url;
  task->unzipType = kUnzipLzari;
  task->recordInstalled = false;
  {
    std::lock_guard<std::mutex> guard(threadsLock_);
    // Checking stop_ under the lock Stop uses closes the gap between the stop request and the
    // registration below.
    if (stop_.load()) return false;
    syncTransfers_.insert(task.get());
  }
  const int result = engine_.Transfer(task);
  {
    std::lock_guard<std::mutex> guard(threadsLock_);
    // Deregistered before the unpack, so Stop only aborts the transfer and never reaches a task it
    // no longer owns.
    syncTransfers_.erase(task.get());
  }
  if (result != kTransferOk) return false;
  // A manifest that arrived but could not be decoded into place would leave
  // the previous version's file to be read as the new one: count it as a
  // failed attempt.
  if (!host_.Unpack(task)) {
    LogError(L"解压版本信息文件失败,localPath=" + localPath);
    return false;
  }
  return true;
}

bool UpdateFlow::FetchVersionManifest(const UpdateRequest& request) {
  // The server name is CDN base + version + "_t.qz"; the local name is the fixed kVersionManifest.
  const std::wstring url = host_.CdnUrl() + request.version + L"_t" + L".qz";
  for (int attempt = 1;; ++attempt) {
    LogDebug(L"进入newver.t下载");
    if (FetchManifest(kVersionManifest, url)) return true;
    if (Stopping()) return false;
    const std::wstring failed = L"获取版本信息文件失败，重试次数:" + Number(attempt);
    LogError(failed);
    host_.ShowStatus(failed);
    // The check comes after the attempt count is raised. With 5 as the limit, the sixth failure
    // gives up. In web mode the loop retries until stopped.
    if (attempt > kVersionAttempts && !request.webMode) {
      Status(L"获取版本信息文件失败,请重新登录");
      host_.ReturnToStartScreen();
      return false;
    }
    // A stop during the wait ends the flow without returning to the start screen.
    if (!Sleep(request.versionRetryMs)) return false;
  }
}

void UpdateFlow::NormalFlow(const UpdateRequest& request) {
  host_.SetStage(kStageDownload);
  host_.SendPoint(kPointManifestBegin);
  Status(L"开始下载版本信息");
  if (!FetchVersionManifest(request)) return;
  host_.SendPoint(kPointManifestDone);
  Status(L"下载版本信息完毕");
  LogDebug(L"下载newver.t完毕");
  host_.PumpThreadMessage();

  host_.ShowStatus(L"开始读取版本信息");
  ReadManifests();
  host_.ShowStatus(L"读取版本信息完毕");
  host_.SendPoint(kPointManifestsRead);
  if (Stopping()) return;

  // Only a new installation skips the comparison: over an existing one the
  // comparison is what deletes stale copies and fetches changed files.
  if (request.firstRun) {
    RunThread(L"packs", [this, request] { PackFlow(request); });
    return;
  }
  // Read before CompareVersions, which switches to the compare stage. QueueNeededFiles restores it
  // only when downloads are queued outside pack mode.
  const int stage = host_.Stage();
  if (!CompareVersions()) return;
  QueueNeededFiles(request, stage);
}

// For every catalogue entry the engine says needs updating, the stale copies are deleted. Only
// entries marked needFirst are queued now; the rest wait for the idle queue.
bool UpdateFlow::CompareVersions() {
  host_.SetDownloadActive(false);
  Status(L"开始比对版本信息");
  host_.SetStage(kStageCompare);
  const std::vector<TaskPtr> entries = engine_.TotalTasks();
  const size_t count = entries.size();
  LogDebug(L"map_Total文件数量:" + Number(static_cast<int64_t>(count)));
  const std::wstring root = host_.ResourceRoot();
  // 100,000 entries share a few hundred folders: create each one once.
  std::set<std::wstring> folders;
  size_t index = 0;
  for (const TaskPtr& entry : entries) {
    if (Stopping()) return false;
    ++index;
    if (index % kCompareLogEvery == 0) {
      Status(L"校验文件: " +
             Decimal(static_cast<double>(index) / static_cast<double>(count) * 100) + L"%");
    }
    const std::wstring local = root + entry->localPath;
    std::wstring folder = DirectoryPart(local);
    // The set makes each folder's existence check run once, even when thousands of entries share
    // it.
    if (folders.insert(folder).second && !DirectoryExists(folder)) CreateDirectories(folder);
    if (!engine_.NeedsUpdate(*entry)) continue;
    host_.DeleteResourceFile(local + L".qz");
    // Compressed-type entries keep their local file here; only their .qz is removed.
    if (entry->unzipType != kUnzipCompressed) host_.DeleteResourceFile(local);
    if (entry->needFirst) engine_.AddToDownload(entry, false);
  }
  Status(L"文件校验结束");
  return true;
}

void UpdateFlow::QueueNeededFiles(const UpdateRequest& request, int stage) {
  // Nothing needed first means nothing will trigger the engine's all-done handling, so the client
  // is started directly.
  if (engine_.DownloadCount() == 0) {
    LogDebug(L"没有需要下载的必要资源,启动客户端");
    host_.SetStage(kStageClientStart);
    host_.StartClient();
    return;
  }
  host_.SetDownloadActive(true);
  const int64_t total = engine_.Total();
  if (UseFirstPackMode(total, request)) {
    firstPackMode_ = true;
    host_.SetFirstPackMode(true);
    LogDebug(L"检测到需要更新的总资源大小是:" + Decimal(UpdateSizeMb(total)) +
             L"MB,超过给定的最大大小:" + Number(request.maxUpdateSizeMb) + L"MB,开启首包更新模式");
    // The queued needed files are dropped together with their total, because the packs now supply
    // them.
    engine_.SetTotal(0);
    engine_.ClearDownloadList();
    RunThread(L"packs", [this, request] { PackFlow(request); });
    return;
  }
  host_.SetStage(stage);
}

// ---- Pack flow -----------------------------------------------------------------

bool UpdateFlow::FetchPackManifest(const UpdateRequest& request) {
  // The manifest is fetched from CDN base + version + "_packs_t.qz" and stored as version +
  // "_packs.t". Unlike the version manifest, it retries until stopped.
  const std::wstring url = host_.CdnUrl() + request.version + L"_packs_t" + L".qz";
  for (int attempt = 1;; ++attempt) {
    Status(L"开始下载资源包信息");
    LogDebug(L"进入资源包数据库下载");
    if (FetchManifest(request.version + L"_packs.t", url)) return true;
    if (Stopping()) return false;
    Status(L"下载资源包版本信息失败，重试次数:" + Number(attempt));
    if (!Sleep(request.packRetryMs)) return false;
  }
}

void UpdateFlow::PackFlow(const UpdateRequest& request) {
  if (!FetchPackManifest(request)) return;
  Status(L"下载资源包版本信息完毕");
  LogDebug(L"下载packs.db完毕");

  const std::wstring root = host_.ResourceRoot();
  PackFilesMap files;
  engine_.ReadPackManifest(root + request.version + L"_packs.t", files);
  const bool firstPackMode = firstPackMode_.load();
  bool anyFirst = false;
  for (const PackPtr& pack : engine_.Packs()) {
    // Dropping a pack also drops its file list, so PackUnpacked never records files of a pack that
    // is no longer kept.
    if (!KeepPack(pack->first, firstPackMode, request)) {
      engine_.RemovePack(pack->finishname);
      files.erase(pack->finishname);
    } else if (pack->first) {
      anyFirst = true;
    }
  }
  {
    std::lock_guard<std::mutex> guard(packFilesLock_);
    // Lists are appended, not replaced. After a failed client start without Reset, the earlier
    // run's lists stay for packs still integrating.
    for (auto& [name, list] : files) {
      auto& kept = packFiles_[name];
      kept.insert(kept.end(), list.begin(), list.end());
    }
  }
  if (!anyFirst) {
    // Only an unpacked first pack starts the client: without one the
    // launcher would wait forever. Fetch the needed files instead.
    LogError(L"资源包信息中没有首包,改为下载必要资源");
    for (const PackPtr& pack : engine_.Packs()) engine_.RemovePack(pack->finishname);
    firstPackMode_ = false;
    host_.SetFirstPackMode(false);
    host_.SetStage(kStageDownload);
    if (!CompareVersions()) return;
    UpdateRequest normal = request;
    normal.closePackDownload = true;
    QueueNeededFiles(normal, kStageDownload);
    return;
  }

  host_.SetStage(kStageFirstPack);
  for (const PackPtr& pack : engine_.Packs()) {
    // Only first packs that have not started begin here. CheckPacks starts the others one at a
    // time as packs finish downloading.
    if (pack->first && pack->state.load() == 0) StartPack(pack);
  }
}

void UpdateFlow::StartPack(const PackPtr& pack) {
  // Sets state 1, which CheckPacks treats as "pieces downloading" and scans for completion.
  pack->state = 1;
  for (const TaskPtr& piece : pack->pieces) engine_.AddToDownload(piece, false);
}

// ---- Pack completion (main thread) -----------------------------------------------

void UpdateFlow::CheckPacks() {
  // Returns at once once the packs are done. States as the code uses them: 0 not started, 1 pieces
  // downloading, 4 integrating, 3 unpacked.
  if (engine_.PacksDone()) return;
  const std::vector<PackPtr> packs = engine_.Packs();  // by name
  size_t done = 0;
  std::vector<PackPtr> ready;
  for (const PackPtr& pack : packs) {
    const int state = pack->state.load();
    if (state == 3) {
      ++done;
    } else if (state == 1) {
      bool complete = true;
      for (const TaskPtr& piece : pack->pieces) {
        const int pieceState = piece->state.load();
        if (pieceState == kTaskDone) continue;
        complete = false;
        // A piece given back for another try by an integration thread can
        // lose its place when the all-done handling empties the list at
        // that moment: put it back.
        if (pieceState == kTaskWaiting && !engine_.FindDownload(piece->localPath)) {
          engine_.AddToDownload(piece, false);
        }
      }
      if (complete) ready.push_back(pack);
    }
  }
  for (const PackPtr& pack : ready) {
    // Moving to 4 before the thread starts keeps the next check from seeing state 1 and launching
    // a second integration of the same pack.
    pack->state = 4;
    LogDebug(L"资源包下载完毕:" + pack->finishname);
    if (pack->first) {
      host_.SendPoint(kPointPackPiecesDone);
      host_.SetStage(kStageJoinPack);
    }
    // Each pack that becomes ready starts at most one more pack, the first not-started one in the
    // engine's name order.
    for (const PackPtr& next : packs) {
      if (next->state.load() == 0) {
        StartPack(next);
        break;
      }
    }
    RunThread(L"integrate", [this, pack] { IntegratePack(pack); });
  }
  // The done > 0 test keeps an empty pack list from marking the packs done and starting the idle
  // queue.
  if (done > 0 && done == packs.size()) {
    engine_.SetPacksDone(true);
    engine_.ProcessWaitList();
    StartIdleDownload();
  }
}

// ---- Integration thread ------------------------------------------------------------

void UpdateFlow::IntegratePack(const PackPtr& pack) {
  if (!pack) {
    LogError(L"整合资源包失败,空指针!!!");
    return;
  }
  const std::wstring& name = pack->finishname;
  Status(L"开始整合资源包:" + name);
  if (pack->pieces.empty()) {
    LogError(L"资源包没有子文件信息,包名 : " + name);
    return;
  }
  const std::wstring root = host_.ResourceRoot();
  std::wstring failedPath;
  // Pieces are appended into one archive, and each piece is deleted through the engine as it is
  // consumed. The stop check can end the join between pieces.
  const JoinResult joined = JoinPackPieces(
      root, *pack, [this](const std::wstring& path) { return host_.DeleteResourceFile(path); },
      &failedPath, [this] { return Stopping(); });
  if (joined == JoinResult::kStopped) {
    // The pieces not yet appended are kept; the next run fetches what the
    // join consumed.
    LogDebug(L"整合资源包被中止,包名 : " + name);
    return;
  }
  if (joined != JoinResult::kOk) {
    LogError(L"整合资源包失败,包名 : " + name + L",文件:" + failedPath);
    RefetchPack(pack);
    return;
  }

  auto task = std::make_shared<DownloadTask>();
  // The archive sits at the pack's own name under the root. Unpack extracts it into the folder of
  // that path and then deletes it.
  task->localPath = name;
  task->SetPackName(name);
  task->unzipType = kUnzipPack;
  task->recordInstalled = false;
  // Runs only on a successful Unpack, on this integration thread.
  task->SetDoneHook([this](DownloadTask& unpacked) { PackUnpacked(unpacked); });
  if (pack->first) {
    host_.SetStage(kStageUnpackPack);
    task->SetProgressHook(
        [this](int items, int started) { host_.ShowUnpackProgress(items, started); });
  }
  LogDebug(L"解压资源包 : " + name);
  Status(L"解压资源包");
  bool unpacked = host_.Unpack(task);
  // UnpackOnceThereIsRoom returns false at once unless the failure was disk-full, so other
  // failures go straight to RefetchPack.
  if (!unpacked) unpacked = UnpackOnceThereIsRoom(task);
  LogDebug(L"解压资源包完毕");
  // A stop during the disk-full wait also yields false; that case is left alone rather than
  // refetched.
  if (!unpacked && !Stopping()) {
    // The archive is damaged (or the archive library is missing): the
    // pieces are gone, so the only way on is to fetch them again.
    LogError(L"解压资源包失败,包名 : " + name);
    RefetchPack(pack);
  }
}

// A pack that did not fit is whole on the disk: fetching it again would
// only take more room. It is extracted again as soon as the free space has
// grown by a megabyte (the player made room; smaller changes are other
// programs' files coming and going), and in any case after a wait that
// doubles each time, until it fits or the flow stops.
bool UpdateFlow::UnpackOnceThereIsRoom(const TaskPtr& task) {
  // One megabyte of new free space counts as room made by the player.
  constexpr int64_t kRoomMade = 1 << 20;
  const std::wstring root = host_.ResourceRoot();
  int retryMs = 0;
  {
    std::lock_guard<std::mutex> guard(requestLock_);
    retryMs = std::max(request_.packRetryMs, 1);
  }
  int64_t freeAtFailure = AvailableDiskBytes(root);
  // With packRetryMs 3000, patience starts at 24,000 ms, which is eight sleeps. After each failed
  // retry it doubles to 48,000 and then 96,000, up to a cap of 384,000 ms.
  int64_t patienceMs = int64_t{retryMs} * 8;
  int64_t waitedMs = 0;
  while (IsDiskFullError(task->lastSystemError.load())) {
    if (!Sleep(retryMs)) return false;
    waitedMs += retryMs;
    const int64_t available = AvailableDiskBytes(root);
    // A negative reading (free space unknown) never counts as room made, so only the patience
    // timer triggers a retry.
    const bool roomMade =
        available >= 0 && freeAtFailure >= 0 && available - freeAtFailure >= kRoomMade;
    if (!roomMade && waitedMs < patienceMs) continue;
    LogDebug(L"重新解压资源包 : " + task->localPath + L",磁盘可用" + Number(available) + L"字节");
    // Cleared before retrying, so the loop continues only if this attempt itself hits a full disk
    // again.
    task->lastSystemError = 0;
    if (host_.Unpack(task)) return true;
    freeAtFailure = AvailableDiskBytes(root);
    waitedMs = 0;
    patienceMs = std::min<int64_t>(patienceMs * 2, int64_t{retryMs} * 128);
  }
  return false;
}

void UpdateFlow::RefetchPack(const PackPtr& pack) {
  int attempts = 0;
  {
    std::lock_guard<std::mutex> guard(packFilesLock_);
    // The count is kept per pack name for the whole run and is not reset on success. The fourth
    // call for a name gives up.
    attempts = ++packRetries_[pack->finishname];
  }
  if (attempts > kPackRefetches || Stopping()) {
    LogError(L"资源包多次整合失败,放弃:" + pack->finishname);
    return;
  }
  LogError(L"重新下载资源包:" + pack->finishname);
  const std::wstring root = host_.ResourceRoot();
  for (const TaskPtr& piece : pack->pieces) {
    // Leftover pieces are deleted and their download state reset. Otherwise a partial file or an
    // old error count would carry over into the new fetch.
    host_.DeleteResourceFile(root + piece->localPath);
    piece->state = kTaskWaiting;
    piece->curSize = 0;
    piece->errorCount = 0;
    piece->errorWait = 0;
  }
  // Back to "pieces downloading": the completion check picks it up again.
  StartPack(pack);
}

void UpdateFlow::PackUnpacked(DownloadTask& task) {
  PackPtr pack;
  // A snapshot of the packs, also used below to check the other first packs.
  std::vector<PackPtr> packs = engine_.Packs();
  for (const PackPtr& candidate : packs) {
    if (candidate->finishname == task.PackName()) pack = candidate;
  }
  LogDebug(L"资源包解压完毕 : " + task.PackName());
  std::vector<TaskPtr> files;
  {
    std::lock_guard<std::mutex> guard(packFilesLock_);
    auto found = packFiles_.find(task.PackName());
    if (found != packFiles_.end()) files = found->second;
  }
  // The files are recorded as installed even if the pack has left the engine's list; only the
  // state changes below need the pack.
  for (const TaskPtr& file : files) engine_.RecordInstalled(file);
  if (!pack) return;
  pack->state = 3;
  if (!pack->first) return;
  // With several first packs the client starts once, when the last of
  // them is unpacked.
  for (const PackPtr& other : packs) {
    if (other->first && other->state.load() != 3) return;
  }
  // The exchange makes only one integration thread start the client when two first packs finish at
  // the same time.
  if (clientStarted_.exchange(true)) return;
  host_.SendPoint(kPointFirstPackUnpacked);
  LogDebug(L"首包完毕,启动客户端");
  host_.SetStage(kStageClientStart);
  host_.StartClient();
}

// ---- Idle queue --------------------------------------------------------------------

bool UpdateFlow::StartIdleDownload() {
  bool record = false;
  {
    // The setting is read under requestLock_ because StartUpdate may replace request_
    // concurrently.
    std::lock_guard<std::mutex> guard(requestLock_);
    record = request_.recordClientRequest;
  }
  // Holding idleLock_ through the check and the build ensures two callers cannot both build the
  // queue.
  std::lock_guard<std::mutex> guard(idleLock_);
  if (record || engine_.IdleStarted()) return false;
  BuildIdleQueue();
  engine_.SetIdleStarted(true);
  return true;
}

size_t UpdateFlow::BuildIdleQueue() {
  LogDebug(L"开始处理闲时下载列表");
  const std::wstring root = host_.ResourceRoot();
  const std::wstring sceneList = FindSceneList(root);
  if (!sceneList.empty()) {
    std::string text;
    // A scene list that is absent or unreadable is skipped, and the catalogue scan below still
    // runs.
    if (ReadFileBytes(sceneList, text)) {
      for (const std::wstring& path : ParseSceneList(text)) {
        // Scene paths missing from the catalogue, or already up to date, are ignored.
        TaskPtr entry = engine_.FindTotal(path);
        if (entry && engine_.NeedsUpdate(*entry)) engine_.QueueIdle(entry);
      }
    }
  }
  for (const TaskPtr& entry : engine_.TotalTasks()) {
    // Only entries still waiting are queued, which skips those already downloading or done.
    if (entry->state.load() != kTaskWaiting || !engine_.NeedsUpdate(*entry)) continue;
    engine_.QueueIdle(entry);
    LogDownload(L"添加到闲时列表,localPath=" + entry->localPath);
  }
  const size_t queued = engine_.IdleQueue().size();
  LogDebug(L"处理闲时下载列表完毕,共添加闲时下载文件:" + Number(static_cast<int64_t>(queued)) +
           L"个");
  return queued;
}

}  // namespace lumora
