// On-demand latency: how long the game client waits for a small file it
// asks for while the game runs, with the idle queue busy and with it empty.
//
// Two engines run side by side in one process, each with its own resource
// root and its own loopback client channel, ticked by one main thread as the
// launcher ticks its engine (timer period --tick-ms, 500 ms while the game
// runs):
//   busy  the idle queue holds large files; before each request every slot
//         runs an idle transfer at the idle speed limit;
//   empty the idle queue is empty.
// Each side has its own client thread asking for one file at a time, each a
// "cmd_downloadfile:<path>,sendback=true" command dispatched on the main
// thread as the launcher dispatches WM_COPYDATA. A request is timed until
// the file is in place and its final "downloadinfo" line (cursize ==
// fullsize) has arrived on the client's socket.
//
// nginx on loopback serves the files; per-connection limit_rate imitates a
// slow link (--small-rate for the small files, --big-rate for the large).
// nginx lets the first second's worth of a response through at once, so a
// small file is slowed only by a rate below its size.
//
// With --lzari 1 every small file is served LZARI-encoded and decoded by
// the launcher's unzip thread before it counts as in place.
//
//   ondemand_bench [--requests N] [--tick-ms MS] [--small-rate 4m] [--big-rate 1m]
//                  [--lzari 1]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client_channel.h"
#include "client_command.h"
#include "download_manager.h"
#include "engine_host.h"
#include "file_io.h"
#include "lzari_encoder.h"
#include "test_servers.h"
#include "test_support.h"
#include "text.h"
#include "unpack.h"
#include "unzip_worker.h"

namespace lumora {
namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The launcher's main thread: posted closures and the download timer.
class MainThread {
 public:
  explicit MainThread(int tickMs) : tickMs_(tickMs) {}
  ~MainThread() { Stop(); }

  void Post(std::function<void()> work) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      queue_.push_back(std::move(work));
    }
    wake_.notify_all();
  }
  void Start(std::vector<DownloadManager*> engines) {
    engines_ = std::move(engines);
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    auto tick = Clock::now() + std::chrono::milliseconds(tickMs_);
    std::unique_lock<std::mutex> guard(lock_);
    while (!stop_) {
      wake_.wait_until(guard, tick, [this] { return stop_ || !queue_.empty(); });
      std::deque<std::function<void()>> work;
      work.swap(queue_);
      guard.unlock();
      for (auto& item : work) item();
      if (Clock::now() >= tick) {
        for (DownloadManager* engine : engines_) engine->Update();
        tick += std::chrono::milliseconds(tickMs_);
      }
      guard.lock();
    }
  }

  const int tickMs_;
  std::vector<DownloadManager*> engines_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stop_ = false;
  std::thread thread_;
};

// The launcher around one engine: its channel to the client, its start
// steps and its client commands, all on the shared main thread.
class BenchHost : public EngineHost, public ClientCommandHost, public UnpackEnvironment {
 public:
  BenchHost(std::wstring root, MainThread& main, int tickMs)
      : root_(std::move(root)), main_(main), tickMs_(tickMs), unzip_(*this) {
    unzip_.Start();
  }
  ~BenchHost() override { unzip_.Stop(); }

  DownloadManager* engine = nullptr;
  ClientChannel channel;

  // EngineHost
  int Stage() override { return 5; }  // the client runs
  std::wstring ResourceRoot() override { return root_; }
  bool DeleteResourceFile(const std::wstring& path) override {
    return EngineHost::DeleteResourceFile(path);
  }
  // The launcher's unzip thread, with its rest between tasks.
  void QueueUnzip(const TaskPtr& task) override { unzip_.Queue(task); }
  bool Unpack(const TaskPtr& task) override { return lumora::Unpack(*task, *this); }
  void Unpacked(const TaskPtr& task) override { engine->NoteUnpacked(task); }
  int DownloadTimerPeriodMs() override { return tickMs_; }
  void SendToClient(const std::wstring& text) override { channel.SendToClient(text); }
  void RequestStartStep() override {
    main_.Post([this] { engine->RunStartStep(); });
  }

  // ClientCommandHost: only the file request matters here.
  void RequestFile(const std::wstring& path, bool notify) override {
    engine->RequestFile(path, notify, false);
  }
  void ReportFileError(const std::wstring& path, bool notify) override {
    engine->ReportFileError(path, notify);
  }
  bool IsClientActive() override { return true; }
  bool IsWebMode() override { return false; }
  bool IsFirstRun() override { return false; }
  bool IsNewAccount() override { return false; }
  bool ClientWindowExists() override { return true; }
  std::wstring ConfigValue(const std::wstring&) override { return {}; }
  int& ConnectionErrorCount() override { return errors_; }
  void NotifyPlugin(const std::wstring&) override {}
  void SendStatisticsPoint(int) override {}
  void SendSingleStatisticsPoint(int) override {}
  void ShowStatusMessage(const std::wstring&) override {}
  void ClearLoginKeyAndPassword() override {}
  void StartSingleLaunch() override {}
  void ShowFromWebMode() override {}
  void MoveClientWindow(int, int, int, int) override {}
  void QuitNow() override {}
  void ReturnUI(bool) override {}
  void SetGamePlaying(bool) override {}
  void ScheduleBrightClient(bool) override {}
  void SetRequestedClientSize(int, int) override {}
  void OnClientEnabled() override {}
  void ScheduleRebind() override {}
  void WebUninit() override {}
  void OpenDebugView() override {}
  void BrightClient(bool) override {}
  void BeginGameLoading() override {}
  void EndGameLoading() override {}
  void SetLoadingStep(double, const std::wstring&) override {}
  void SetGameLoadingValue(double) override {}
  void OnClientHeartbeat() override {}
  void StartHeartbeatSupervision() override {}
  void LeaveWebModeForGood() override {}
  void RedownloadResources() override {}
  void RestartForUpdate(const std::wstring&) override {}
  void SetLeadText(const std::wstring&) override {}
  void RefreshClient(bool) override {}
  void OpenUrlWindow(const std::wstring&, const std::wstring&, int, int) override {}
  void CloseMainWindow() override {}
  void OnRoleCreated() override {}
  void ClearSecondRoleFlag() override {}

 private:
  std::wstring root_;
  MainThread& main_;
  const int tickMs_;
  int errors_ = 0;
  UnzipWorker unzip_;
};

// The game client's end of the loopback channel: reads frames.
class ClientSocket {
 public:
  bool Connect(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    timeval timeout{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return true;
  }
  ~ClientSocket() {
    if (fd_ >= 0) close(fd_);
  }
  // The next frame's text; false when nothing came before `deadline`.
  bool Next(std::string& text, Clock::time_point deadline) {
    for (;;) {
      if (buffer_.size() >= 6) {
        const size_t length = std::strtoul(buffer_.substr(0, 6).c_str(), nullptr, 10);
        if (buffer_.size() >= 6 + length) {
          text = buffer_.substr(6, length ? length - 1 : 0);
          buffer_.erase(0, 6 + length);
          return true;
        }
      }
      if (Clock::now() >= deadline) return false;
      char chunk[4096];
      const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
      if (got > 0) buffer_.append(chunk, static_cast<size_t>(got));
      if (got == 0) return false;
    }
  }

 private:
  int fd_ = -1;
  std::string buffer_;
};

struct SmallFile {
  std::wstring path;
  int64_t size;       // as served and listed
  int64_t installed;  // once in place (decoded when LZARI)
};

// One engine with its host, channel, client and the timings it took.
struct Side {
  Side(const char* sideName, bool sideBusy) : name(sideName), busy(sideBusy) {}
  const char* name;
  bool busy;
  test::TempDir root;
  std::unique_ptr<BenchHost> host;
  std::unique_ptr<DownloadManager> engine;
  ClientSocket client;
  std::vector<double> total, preemption, transfer, report;
  int requestsFoundBusy = 0;
  int failures = 0;

  std::mutex endLock;
  std::map<std::wstring, Clock::time_point> ended;  // own transfers
  std::vector<Clock::time_point> idleEnds;
  std::vector<Clock::time_point> starts;  // of the requests that succeeded
};

void AddCatalogue(DownloadManager& engine, const std::wstring& base, const std::wstring& path,
                  int64_t size, int unzipType = kUnzipNone) {
  auto task = std::make_shared<DownloadTask>();
  task->localPath = path;
  task->serverUrl = base + path;
  task->fullSize = size;
  task->unzipType = unzipType;
  engine.InsertTotal(task);
}

int RunningIdle(DownloadManager& engine) {
  int count = 0;
  for (const TaskPtr& task : engine.DownloadTasks()) {
    if (task->idle.load() == 1 && task->state.load() == kTaskDownloading) ++count;
  }
  return count;
}

void Measure(Side& side, MainThread& main, const SmallFile& file, int slots,
             std::chrono::microseconds pause) {
  if (side.busy) {
    // The client asks while every slot carries an idle transfer; the idle
    // pump refills the slots on the tick after a request ends.
    const auto limit = Clock::now() + std::chrono::seconds(5);
    while (RunningIdle(*side.engine) < slots && Clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (RunningIdle(*side.engine) >= slots) ++side.requestsFoundBusy;
  }
  // The slots fill on a tick: without the pause every request would come
  // at the same point of the timer.
  std::this_thread::sleep_for(pause);
  const std::wstring command = L"cmd_downloadfile:" + file.path + L",sendback=true";
  const std::string expected = ToUtf8(file.path) + "#fullsize=" + std::to_string(file.size) +
                               "#cursize=" + std::to_string(file.size);
  const auto start = Clock::now();
  BenchHost* host = side.host.get();
  main.Post([host, command] { DispatchClientCommand(*host, command); });
  const auto deadline = start + std::chrono::seconds(60);
  std::string line;
  bool done = false;
  while (!done && side.client.Next(line, deadline)) {
    done = line.size() >= expected.size() && line.rfind("downloadinfo,file=", 0) == 0 &&
           line.compare(line.size() - expected.size(), expected.size(), expected) == 0;
  }
  const auto end = Clock::now();
  if (!done || FileSize(side.root.Path() + file.path) != file.installed) {
    ++side.failures;
    return;
  }
  side.total.push_back(Ms(end - start));
  std::lock_guard<std::mutex> guard(side.endLock);
  const auto own = side.ended.find(file.path);
  if (own != side.ended.end()) {
    side.transfer.push_back(Ms(own->second - start));
    side.report.push_back(Ms(end - own->second));
  }
  side.starts.push_back(start);
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t index =
      static_cast<size_t>(p / 100.0 * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

void PrintRow(const char* name, const std::vector<double>& values) {
  std::printf("  %-40s %6zu %8.1f %8.1f %8.1f %8.1f\n", name, values.size(), Percentile(values, 50),
              Percentile(values, 90), Percentile(values, 99),
              values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()));
}

}  // namespace
}  // namespace lumora

int main(int argc, char** argv) {
  using namespace lumora;
  int requests = 1000;
  int tickMs = 500;
  std::string smallRate = "4m";
  std::string bigRate = "1m";
  bool lzari = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--requests") == 0) requests = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--tick-ms") == 0) tickMs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--small-rate") == 0) smallRate = argv[i + 1];
    if (std::strcmp(argv[i], "--big-rate") == 0) bigRate = argv[i + 1];
    if (std::strcmp(argv[i], "--lzari") == 0) lzari = std::strcmp(argv[i + 1], "1") == 0;
  }
  test::NginxServer nginx("    location /s/ { limit_rate " + smallRate +
                          "; }\n    location /big/ { limit_rate " + bigRate + "; }");
  if (!nginx.Running()) {
    std::fprintf(stderr, "nginx: %s\n", nginx.Error().c_str());
    return 1;
  }

  // 1,000 small files of 1-64 KB; large idle files, sparse on the server
  // side (their bytes do not matter, only that they take long).
  std::vector<SmallFile> small;
  uint32_t state = 2210;
  for (int i = 0; i < requests; ++i) {
    state = state * 1664525u + 1013904223u;
    const int64_t size = 1024 + (state >> 8) % (63 * 1024 + 1);
    const std::wstring path =
        L"s/d" + std::to_wstring(i % 20) + L"/f" + std::to_wstring(i) + L".bin";
    const std::string bytes =
        test::TestContent(static_cast<size_t>(size), static_cast<unsigned>(i));
    std::string served = bytes;
    if (lzari && EncodeLzari(bytes, served) != LzariResult::kOk) {
      std::fprintf(stderr, "cannot encode %s\n", ToUtf8(path).c_str());
      return 1;
    }
    nginx.Put(path, served);
    small.push_back({path, static_cast<int64_t>(served.size()), size});
  }
  const int bigCount = 12;
  const int64_t bigSize = 256ll * 1024 * 1024;
  std::vector<std::wstring> big;
  for (int i = 0; i < bigCount; ++i) {
    const std::wstring path = L"big/b" + std::to_wstring(i) + L".bin";
    nginx.Put(path, "");
    if (truncate(ToUtf8(nginx.Root() + path).c_str(), bigSize) != 0) {
      std::fprintf(stderr, "cannot size %s\n", ToUtf8(path).c_str());
      return 1;
    }
    big.push_back(path);
  }

  MainThread main(tickMs);
  EngineSettings settings;  // power 5, freedownloadSpeed 548576
  const int slots = static_cast<int>(settings.downloadPower);
  Side sides[2] = {Side("idle queue busy", true), Side("idle queue empty", false)};
  int port = 25151;
  for (Side& side : sides) {
    side.host = std::make_unique<BenchHost>(side.root.Path(), main, tickMs);
    side.engine = std::make_unique<DownloadManager>(*side.host, settings);
    side.host->engine = side.engine.get();
    Side* self = &side;
    side.engine->SetTransferEndHookForTesting([self](DownloadTask& task) {
      const auto now = Clock::now();
      std::lock_guard<std::mutex> guard(self->endLock);
      if (task.idle.load() == 1 || task.moveToIdle.load()) {
        self->idleEnds.push_back(now);
      } else {
        self->ended[task.localPath] = now;
      }
    });
    for (const SmallFile& file : small) {
      AddCatalogue(*side.engine, nginx.Url(), file.path, file.size,
                   lzari ? kUnzipLzari : kUnzipNone);
    }
    if (side.busy) {
      for (const std::wstring& path : big) {
        AddCatalogue(*side.engine, nginx.Url(), path, bigSize);
        side.engine->QueueIdle(side.engine->FindTotal(path));
      }
      side.engine->SetIdleStarted(true);
    }
    if (side.host->channel.OpenListener(port) != ClientChannel::OpenResult::kListening ||
        !side.client.Connect(side.host->channel.Port())) {
      std::fprintf(stderr, "%s: no client channel\n", side.name);
      return 1;
    }
    port = side.host->channel.Port() + 1;
    for (int i = 0; i < 200 && !side.host->channel.HasClient(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  main.Start({sides[0].engine.get(), sides[1].engine.get()});

  // Both sides at once, each with its own client. A client asks at any
  // moment, not just after a tick: a pause of a random part of the tick
  // before each request keeps the requests from locking onto the timer.
  const auto runStart = Clock::now();
  std::vector<std::thread> clients;
  for (Side& side : sides) {
    clients.emplace_back([&side, &main, &small, requests, slots, tickMs] {
      uint32_t seed = side.busy ? 17u : 29u;
      for (int i = 0; i < requests; ++i) {
        seed = seed * 1664525u + 1013904223u;
        Measure(side, main, small[static_cast<size_t>(i)], slots,
                std::chrono::microseconds((seed >> 8) % (tickMs * 1000 + 1)));
      }
    });
  }
  for (std::thread& client : clients) client.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - runStart).count();
  main.Stop();
  for (Side& side : sides) {
    side.engine->Reset();  // the idle files would take minutes more
    side.engine->WaitForTransfers();
    // The first idle transfer to give way after a request frees the slot
    // the request would wait for if transfers told to go still held theirs.
    std::lock_guard<std::mutex> guard(side.endLock);
    for (const Clock::time_point& start : side.starts) {
      const auto first = std::upper_bound(side.idleEnds.begin(), side.idleEnds.end(), start);
      if (first != side.idleEnds.end()) side.preemption.push_back(Ms(*first - start));
    }
  }

  std::printf(
      "on-demand requests: %d small files (1-64 KB, limit_rate %s), %d idle files of %lld MB "
      "(limit_rate %s), power %.0f, idle limit %lld B/s per transfer, tick %d ms, %.1f s%s\n",
      requests, smallRate.c_str(), bigCount, static_cast<long long>(bigSize >> 20), bigRate.c_str(),
      settings.downloadPower, static_cast<long long>(sides[0].engine->CurrentIdleSpeedLimit()),
      tickMs, seconds, lzari ? ", small files LZARI" : "");
  std::printf("  %-40s %6s %8s %8s %8s %8s\n", "request to final downloadinfo (ms)", "n", "p50",
              "p90", "p99", "max");
  for (Side& side : sides) {
    PrintRow(side.name, side.total);
    PrintRow("  request to its transfer's end", side.transfer);
    PrintRow("  transfer's end to final line", side.report);
    if (side.busy) PrintRow("  request to first idle transfer's end", side.preemption);
  }
  std::printf("  busy/empty: p50 %.2f  p90 %.2f  p99 %.2f  max %.2f\n",
              Percentile(sides[0].total, 50) / std::max(Percentile(sides[1].total, 50), 1e-9),
              Percentile(sides[0].total, 90) / std::max(Percentile(sides[1].total, 90), 1e-9),
              Percentile(sides[0].total, 99) / std::max(Percentile(sides[1].total, 99), 1e-9),
              *std::max_element(sides[0].total.begin(), sides[0].total.end()) /
                  std::max(*std::max_element(sides[1].total.begin(), sides[1].total.end()), 1e-9));
  std::printf("  requests that found all %d slots on idle transfers: %d of %d\n", slots,
              sides[0].requestsFoundBusy, requests);
  int status = 0;
  for (Side& side : sides) {
    if (side.failures) {
      std::fprintf(stderr, "%s: %d requests failed (no final line or wrong file)\n", side.name,
                   side.failures);
      status = 1;
    }
  }
  return status;
}
