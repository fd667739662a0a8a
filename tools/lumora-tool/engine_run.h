// The launcher's download engine driven headless, for the subcommands that
// fetch files (download, verify --heal). The run loop plays the launcher's
// main thread: an Update every timer tick, and the start step at once
// whenever a transfer ends (the launcher posts a window message for that);
// the unzip worker decodes what the engine queues, as in the launcher.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "download_manager.h"
#include "engine_host.h"
#include "progress_line.h"
#include "unpack.h"
#include "unzip_worker.h"

namespace lumora::tool {

class ToolEngineHost : public EngineHost, public UnpackEnvironment {
 public:
  // `root`, `base` and `fallback` end with a separator (fallback may be
  // empty). `tickMs` is the period of the download timer.
  ToolEngineHost(std::wstring root, std::wstring base, std::wstring fallback, int tickMs);
  ~ToolEngineHost() override;

  // Ties the host to the engine it serves and starts the unzip thread.
  void Attach(DownloadManager& engine);
  // Stops the unzip thread; call before the engine goes away.
  void Detach();

  // ---- EngineHost ----
  int Stage() override;
  std::wstring ResourceRoot() override { return root_; }
  std::wstring CdnUrl() override { return base_; }
  std::wstring ResourceUrl() override { return fallback_; }
  int DownloadTimerPeriodMs() override { return tickMs_; }
  void RequestStartStep() override;
  void QueueUnzip(const TaskPtr& task) override { unzip_.Queue(task); }
  bool DeleteResourceFile(const std::wstring& path) override {
    return EngineHost::DeleteResourceFile(path);
  }

  // ---- UnpackEnvironment ----
  void Unpacked(const TaskPtr& task) override;
  void ReportDiskFull(const std::wstring& localPath, int64_t needed, int64_t available) override;
  void ReportStored(const std::wstring& localPath) override;

  // Transfers ended so far: every listed file needs at least one, so there
  // is no point in looking for the end of a run before that many.
  int64_t TransfersEnded();
  // Sleeps until `deadline` or a start request; true when one came.
  bool Wait(std::chrono::steady_clock::time_point deadline);

 private:
  std::wstring root_, base_, fallback_;
  int tickMs_;
  DownloadManager* engine_ = nullptr;
  UnzipWorker unzip_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool startRequested_ = false;
  int64_t transfersEnded_ = 0;
};

struct EngineRunOptions {
  int tickMs = 50;
  // Only timer ticks start transfers (no start step): for comparisons.
  bool tickOnly = false;
  // A failed file is given up for good after this many server switches.
  int giveUp = 1;
  bool progress = false;  // a progress line (on a terminal)
};

struct EngineRunResult {
  int done = 0;
  int failed = 0;
  int64_t received = 0;  // bytes, all tasks
  double seconds = 0;
};

// Runs the engine until every task in `tasks` is installed or given up on.
// A file given up on is printed at once ("failed: PATH: REASON").
EngineRunResult RunEngineUntilDone(DownloadManager& engine, ToolEngineHost& host,
                                   const std::vector<TaskPtr>& tasks,
                                   const EngineRunOptions& options);

}  // namespace lumora::tool
