// Binds the portable download engine, the update flow and the unpacking
// threads to the launcher: EngineHost answers from LauncherApp, and
// UpdateService is what the window, the timers and the client commands call.
#include "engine_service_win.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "client_channel.h"
#include "client_process_win.h"
#include "config_store.h"
#include "data_dir.h"
#include "download_manager.h"
#include "engine_host.h"
#include "engine_lock.h"
#include "file_io.h"
#include "frame_modes_win.h"
#include "launch_stage.h"
#include "launcher_app_win.h"
#include "launcher_flow_win.h"
#include "leftover_sweep.h"
#include "log.h"
#include "profile_file.h"
#include "resource_deleter.h"
#include "self_update_win.h"
#include "statistics_access_win.h"
#include "canonical_path.h"
#include "ui_package.h"
#include "ui_resources_win.h"
#include "ui_update_progress.h"
#include "unpack.h"
#include "unzip_worker.h"
#include "update_flow.h"

namespace lumora {
namespace {

// The engine's view of the application. Called from the main thread, the
// flow threads, the transfer threads and the unzip thread: everything here
// either reads single words of LauncherApp or posts to the main thread.
class LauncherEngineHost : public EngineHost, public UnpackEnvironment {
 public:
  LauncherEngineHost() : unzip_(*this, PluginWatchForWebMode()) {}

  void SetFlow(UpdateFlow* flow) { flow_ = flow; }
  void SetEngine(DownloadManager* engine) { engine_ = engine; }
  UnzipWorker& Unzip() { return unzip_; }
  ResourceDeleter& Deleter() { return deleter_; }

  // ---- EngineHost ----
  int Stage() override { return App().stage; }
  void SetStage(int stage) override { lumora::SetStage(stage); }
  std::wstring ResourceRoot() override { return GetDataDir(); }
  std::wstring CdnUrl() override { return App().params.cdnurl; }
  std::wstring ResourceUrl() override { return App().params.resourceurl; }
  bool DownloadActive() override { return download_active_; }
  void SetDownloadActive(bool active) override { download_active_ = active; }
  int DownloadTimerPeriodMs() override { return App().engine_timer_ms; }

  // ---- Progress for the loading screen ----
  void SetFirstPackMode(bool on) override { first_pack_mode_ = on; }
  void ShowFirstPackProgress(double ratio) override { first_pack_ratio_ = ratio; }
  void ShowUnpackProgress(int itemCount, int itemsStarted) override {
    unzip_total_ = itemCount;
    unzip_done_ = itemsStarted;
  }
  bool FirstPackMode() const { return first_pack_mode_; }
  double FirstPackRatio() const { return first_pack_ratio_; }
  int UnzipTotal() const { return unzip_total_; }
  int UnzipDone() const { return unzip_done_; }

  void SendToClient(const std::wstring& text) override { TheClientChannel().SendToClient(text); }
  // Statistics read the application's fields, which belong to the main
  // thread: engine threads hand their points over to it.
  void SendPoint(int point) override {
    PostToMain([point] { SendStatisticsPoint(point); });
  }
  void RecordClientRequest(const std::wstring& path, int64_t size) override {
    PostToMain([path, size] { RecordStatisticsRequest(path, size); });
  }
  void ReportRequestUrl(const DownloadTask& task) override {
    PostToMain([path = task.localPath] { ReportStatisticsSaveInfo(path); });
  }
  void ShowStatus(const std::wstring& text) override { ShowStatusMessage(text); }
  void QueueUnzip(const TaskPtr& task) override { unzip_.Queue(task); }
  void CheckPacks() override {
    if (flow_) flow_->CheckPacks();
  }
  void StartClient() override {
    PostToMain([] {
      EnterStretchMode();
      lumora::StartClient();
    });
  }
  void ReturnToStartScreen() override {
    PostToMain([] { ReturnUI(false); });
  }
  void RequestStartStep() override {
    PostToMain([] {
      if (App().update) App().update->RunStartStep();
    });
  }
  bool Unpack(const TaskPtr& task) override { return lumora::Unpack(*task, *this); }
  void StartUpdater() override {
    // Called inside the engine's tick: the hand-over may start a process
    // and close the window, which belongs after it.
    PostToMain([] { HandOverToUpdater(); });
  }
  void FinishUiUpdate() override {
    // Called inside the engine's tick: the UI comes up after it.
    PostToMain([] { lumora::FinishUiUpdate(); });
  }
  void PumpThreadMessage() override {
    MSG message;
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }

  // ---- EngineHost and UnpackEnvironment ----
  bool DeleteResourceFile(const std::wstring& path) override {
    return deleter_.DeleteResourceFile(path);
  }

  // ---- UnpackEnvironment ----
  // The UI package goes into the launcher's own folder; files the launcher
  // holds open are renamed aside by the engine's deletion. The package is
  // not needed once decoded.
  bool DecodeUiPackage(const std::wstring& path) override {
    UiDecodeOptions options;
    options.deleteFile = [this](const std::wstring& file) {
      return deleter_.DeleteResourceFile(file);
    };
    if (!DecodeBinaryFile(path, LauncherDirectory(), options)) return false;
    RemoveFile(path);
    return true;
  }
  void Unpacked(const TaskPtr& task) override {
    if (engine_) engine_->NoteUnpacked(task);
  }
  // A decode that found the disk full says so the way a transfer does.
  void ReportDiskFull(const std::wstring& localPath, int64_t needed, int64_t available) override {
    if (engine_) engine_->ReportDiskShortage(localPath, needed, available);
  }
  void ReportStored(const std::wstring& localPath) override {
    if (engine_) engine_->EndDiskShortage(localPath);
  }

 private:
  static UnzipWorker::PluginWatch PluginWatchForWebMode() {
    UnzipWorker::PluginWatch watch;
    watch.pluginGone = [] {
      const LauncherApp& app = App();
      if (app.params.webMode != 1) return false;
      return IsWindow(reinterpret_cast<HWND>(static_cast<intptr_t>(app.params.pluginWindow))) ==
             FALSE;
    };
    // The window's close runs the shutdown sequence on the main thread.
    watch.quit = [] { PostMessageW(App().main_window, WM_CLOSE, 0, 0); };
    return watch;
  }

  UpdateFlow* flow_ = nullptr;
  DownloadManager* engine_ = nullptr;
  std::atomic<bool> download_active_{false};
  std::atomic<bool> first_pack_mode_{false};
  std::atomic<double> first_pack_ratio_{0};
  std::atomic<int> unzip_total_{0};
  std::atomic<int> unzip_done_{0};
  UnzipWorker unzip_;
  ResourceDeleter deleter_;
};

class EngineUpdateService : public UpdateService {
 public:
  EngineUpdateService() : engine_(host_, ReadEngineSettings(Config())), flow_(engine_, host_) {
    host_.SetFlow(&flow_);
    host_.SetEngine(&engine_);
    host_.Unzip().Start();
    host_.Deleter().Start();
    engine_.StartSpeedMeter();
    // Files an earlier run renamed aside and could not delete (its deleter
    // stopped with names queued, or it crashed) go now, off the main thread.
    sweep_ =
        std::thread([this, root = GetDataDir()] { SweepOccupiedLeftovers(root, &sweepStop_); });
  }

  ~EngineUpdateService() override { Stop(); }

  void Tick() override {
    engine_.Update();
    ReportDownloadProgress();
    if (const TaskPtr task = ui_task_) {
      SetUiPackageBytesDownloaded(task->curSize.load());
      if (task->state.load() == kTaskDone) ui_task_ = nullptr;
    }
  }
  void RunStartStep() override { engine_.RunStartStep(); }

  // The 801-804 thresholds follow the bar the loading screen shows while the
  // game's resources come in; the UI package and the launcher's own update
  // are no progress of the player's.
  void ReportDownloadProgress() {
    const int stage = App().stage;
    if (stage != kStageDownload && stage != kStageFirstPack) return;
    const DownloadProgress progress = Progress();
    if (!progress.active || progress.total <= 0) return;
    ReportStatisticsProgress(static_cast<double>(progress.received) /
                             static_cast<double>(progress.total));
  }

  void StartUpdate(bool client_launch_failed) override {
    const LauncherApp& app = App();
    UpdateRequest request;
    ReadUpdateSettings(Config(), request);
    request.clientLaunchFailed = client_launch_failed;
    request.version = app.params.version;
    // The quick path trusts the installed list; without one there is
    // nothing to trust, whatever version was remembered.
    if (FileSize(GetDataDir() + L"oldver.t") > 0) {
      request.recentVersion = ReadRecentVersion(GetDataDir());
    }
    request.isNewAccount = app.params.isNewAccount;
    request.firstStart = app.first_start;
    request.firstRun = app.first_run;
    request.webMode = app.params.webMode == 1;
    flow_.StartUpdate(request);
  }

  void Reset() override {
    // No thread of the old run may feed the new lists.
    flow_.Stop();
    engine_.Reset();
  }
  void WriteInstalled() override { engine_.WriteInstalled(); }
  bool UnzipListEmpty() override { return host_.Unzip().Empty(); }
  bool HasPendingRequired() override { return engine_.DownloadCount() > 0; }
  void StartIdleDownload() override { flow_.StartIdleDownload(); }
  void RequestFile(const std::wstring& path, bool notify) override {
    engine_.RequestFile(path, notify, false);
  }
  void ReportFileError(const std::wstring& path, bool notify) override {
    engine_.ReportFileError(path, notify);
  }
  void ClearPendingWork() override { engine_.ClearDownloadList(); }
  DownloadProgress Progress() override {
    DownloadProgress progress;
    // The first packs (a new installation, or an update too large for single
    // files) are the largest download of all: the bar shows them too, not
    // only the files of a normal update. The engine measures them itself in
    // this stage.
    const bool first_pack = App().stage == kStageFirstPack;
    progress.active = host_.DownloadActive() || first_pack;
    progress.tasks = engine_.DownloadCount();
    progress.total = engine_.Total();
    if (first_pack) {
      progress.received = static_cast<int64_t>(host_.FirstPackRatio() * progress.total);
    } else if (progress.tasks > 0) {
      for (const TaskPtr& task : engine_.DownloadTasks()) progress.received += task->curSize.load();
    }
    progress.speed = engine_.SpeedText();
    progress.unzipTotal = host_.UnzipTotal();
    progress.unzipDone = host_.UnzipDone();
    return progress;
  }
  void ForgetCurrentFiles() override { engine_.ForgetInstalled(); }
  void FetchUiPackage(const std::wstring& url, const std::wstring& localName,
                      int64_t size) override {
    auto task = std::make_shared<DownloadTask>();
    task->serverUrl = url;
    task->localPath = CanonicalPath(localName);
    task->fullSize = size;
    task->unzipType = kUnzipUiPackage;
    // The package is no game resource: the installed table never lists it.
    task->recordInstalled = false;
    ui_task_ = task;
    engine_.SetTotal(size);
    engine_.AddToDownload(task, false);
  }

  void FetchUpdater(const std::wstring& url, int64_t size,
                    std::function<bool(const std::wstring& path)> verify) override {
    auto task = std::make_shared<DownloadTask>();
    task->serverUrl = url;
    task->localPath = CanonicalPath(L"updater.exe");
    task->fullSize = size;
    task->unzipType = kUnzipNone;
    task->recordInstalled = false;
    task->SetVerifyDownload(std::move(verify));
    updater_task_ = task;
    host_.SetDownloadActive(true);
    engine_.SetTotal(size);
    engine_.AddToDownload(task, false);
  }
  int UpdaterErrors() override {
    const TaskPtr task = updater_task_;
    return task ? task->errorCount.load() : -1;
  }
  void AbandonUpdater() override {
    updater_task_ = nullptr;
    host_.SetDownloadActive(false);
    Reset();
  }

  EngineDebugState DebugState(EngineList list) override {
    EngineDebugState state;
    state.power = engine_.Power();
    const std::vector<TaskPtr> downloads = engine_.DownloadTasks();
    // Idle time: the idle queue runs, and no foreground task holds it back.
    state.idle = engine_.IdleStarted();
    for (const TaskPtr& task : downloads) state.idle = state.idle && task->idle.load() != 0;
    std::vector<TaskPtr> tasks;
    if (list == EngineList::kDownload) tasks = downloads;
    if (list == EngineList::kUnzip) tasks = host_.Unzip().Pending();
    if (list == EngineList::kWait) tasks = engine_.WaitTasks();
    const std::wstring cdn = engine_.CdnUrl();
    // Server switching rewrites a task's address under the engine lock.
    EngineLockGuard lock(EngineLock());
    state.rows.reserve(tasks.size());
    for (const TaskPtr& task : tasks) {
      if (!task) continue;
      EngineTaskRow row;
      row.state = task->state.load();
      row.stateText = TaskStateText(row.state);
      row.errorWait = task->errorWait.load();
      row.errorCount = task->errorCount.load();
      row.curSize = task->curSize.load();
      row.fullSize = task->fullSize;
      row.serverUrl = TaskServerUrl(*task, cdn);
      row.localPath = task->localPath;
      state.rows.push_back(std::move(row));
    }
    return state;
  }

  void Stop() override {
    if (stopped_) return;
    stopped_ = true;
    flow_.Stop();
    engine_.StopSpeedMeter();
    engine_.Reset();
    engine_.WaitForTransfers();
    host_.Unzip().Stop();
    host_.Deleter().Stop();
    sweepStop_ = true;
    if (sweep_.joinable()) sweep_.join();
  }

 private:
  LauncherEngineHost host_;
  DownloadManager engine_;
  UpdateFlow flow_;
  bool stopped_ = false;
  TaskPtr ui_task_;       // the UI package while it downloads; main thread
  TaskPtr updater_task_;  // the launcher's updater download; main thread
  std::atomic<bool> sweepStop_{false};
  std::thread sweep_;
};

}  // namespace

std::unique_ptr<UpdateService> MakeEngineUpdateService() {
  return std::make_unique<EngineUpdateService>();
}

}  // namespace lumora
