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
#include "catalogue_fixture.h"
#include "file_io.h"

namespace {

using lumora::bench::CatalogueHost;
using lumora::bench::FakeMd5;

// 95 % of the files installed, 5 % of those with another md5.
void WriteManifests(const std::wstring& dir, int lines) {
  // The reserves assume lines of about 130 and 90 bytes.
  std::string newver, oldver;
  newver.reserve(static_cast<size_t>(lines) * 130);
  oldver.reserve(static_cast<size_t>(lines) * 90);
  // Out of every 20 entries, i % 20 == 19 is left out of the installed table and i % 20 == 7 gets
  // another md5. With 10,000 lines that makes 500 missing and 500 changed.
  for (int i = 0; i < lines; ++i) {
    const std::string path =
        "Data\\Scene" + std::to_string(i % 97) + "\\Model_" + std::to_string(i) + ".dat";
    newver +=
        "file=" + path + ",ctime=" + std::to_string(1450000000 + i) + ",md5=" + FakeMd5(i, 1) +
        ",needfirst=" + (i % 50 == 0 ? "1" : "0") + ",unziptype=" + (i % 3 == 0 ? "1" : "0") +
        ",size=" + std::to_string(4096 + i % 60000) + ",idx=" + std::to_string(100000 + i) + "\n";
    if (i % 20 == 19) continue;
    // The installed table gets the path lower-cased with forward slashes, while the manifest keeps
    // backslashes and capitals.
    std::string canonical = path;
    for (auto& c : canonical) c = c == '\\' ? '/' : static_cast<char>(std::tolower(c));
    oldver += "file=" + canonical + ",ctime=" + std::to_string(1450000000 + i) +
              ",md5=" + FakeMd5(i, i % 20 == 7 ? 2 : 1) + "\n";
  }
  // Each FilePtr closes its file when it leaves scope. The write results are not checked.
  lumora::FilePtr a = lumora::OpenFile(dir + L"newver_t", "wb");
  std::fwrite(newver.data(), 1, newver.size(), a.get());
  lumora::FilePtr b = lumora::OpenFile(dir + L"oldver.t", "wb");
  std::fwrite(oldver.data(), 1, oldver.size(), b.get());
}

struct Timing {
  // Every time starts at 1e9, so the first round's values replace it. Total leaves out the write.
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
  // Each round builds a fresh host and engine, so every read starts from nothing. Each phase keeps
  // its own best time, so the minima may come from different rounds.
  for (int round = 0; round < 3; ++round) {
    CatalogueHost host(root);
    lumora::DownloadManager engine(host, lumora::EngineSettings{});
    const auto t0 = lumora::bench::ThreadCpuMs();
    engine.ReadVersionManifest(root + L"newver_t");
    const auto t1 = lumora::bench::ThreadCpuMs();
    engine.ReadInstalled();
    const auto t2 = lumora::bench::ThreadCpuMs();
    size_t needed = 0;
    // Counts the catalogue entries NeedsUpdate accepts. The count printed is the last round's.
    for (const auto& task : engine.TotalTasks()) {
      if (engine.NeedsUpdate(*task)) ++needed;
    }
    const auto t3 = lumora::bench::ThreadCpuMs();
    // WriteInstalled is timed apart from Total, since it is not part of the comparison.
    if (!engine.WriteInstalled()) std::fprintf(stderr, "WriteInstalled failed\n");
    const auto t4 = lumora::bench::ThreadCpuMs();
    best.readNew = std::min(best.readNew, Ms(t0, t1));
    best.readOld = std::min(best.readOld, Ms(t1, t2));
    best.compare = std::min(best.compare, Ms(t2, t3));
    best.write = std::min(best.write, Ms(t3, t4));
    best.needed = needed;
  }
  // The folder is named by line count, so each size gets its own and it is removed after its
  // rounds.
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
    // us per line is Total in ms * 1000 / lines. For example, 50 ms over 10,000 lines gives 5.00.
    std::printf("%10d %12.1f %12.1f %12.1f %12.1f %12.2f %14.1f %10zu\n", lines, t.readNew,
                t.readOld, t.compare, t.Total(), t.Total() * 1000.0 / lines, t.write, t.needed);
  }
  if (sizes.size() >= 2) {
    // Compares the last size given with the first. Sizes given in falling order give ratios below
    // 1.
    const double lineRatio = static_cast<double>(sizes.back()) / sizes.front();
    const double timeRatio = timings.back().Total() / timings.front().Total();
    std::printf("\n%gx the lines took %.2fx the time (linear growth: about %gx)\n", lineRatio,
                timeRatio, lineRatio);
  }
  return 0;
}
