// First-run update benchmark: a 2,000-file game published with the
// publisher, served by nginx on loopback, fetched into an empty resource
// root by the real engine, unzip thread and update flow, from the login
// (StartUpdate) to "client can start" (EngineHost::StartClient).
//
// The main thread is played as the launcher plays it: Update on a 50 ms
// timer, the start step as soon as a transfer ends.
//
// Modes:
//   normal     every file is needed first and fetched as its own object
//              (max_update_size raised so the first-pack mode stays off);
//   first-pack the same update is larger than max_update_size 17, so the
//              flow fetches the first pack's pieces, joins and unpacks them.
//
//   update_bench [--repeat N] [--files N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_game.h"
#include "download_manager.h"
#include "engine_host.h"
#include "file_io.h"
#include "launch_stage.h"
#include "publisher.h"
#include "test_servers.h"
#include "test_support.h"
#include "text.h"
#include "unpack.h"
#include "unzip_worker.h"
#include "update_flow.h"

namespace lumora {
namespace {

using Clock = std::chrono::steady_clock;

// Plays both the launcher's engine host and the unpack environment. Engine callbacks set flags
// under `lock_` and wake `RunMainThread`. Unpacking runs either on `UnzipWorker` or on the private
// `BareUnzip` thread, chosen once at construction.
class BenchHost : public EngineHost, public UnpackEnvironment {
 public:
  // `pacedUnzip`: the launcher's unzip thread (UnzipWorker, which rests
  // 10 ms after every task); otherwise a bare thread that unpacks queued
  // tasks back to back, to show what that rest costs.
  BenchHost(std::wstring root, bool pacedUnzip) : root_(std::move(root)), unzip_(*this) {
    // The bare thread is started in the body rather than the initializer list, so every member its
    // loop touches (`bareLock_`, `bareWake_`, `bareList_`, `bareStop_`) is already constructed.
    paced_ = pacedUnzip;
    if (paced_) {
      unzip_.Start();
    } else {
      bare_ = std::thread([this] { BareUnzip(); });
    }
  }
  ~BenchHost() override {
    unzip_.Stop();
    if (bare_.joinable()) {
      {
        // `bareStop_` is set under the lock so the waiting predicate cannot miss it between its
        // check and its sleep. The thread then returns even if tasks are still listed.
        std::lock_guard<std::mutex> guard(bareLock_);
        bareStop_ = true;
      }
      bareWake_.notify_all();
      bare_.join();
    }
  }

  std::wstring cdnUrl;
  UpdateFlow* flow = nullptr;

  int Stage() override { return stage_.load(); }
  void SetStage(int stage) override {
    // `stage_` is atomic, so `Stage` reads it without the lock. The timestamped history is kept
    // under `lock_` for `Timeline`.
    stage_ = stage;
    std::lock_guard<std::mutex> guard(lock_);
    stages_.push_back({stage, Clock::now()});
  }
  std::wstring ResourceRoot() override { return root_; }
  std::wstring CdnUrl() override { return cdnUrl; }
  bool DeleteResourceFile(const std::wstring& path) override {
    return EngineHost::DeleteResourceFile(path);
  }
  void QueueUnzip(const TaskPtr& task) override {
    if (paced_) {
      unzip_.Queue(task);
      return;
    }
    // In bare mode a task stays on `bareList_` until its unpack finishes. A re-queue by pointer is
    // therefore dropped both while it waits and while it is being unpacked. The search is linear
    // over the list.
    std::lock_guard<std::mutex> guard(bareLock_);
    if (std::find(bareList_.begin(), bareList_.end(), task) != bareList_.end()) return;
    bareList_.push_back(task);
    bareWake_.notify_all();
  }
  void CheckPacks() override {
    if (flow) flow->CheckPacks();
  }
  bool Unpack(const TaskPtr& task) override { return lumora::Unpack(*task, *this); }
  // Sticky: once any call passes true, later calls with false leave it on. `RunOnce` reads it
  // after the run to check the mode the flow chose.
  void SetFirstPackMode(bool on) override { firstPackMode = firstPackMode || on; }
  void StartClient() override {
    std::lock_guard<std::mutex> guard(lock_);
    clientStarted_ = true;
    wake_.notify_all();
  }
  void ReturnToStartScreen() override {
    std::lock_guard<std::mutex> guard(lock_);
    failed_ = true;
    wake_.notify_all();
  }
  void RequestStartStep() override {
    std::lock_guard<std::mutex> guard(lock_);
    startStep_ = true;
    wake_.notify_all();
  }

  // The main thread until the client may start; false on a failure or
  // after `timeout`.
  bool RunMainThread(DownloadManager& engine, std::chrono::seconds timeout) {
    // Ticks are scheduled from the previous tick, not from now. If an `Update` takes 120 ms, the
    // next tick is already past, so the wait returns at once and `Update` runs again until the
    // schedule catches up.
    const auto deadline = Clock::now() + timeout;
    auto tick = Clock::now() + std::chrono::milliseconds(50);
    std::unique_lock<std::mutex> guard(lock_);
    while (!clientStarted_ && !failed_ && Clock::now() < deadline) {
      // Wakes at the tick time or early when a start step is requested or the run has ended.
      wake_.wait_until(guard, tick, [this] { return startStep_ || clientStarted_ || failed_; });
      const bool step = startStep_;
      startStep_ = false;
      // The lock is released before calling into the engine. Its callbacks (`SetStage`,
      // `StartClient`, `RequestStartStep`) take `lock_`, and `std::mutex` is not recursive.
      guard.unlock();
      if (step) engine.RunStartStep();
      if (Clock::now() >= tick) {
        if (std::getenv("UPDATE_BENCH_TRACE")) {
          int counts[8] = {};
          // The state is masked with 7 to index the eight counters. The trace line prints seven of
          // them, leaving out state 6.
          for (const TaskPtr& task : engine.DownloadTasks()) ++counts[task->state.load() & 7];
          std::fprintf(stderr, "tick: states 0:%d 1:%d 2:%d 3:%d 4:%d 5:%d 7:%d power %.2f\n",
                       counts[0], counts[1], counts[2], counts[3], counts[4], counts[5], counts[7],
                       engine.Power());
        }
        engine.Update();
        tick += std::chrono::milliseconds(50);
      }
      guard.lock();
    }
    // Read under the lock. It is false when `ReturnToStartScreen` ran or the deadline passed
    // first.
    return clientStarted_;
  }

  bool firstPackMode = false;

  // "stage@seconds" for every stage change since `start`.
  std::string Timeline(Clock::time_point start) {
    std::lock_guard<std::mutex> guard(lock_);
    std::string text;
    for (const auto& [stage, at] : stages_) {
      // `snprintf` truncates any item longer than 47 characters instead of overflowing.
      char item[48];
      std::snprintf(item, sizeof item, "%s%d@%.2f", text.empty() ? "" : " ", stage,
                    std::chrono::duration<double>(at - start).count());
      text += item;
    }
    return text;
  }

 private:
  void BareUnzip() {
    std::unique_lock<std::mutex> guard(bareLock_);
    for (;;) {
      bareWake_.wait(guard, [this] { return bareStop_ || !bareList_.empty(); });
      if (bareStop_) return;
      // The `shared_ptr` is copied so the task stays alive after the lock is released for the
      // unpack.
      TaskPtr task = bareList_.front();
      guard.unlock();
      lumora::Unpack(*task, *this);
      guard.lock();
      // The task is popped only after unpacking, which is what lets `QueueUnzip` see it as still
      // queued.
      bareList_.pop_front();
    }
  }

  std::vector<std::pair<int, Clock::time_point>> stages_;
  bool paced_ = true;
  std::thread bare_;
  std::mutex bareLock_;
  std::condition_variable bareWake_;
  std::deque<TaskPtr> bareList_;
  bool bareStop_ = false;
  std::wstring root_;
  std::atomic<int> stage_{0};
  UnzipWorker unzip_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool startStep_ = false;
  bool clientStarted_ = false;
  bool failed_ = false;
};

// One login-to-client-start run. `missing` counts files absent or differing from the game's bytes.
struct RunResult {
  std::string timeline;
  bool ok = false;
  double seconds = 0;
  bool firstPackMode = false;
  int64_t missing = 0;
};

// Each run gets a new empty temp resource root and new host, engine and flow, so no run reuses
// another's files. Locals are destroyed in reverse order: flow, engine, host (stopping unzip),
// then the directory.
RunResult RunOnce(const std::wstring& cdnUrl, const std::vector<GameFile>& game,
                  int64_t maxUpdateSizeMb, bool pacedUnzip) {
  test::TempDir root;
  RunResult result;
  BenchHost host(root.Path(), pacedUnzip);
  host.cdnUrl = cdnUrl;
  DownloadManager engine(host, EngineSettings());
  UpdateFlow flow(engine, host);
  // Without this pointer, `CheckPacks` from the engine does nothing.
  host.flow = &flow;
  UpdateRequest request;
  request.version = L"500";
  request.maxUpdateSizeMb = maxUpdateSizeMb;

  const auto start = Clock::now();
  flow.StartUpdate(request);
  result.ok = host.RunMainThread(engine, std::chrono::seconds(300));
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  result.firstPackMode = host.firstPackMode;
  result.timeline = host.Timeline(start);
  // The flow is stopped and transfers are drained before the files are compared, so no download is
  // still writing.
  flow.Stop();
  engine.WaitForTransfers();
  // Every file must be in place with its contents (the archive keeps the
  // names' case, downloads use the canonical lower-case name).
  for (const GameFile& file : game) {
    std::string bytes;
    // A file that cannot be read and one with wrong contents are both counted as missing.
    if (!ReadFileBytes(root.Path() + file.path, bytes) || bytes != file.bytes) ++result.missing;
  }
  return result;
}

}  // namespace
}  // namespace lumora

int main(int argc, char** argv) {
  using namespace lumora;
  int repeat = 3;
  int files = 2000;
  // Arguments are read in pairs. An unknown flag is skipped together with the word after it, and a
  // trailing lone flag is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--files") == 0) files = std::atoi(argv[i + 1]);
  }
  test::NginxServer nginx;
  if (!nginx.Running()) {
    std::fprintf(stderr, "nginx: %s\n", nginx.Error().c_str());
    return 1;
  }
  const std::vector<GameFile> game = MakeGame(files);
  test::TempDir gameDir;
  test::TempDir inputs;
  int64_t bytes = 0;
  for (const GameFile& file : game) {
    CreateDirectories(DirectoryPart(gameDir.Path() + file.path));
    test::WriteAll(gameDir.Path() + file.path, file.bytes);
    bytes += static_cast<int64_t>(file.bytes.size());
  }
  test::WriteAll(inputs.Path() + L"packs.txt", "base first **\n");
  test::WriteAll(inputs.Path() + L"needfirst.txt", "**\n");
  publish::PublishOptions options;
  options.version = "500";
  options.gameDir = ToUtf8(gameDir.Path());
  // Publishing straight into the server's root makes the objects reachable at `nginx.Url()`.
  options.outDir = ToUtf8(nginx.Root());
  options.packsFile = ToUtf8(inputs.Path() + L"packs.txt");
  options.needFirstFile = ToUtf8(inputs.Path() + L"needfirst.txt");
  options.fixedTime = 1700000000;
  publish::PublishSummary summary;
  std::string error;
  const auto publishStart = Clock::now();
  if (publish::Publish(options, nullptr, &summary, &error) != publish::PublishResult::kOk) {
    std::fprintf(stderr, "publish failed: %s\n", error.c_str());
    return 1;
  }
  // Sizes here are divided by 1048576, i.e. MiB.
  std::printf(
      "game: %d files, %.1f MB; objects %.1f MB (%d LZARI); first pack %.1f MB in %d pieces;"
      " published in %.2f s\n",
      summary.files, bytes / 1048576.0, summary.objectBytes / 1048576.0, summary.lzariFiles,
      summary.firstPackBytes / 1048576.0, summary.pieces,
      std::chrono::duration<double>(Clock::now() - publishStart).count());

  // A limit of 100000 MB keeps first-pack mode off, while 17 MB is below the published update, so
  // the flow takes the first pack. The third mode differs from the first only in the unzip thread.
  struct Mode {
    const char* name;
    int64_t maxUpdateSizeMb;
    bool expectFirstPack;
    bool pacedUnzip;
  } modes[] = {{"normal", 100000, false, true},
               {"first-pack", 17, true, true},
               {"normal, unzip thread without its 10 ms rest", 100000, false, false}};
  int status = 0;
  for (const Mode& mode : modes) {
    double best = 0;
    std::string times, timeline;
    for (int run = 0; run < repeat; ++run) {
      const RunResult result = RunOnce(nginx.Url(), game, mode.maxUpdateSizeMb, mode.pacedUnzip);
      // A run that completes but lands in the wrong first-pack mode is also counted as a failure.
      if (!result.ok || result.missing != 0 || result.firstPackMode != mode.expectFirstPack) {
        std::fprintf(stderr,
                     "%s: run %d failed (client start %d, %lld files missing, first-pack %d)\n",
                     mode.name, run + 1, result.ok, static_cast<long long>(result.missing),
                     result.firstPackMode);
        status = 1;
        // Failed runs are left out of the best time and the run list. If every run fails, best
        // prints as 0.00 with an empty timeline.
        continue;
      }
      // A `best` of 0 marks "no successful run yet".
      if (best == 0 || result.seconds < best) {
        best = result.seconds;
        timeline = result.timeline;
      }
      char text[32];
      std::snprintf(text, sizeof text, "%s%.2f", times.empty() ? "" : " ", result.seconds);
      times += text;
    }
    std::printf("%s: login to client start: best %.2f s (runs: %s)\n", mode.name, best,
                times.c_str());
    std::printf("  stages of the best run (stage@seconds): %s\n", timeline.c_str());
  }
  // 1 if any run of any mode failed, so the benchmark doubles as a check.
  return status;
}
