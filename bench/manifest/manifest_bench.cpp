// Reads a version manifest and an installed table of N lines each and
// compares them the way the update flow does (ReadVersionManifest,
// ReadInstalled, NeedsUpdate for every catalogue entry), for N = 10,000 and
// 100,000, to show the cost grows linearly. Also times WriteInstalled, which
// the launcher runs on its main thread every 10 seconds.
//
//   manifest_bench [LINES...]      (default: 10000 100000)
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "download_manager.h"
#include "file_io.h"

namespace {

// Thread CPU time: the machine may be shared, wall time would measure the
// neighbours too.
struct Clock {
  using time_point = double;
  static double now() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
  }
};

class BenchHost : public lumora::EngineHost {
 public:
  explicit BenchHost(std::wstring root) : root_(std::move(root)) {}
  std::wstring ResourceRoot() override { return root_; }
  std::wstring CdnUrl() override { return L"http://cdn.example.com/res/"; }

 private:
  std::wstring root_;
};

std::string Md5For(int i, int variant) {
  char text[40];
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x", i * 2654435761u, i ^ 0x5bd1e995,
                static_cast<unsigned>(variant), i * 40503u);
  return text;
}

// 95 % of the files installed, 5 % of those with another md5.
void WriteManifests(const std::wstring& dir, int lines) {
  std::string newver, oldver;
  newver.reserve(static_cast<size_t>(lines) * 130);
  oldver.reserve(static_cast<size_t>(lines) * 90);
  for (int i = 0; i < lines; ++i) {
    const std::string path =
        "Data\\Scene" + std::to_string(i % 97) + "\\Model_" + std::to_string(i) + ".dat";
    newver += "file=" + path + ",ctime=" + std::to_string(1450000000 + i) + ",md5=" + Md5For(i, 1) +
              ",needfirst=" + (i % 50 == 0 ? "1" : "0") + ",unziptype=" + (i % 3 == 0 ? "1" : "0") +
              ",size=" + std::to_string(4096 + i % 60000) + ",idx=" + std::to_string(100000 + i) +
              "\n";
    if (i % 20 == 19) continue;
    std::string canonical = path;
    for (auto& c : canonical) c = c == '\\' ? '/' : static_cast<char>(std::tolower(c));
    oldver += "file=" + canonical + ",ctime=" + std::to_string(1450000000 + i) +
              ",md5=" + Md5For(i, i % 20 == 7 ? 2 : 1) + "\n";
  }
  lumora::FilePtr a = lumora::OpenFile(dir + L"newver_t", "wb");
  std::fwrite(newver.data(), 1, newver.size(), a.get());
  lumora::FilePtr b = lumora::OpenFile(dir + L"oldver.t", "wb");
  std::fwrite(oldver.data(), 1, oldver.size(), b.get());
}

struct Timing {
  double readNew = 1e9, readOld = 1e9, compare = 1e9, write = 1e9;
  size_t needed = 0;
  double Total() const { return readNew + readOld + compare; }
};

double Ms(double from, double to) { return to - from; }

Timing Run(int lines) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("lumora-manifest-bench-" + std::to_string(lines));
  fs::create_directories(dir);
  const std::wstring root = dir.wstring() + L"/";
  WriteManifests(root, lines);
  Timing best;
  for (int round = 0; round < 3; ++round) {
    BenchHost host(root);
    lumora::DownloadManager engine(host, lumora::EngineSettings{});
    const auto t0 = Clock::now();
    engine.ReadVersionManifest(root + L"newver_t");
    const auto t1 = Clock::now();
    engine.ReadInstalled();
    const auto t2 = Clock::now();
    size_t needed = 0;
    for (const auto& task : engine.TotalTasks()) {
      if (engine.NeedsUpdate(*task)) ++needed;
    }
    const auto t3 = Clock::now();
    if (!engine.WriteInstalled()) std::fprintf(stderr, "WriteInstalled failed\n");
    const auto t4 = Clock::now();
    best.readNew = std::min(best.readNew, Ms(t0, t1));
    best.readOld = std::min(best.readOld, Ms(t1, t2));
    best.compare = std::min(best.compare, Ms(t2, t3));
    best.write = std::min(best.write, Ms(t3, t4));
    best.needed = needed;
  }
  fs::remove_all(dir);
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10000, 100000};
  std::printf("CPU time of the calling thread, best of 3 rounds\n");
  std::printf("%10s %12s %12s %12s %12s %12s %14s %10s\n", "lines", "read new ms", "read old ms",
              "compare ms", "total ms", "us per line", "WriteInst ms", "to fetch");
  std::vector<Timing> timings;
  for (int lines : sizes) {
    const Timing t = Run(lines);
    timings.push_back(t);
    std::printf("%10d %12.1f %12.1f %12.1f %12.1f %12.2f %14.1f %10zu\n", lines, t.readNew,
                t.readOld, t.compare, t.Total(), t.Total() * 1000.0 / lines, t.write, t.needed);
  }
  if (sizes.size() >= 2) {
    const double lineRatio = static_cast<double>(sizes.back()) / sizes.front();
    const double timeRatio = timings.back().Total() / timings.front().Total();
    std::printf("\n%gx the lines took %.2fx the time (linear growth: about %gx)\n", lineRatio,
                timeRatio, lineRatio);
  }
  return 0;
}
