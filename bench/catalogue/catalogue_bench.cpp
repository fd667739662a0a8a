// The catalogue at scale: a version manifest and an installed table of N
// entries, read and compared the way the update flow compares them (its own
// CompareVersions, deleting the stale files of changed entries from a
// temporary resource folder), then the idle queue built from what is left
// (BuildIdleQueue), for N = 30,000, 100,000 and 300,000.
//
// Each size runs in a child process of its own, so its peak memory is its
// own: the peak resident size above the child's start, per entry. Times are
// the CPU time of the calling thread (the machine may be shared).
//
//   catalogue_bench [ENTRIES...]      (default: 30000 100000 300000)
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue_fixture.h"
#include "download_manager.h"
#include "file_io.h"
#include "update_flow.h"

namespace lumora {
struct CatalogueBenchAccess {
  static bool Compare(UpdateFlow& flow) { return flow.CompareVersions(); }
};
}  // namespace lumora

namespace {

// VmHWM of this process in kB; ResetPeak() starts the high-water mark anew.
long PeakKb() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
  }
  std::fclose(status);
  return kb;
}

void ResetPeak() {
  FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  if (!refs) return;
  std::fputs("5", refs);
  std::fclose(refs);
}

using lumora::bench::CatalogueHost;
using lumora::bench::FakeMd5;

std::string PathFor(int i) {
  return "data/scene" + std::to_string(i % 499) + "/model_" + std::to_string(i) + ".dat";
}

// 95 % of the entries installed, 1 in 20 of those with another md5 (and
// its stale file on disk, for the comparison to delete); 1 in 50 needed
// first.
void WriteCatalogue(const std::string& root, int entries) {
  std::string newver, oldver;
  newver.reserve(static_cast<size_t>(entries) * 130);
  oldver.reserve(static_cast<size_t>(entries) * 90);
  for (int i = 0; i < entries; ++i) {
    const std::string path = PathFor(i);
    newver += "file=" + path + ",ctime=" + std::to_string(1450000000 + i) +
              ",md5=" + FakeMd5(i, 1) + ",needfirst=" + (i % 50 == 0 ? "1" : "0") +
              ",unziptype=0,size=" + std::to_string(4096 + i % 60000) +
              ",idx=" + std::to_string(100000 + i) + "\n";
    if (i % 20 == 19) continue;
    const bool changed = i % 20 == 7;
    oldver += "file=" + path + ",ctime=" + std::to_string(1450000000 + i) +
              ",md5=" + FakeMd5(i, changed ? 2 : 1) + "\n";
    if (changed) {
      const std::filesystem::path file = root + path;
      std::filesystem::create_directories(file.parent_path());
      FILE* stale = std::fopen(file.c_str(), "wb");
      if (stale) std::fclose(stale);
    }
  }
  FILE* a = std::fopen((root + "newver_t").c_str(), "wb");
  FILE* b = std::fopen((root + "oldver.t").c_str(), "wb");
  if (!a || !b) {
    std::fprintf(stderr, "cannot write the catalogue under %s\n", root.c_str());
    std::exit(1);
  }
  std::fwrite(newver.data(), 1, newver.size(), a);
  std::fwrite(oldver.data(), 1, oldver.size(), b);
  std::fclose(a);
  std::fclose(b);
}

struct Result {
  double read = 0, compare = 0, idle = 0;
  long peak_kb = 0, read_peak_kb = 0;
  long long download = 0, idle_queued = 0, stale_left = 0;
};

// The child's work: one size, one result written to `out`.
Result RunOnce(const std::string& root, int entries) {
  Result r;
  const std::wstring wroot = std::filesystem::path(root).wstring();
  CatalogueHost host(wroot);
  lumora::DownloadManager engine(host, lumora::EngineSettings{});
  lumora::UpdateFlow flow(engine, host);
  ResetPeak();
  const long base_kb = PeakKb();
  const double t0 = lumora::bench::ThreadCpuMs();
  engine.ReadVersionManifest(wroot + L"newver_t");
  engine.ReadInstalled();
  const double t1 = lumora::bench::ThreadCpuMs();
  r.read_peak_kb = PeakKb() - base_kb;
  lumora::CatalogueBenchAccess::Compare(flow);
  const double t2 = lumora::bench::ThreadCpuMs();
  r.idle_queued = static_cast<long long>(flow.BuildIdleQueue());
  const double t3 = lumora::bench::ThreadCpuMs();
  r.peak_kb = PeakKb() - base_kb;
  r.read = t1 - t0;
  r.compare = t2 - t1;
  r.idle = t3 - t2;
  r.download = static_cast<long long>(engine.DownloadCount());
  for (int i = 7; i < entries; i += 20) {
    if (std::filesystem::exists(root + PathFor(i))) ++r.stale_left;
  }
  return r;
}

bool RunInChild(int entries, Result& result) {
  const std::string root =
      (std::filesystem::temp_directory_path() /
       ("lumora-catalogue-bench-" + std::to_string(getpid()) + "-" + std::to_string(entries)))
          .string() +
      "/";
  std::filesystem::create_directories(root);
  WriteCatalogue(root, entries);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    const Result r = RunOnce(root, entries);
    const ssize_t written = write(pipe_fds[1], &r, sizeof r);
    _exit(written == sizeof r ? 0 : 1);
  }
  close(pipe_fds[1]);
  const ssize_t got = read(pipe_fds[0], &result, sizeof result);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  std::filesystem::remove_all(root);
  return got == sizeof result && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {30000, 100000, 300000};
  std::printf("CPU time of the calling thread; peak memory above the start, per entry\n");
  std::printf("%9s %9s %11s %9s %9s %10s %10s %9s %9s %7s\n", "entries", "read ms", "compare ms",
              "idle ms", "total ms", "B/ent read", "B/ent all", "needed", "idle q", "stale");
  std::vector<Result> results;
  for (int entries : sizes) {
    Result r;
    if (!RunInChild(entries, r)) {
      std::fprintf(stderr, "the run of %d entries failed\n", entries);
      return 1;
    }
    results.push_back(r);
    const double total = r.read + r.compare + r.idle;
    std::printf("%9d %9.1f %11.1f %9.1f %9.1f %10.0f %10.0f %9lld %9lld %7lld\n", entries, r.read,
                r.compare, r.idle, total, r.read_peak_kb * 1024.0 / entries,
                r.peak_kb * 1024.0 / entries, r.download, r.idle_queued, r.stale_left);
  }
  if (results.size() >= 2) {
    const double entry_ratio = static_cast<double>(sizes.back()) / sizes.front();
    auto total = [](const Result& r) { return r.read + r.compare + r.idle; };
    std::printf("\n%gx the entries took %.2fx the time (linear: %gx)\n", entry_ratio,
                total(results.back()) / total(results.front()), entry_ratio);
  }
  return 0;
}
