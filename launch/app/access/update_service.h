// What the application asks of the update engine and flow. The launcher
// fills it with the real engine; until a flow is attached, a direct service
// starts the client from the files already installed.
//
// All calls come from the main thread unless noted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumora {

// The engine's progress as the loading screen shows it.
struct DownloadProgress {
  bool active = false;  // the has-download flag: required files are being fetched
  size_t tasks = 0;     // tasks in the download list
  int64_t total = 0;    // bytes of the current download
  int64_t received = 0;
  std::wstring speed;  // the speed meter's text
  int unzipTotal = 0;  // items of the first pack being unpacked
  int unzipDone = 0;
};

// One task as the debug window lists it, copied out of the engine.
struct EngineTaskRow {
  int state = 0;
  std::wstring stateText;  // "等待中", "下载中", ...
  int errorWait = 0;
  int errorCount = 0;
  int64_t curSize = 0;
  int64_t fullSize = 0;
  std::wstring serverUrl;
  std::wstring localPath;
};

// The engine's lists that the debug window can show.
enum class EngineList { kDownload, kUnzip, kWait };

struct EngineDebugState {
  double power = 0;   // the download power
  bool idle = false;  // downloading in idle time
  std::vector<EngineTaskRow> rows;
};

class UpdateService {
 public:
  virtual ~UpdateService() = default;

  // The download engine's tick (timer 1).
  virtual void Tick() {}
  // The update flow (any thread): version check, downloads, client start.
  virtual void StartUpdate(bool client_launch_failed) = 0;
  // Drops every task and queue (before a new login, on return to the start).
  virtual void Reset() {}
  // Writes the installed-version list (timer 8, shutdown, client start).
  virtual void WriteInstalled() {}
  virtual bool UnzipListEmpty() { return true; }
  // True while files the client needs first are still being fetched.
  virtual bool HasPendingRequired() { return false; }
  // Idle-time download once the client runs (launch thread).
  virtual void StartIdleDownload() {}
  virtual void RequestFile(const std::wstring& path, bool notify) {}
  virtual void ReportFileError(const std::wstring& path, bool notify) {}
  // Without restart: the engine's pending work is cleared under its lock.
  virtual void ClearPendingWork() {}
  // The installed list is gone: forget the current file map.
  virtual void ForgetCurrentFiles() {}
  // The UI package: one download of `url` into the data directory as
  // `localName`, `size` bytes, decoded into the launcher's folder; the
  // engine's completion of the UI update stage follows.
  virtual void FetchUiPackage(const std::wstring& url, const std::wstring& localName,
                              int64_t size) {}
  // The launcher's own upgrade: a fresh download of the updater program
  // (`url`, `size` bytes) into the data directory as "updater.exe", not
  // recorded as installed. `verify` (may be empty) checks the complete file
  // on the transfer thread before it takes its name; false is a failed
  // attempt. The download-activity flag is set; when the list is done in
  // stage 8 the engine hands over to the updater.
  virtual void FetchUpdater(const std::wstring& url, int64_t size,
                            std::function<bool(const std::wstring& path)> verify) {}
  // The updater download's error count; -1 when there is none.
  virtual int UpdaterErrors() { return -1; }
  // The updater download is given up: the engine is reset and forgets it.
  virtual void AbandonUpdater() {}
  // A transfer ended: start waiting tasks now (posted by the engine).
  virtual void RunStartStep() {}
  // For the loading screen (main thread, every paint).
  virtual DownloadProgress Progress() { return {}; }
  // A copy of one list and the pacing state, taken under the engine's locks
  // and released before returning (any thread: the debug window's refresh).
  virtual EngineDebugState DebugState(EngineList list) { return {}; }
  // Shutdown: stop workers.
  virtual void Stop() {}
};

}  // namespace lumora
