// The unzip list and the deletion list at 20,000 queued files: both live
// under the engine lock, which every log line also takes, so the time a
// call holds it is time every other thread waits.
//
// unzip list   the engine queues every task it sees waiting for the unzip
//              thread on each tick; with 20,000 LZARI files waiting, a tick
//              queues all of them again (each already on the list);
// deletion     20,000 occupied files renamed aside and queued, as a large
//              update over a running client does.
//
//   queue_lists_bench [--files N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file_io.h"
#include "resource_deleter.h"
#include "test_support.h"
#include "unpack.h"
#include "unzip_worker.h"

namespace lumora {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

class NoUnpack : public UnpackEnvironment {
 public:
  std::wstring ResourceRoot() override { return L"/nonexistent/"; }
  bool DeleteResourceFile(const std::wstring&) override { return true; }
};

void UnzipList(int files) {
  NoUnpack env;
  UnzipWorker worker(env);  // not started: the list only fills
  std::vector<TaskPtr> tasks;
  for (int i = 0; i < files; ++i) {
    auto task = std::make_shared<DownloadTask>();
    task->localPath = L"data/d" + std::to_wstring(i % 40) + L"/f" + std::to_wstring(i) + L".txt";
    task->unzipType = kUnzipLzari;
    task->state = kTaskAwaitingUnzip;
    tasks.push_back(std::move(task));
  }
  auto start = Clock::now();
  for (const TaskPtr& task : tasks) worker.Queue(task);
  const double fill = Seconds(start);
  start = Clock::now();
  for (const TaskPtr& task : tasks) worker.Queue(task);  // one tick
  const double tick = Seconds(start);
  std::printf("  %-44s %9.4f s\n", ("unzip list: queue " + std::to_string(files)).c_str(), fill);
  std::printf("  %-44s %9.4f s\n", "unzip list: one tick re-queueing all", tick);
}

void DeletionList(int files) {
  test::TempDir dir;
  std::vector<std::wstring> paths;
  for (int i = 0; i < files; ++i) {
    paths.push_back(dir.Path() + L"f" + std::to_wstring(i) + L".bin");
    test::WriteAll(paths.back(), "x");
  }
  // A fixed stamp: the renamed names differ by their file names only.
  ResourceDeleter deleter([] { return LocalTime{2026, 12, 13, 6, 0, 0, 0}; });
  const auto start = Clock::now();
  for (const std::wstring& path : paths) deleter.DeleteResourceFile(path);
  const double queued = Seconds(start);
  // The renames alone, for comparison.
  std::vector<std::wstring> again;
  for (int i = 0; i < files; ++i) {
    again.push_back(dir.Path() + L"g" + std::to_wstring(i) + L".bin");
    test::WriteAll(again.back(), "x");
  }
  const auto renameStart = Clock::now();
  for (const std::wstring& path : again) RenameFile(path, path + L".aside");
  const double renames = Seconds(renameStart);
  std::printf("  %-44s %9.4f s\n",
              ("deletion: rename aside and queue " + std::to_string(files)).c_str(), queued);
  std::printf("  %-44s %9.4f s\n", "deletion: the same renames alone", renames);
}

}  // namespace
}  // namespace lumora

int main(int argc, char** argv) {
  int files = 20000;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--files") == 0) files = std::atoi(argv[i + 1]);
  }
  std::printf("queued-file lists, %d files\n", files);
  lumora::UnzipList(files);
  lumora::DeletionList(files);
  return 0;
}
