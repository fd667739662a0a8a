// The unzip thread and the engine's file deletion with its deleter thread.
#include "unzip_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive_fixtures.h"
#include "file_io.h"
#include "log_capture.h"
#include "lzari_encoder.h"
#include "resource_deleter.h"
#include "test_support.h"

namespace lumora {
namespace {

using test::ReadAll;
using test::TempDir;
using test::WriteAll;

// Generous: a loaded machine may be slow, a passing run never waits this long.
bool WaitFor(const std::function<bool()>& condition) {
  // Polls every 5 ms until the condition holds and returns false once 20 s have passed, so callers
  // wrap it in ASSERT_TRUE instead of hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// UI packages "decode" by recording their order; one path can be made to
// block until released, to look at the worker mid-task.
class RecordingEnvironment : public UnpackEnvironment {
 public:
  // The root is kept so DecodeUiPackage can strip it: the tests expect bare names such as L"b", so
  // the path passed in is the root followed by the task's localPath.
  explicit RecordingEnvironment(std::wstring root) : root_(std::move(root)) {}

  // Path, relative to the root, whose decode parks the calling thread until Release.
  std::wstring blockOn;

  std::wstring ResourceRoot() override { return root_; }
  bool DeleteResourceFile(const std::wstring& path) override { return RemoveFile(path); }
  // Records the name under lock_, and for the blockOn path raises blocked_, wakes
  // WaitUntilBlocked, then waits for released_. The wait gives up lock_, so Order and Release
  // still run while the worker is parked.
  bool DecodeUiPackage(const std::wstring& path) override {
    std::unique_lock<std::mutex> guard(lock_);
    order_.push_back(path.substr(root_.size()));
    if (path == root_ + blockOn) {
      blocked_ = true;
      changed_.notify_all();
      changed_.wait(guard, [this] { return released_; });
    }
    return true;
  }

  // ASSERT_TRUE in a void helper fails the test and returns if the worker never reaches the
  // blocked path within 20 s.
  void WaitUntilBlocked() {
    std::unique_lock<std::mutex> guard(lock_);
    ASSERT_TRUE(changed_.wait_for(guard, std::chrono::seconds(20), [this] { return blocked_; }));
  }
  // released_ is set under the lock before notifying, so the parked predicate sees it. It is never
  // cleared, so a later decode of the same path passes straight through.
  void Release() {
    std::lock_guard<std::mutex> guard(lock_);
    released_ = true;
    changed_.notify_all();
  }
  // Returns a copy taken under the lock, since the worker thread may still be appending.
  std::vector<std::wstring> Order() {
    std::lock_guard<std::mutex> guard(lock_);
    return order_;
  }

 private:
  std::wstring root_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool blocked_ = false;
  bool released_ = false;
  std::vector<std::wstring> order_;
};

// Builds a task already awaiting unzip, with the UI-package type that the tests expect to reach
// DecodeUiPackage.
TaskPtr UiTask(const std::wstring& path) {
  auto task = std::make_shared<DownloadTask>();
  task->localPath = path;
  task->unzipType = kUnzipUiPackage;
  task->state = kTaskAwaitingUnzip;
  return task;
}

// Queueing b, a, b, c, a leaves b, a, c: repeats are ignored and the first-queue order is kept.
// With no Start, Drain unpacks on the calling thread and returns the count, 3.
TEST(UnzipWorkerTest, UnpacksQueuedTasksInOrderOnce) {
  TempDir root;
  RecordingEnvironment env(root.Path());
  UnzipWorker worker(env);
  const TaskPtr a = UiTask(L"a"), b = UiTask(L"b"), c = UiTask(L"c");
  for (const TaskPtr& task : {b, a, b, c, a}) worker.Queue(task);
  EXPECT_EQ(worker.Pending(), (std::vector<TaskPtr>{b, a, c}));
  EXPECT_FALSE(worker.Empty());

  EXPECT_EQ(worker.Drain(), 3);
  EXPECT_TRUE(worker.Empty());
  EXPECT_EQ(env.Order(), (std::vector<std::wstring>{L"b", L"a", L"c"}));
  for (const TaskPtr& task : {a, b, c}) EXPECT_EQ(task->state.load(), kTaskUnzipped);

  // Off the list, a task may come back (fetched again after a failure).
  worker.Queue(a);
  EXPECT_EQ(worker.Pending(), std::vector<TaskPtr>{a});
}

// The engine queues every task it finds in state 5 on each tick: the task
// being unpacked must still count as queued.
TEST(UnzipWorkerTest, TaskStaysQueuedWhileItIsUnpacked) {
  TempDir root;
  RecordingEnvironment env(root.Path());
  env.blockOn = L"slow";
  UnzipWorker worker(env);
  worker.Start();
  const TaskPtr slow = UiTask(L"slow"), next = UiTask(L"next");
  worker.Queue(slow);
  // Waits until the worker is inside slow's decode, so the re-queue on the next line hits a task
  // that is mid-unpack and must not add it twice.
  env.WaitUntilBlocked();
  worker.Queue(slow);
  worker.Queue(next);
  EXPECT_EQ(worker.Pending(), (std::vector<TaskPtr>{slow, next}));
  EXPECT_FALSE(worker.Empty());
  // Release comes only after the checks; otherwise the worker could finish slow and drop it from
  // the list first.
  env.Release();

  ASSERT_TRUE(WaitFor([&] { return worker.Empty(); }));
  EXPECT_EQ(env.Order(), (std::vector<std::wstring>{L"slow", L"next"}));
  EXPECT_EQ(next->state.load(), kTaskUnzipped);
  worker.Stop();
}

// The test writes each input as localPath plus ".qz" and reads the output at localPath. The first
// task's done hook throws: that task ends failed, while the second still unpacks on the same
// thread.
TEST(UnzipWorkerTest, ThreadUnpacksRealDownloadsAndSurvivesAThrowingHook) {
  TempDir root;
  RecordingEnvironment env(root.Path());
  UnzipWorker worker(env);
  worker.Start();
  std::string coded;
  ASSERT_EQ(EncodeLzari("plain text", coded), LzariResult::kOk);
  WriteAll(root / L"one.txt.qz", coded);
  WriteAll(root / L"two.txt.qz", coded);
  auto one = std::make_shared<DownloadTask>();
  one->localPath = L"one.txt";
  one->unzipType = kUnzipLzari;
  one->SetDoneHook([](DownloadTask&) { throw std::runtime_error("hook failed"); });
  auto two = std::make_shared<DownloadTask>();
  two->localPath = L"two.txt";
  two->unzipType = kUnzipLzari;
  worker.Queue(one);
  worker.Queue(two);

  ASSERT_TRUE(WaitFor([&] { return worker.Empty(); }));
  EXPECT_EQ(one->state.load(), kTaskFailed);
  EXPECT_EQ(two->state.load(), kTaskUnzipped);
  EXPECT_EQ(ReadAll(root / L"two.txt"), "plain text");
  worker.Stop();
  worker.Stop();  // twice is harmless
}

// The second constructor argument pairs a check with a quit action. The 50 ms sleep shows no quit
// while the check is false; once it is true, quit runs once, is not repeated by Stop, and the
// message is logged once.
TEST(UnzipWorkerTest, VanishedPluginEndsTheLauncher) {
  TempDir root;
  test::LogCapture log;
  RecordingEnvironment env(root.Path());
  std::atomic<bool> gone{false};
  std::atomic<int> quits{0};
  UnzipWorker worker(env, {[&gone] { return gone.load(); }, [&quits] { ++quits; }});
  worker.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(quits.load(), 0);
  gone = true;
  ASSERT_TRUE(WaitFor([&] { return quits.load() == 1; }));
  worker.Stop();
  EXPECT_EQ(quits.load(), 1);
  EXPECT_EQ(log.Count(L"解压线程中检测到插件失效,微端退出"), 1);
}

// Fixed clock so the rename suffix is predictable: seconds 5 become "05" and milliseconds 18
// become "018".
LocalTime FixedTime() { return LocalTime{2024, 3, 7, 9, 41, 5, 18}; }

// A missing file counts as deleted and queues nothing. An existing file is renamed aside at once,
// freeing its name; RunStep deletes the queued copy later. A second rename in the same millisecond
// overwrites the aside file, so the list keeps one entry holding "newer".
TEST(ResourceDeleterTest, RenamesAsideThenDeletes) {
  TempDir dir;
  ResourceDeleter deleter(FixedTime);
  EXPECT_TRUE(deleter.DeleteResourceFile(dir / L"missing.txt"));
  EXPECT_TRUE(deleter.Pending().empty());

  WriteAll(dir / L"data.pak", "old");
  EXPECT_TRUE(deleter.DeleteResourceFile(dir / L"data.pak"));
  const std::wstring aside = dir / L"data.pak.RenameByOccupy.2024-03-07-09-41-05-018";
  EXPECT_FALSE(FileExists(dir / L"data.pak"));  // the name is free at once
  EXPECT_EQ(ReadAll(aside), "old");
  EXPECT_EQ(deleter.Pending(), std::vector<std::wstring>{aside});

  // Same stamp again (same millisecond): queued once.
  WriteAll(dir / L"data.pak", "newer");
  EXPECT_TRUE(deleter.DeleteResourceFile(dir / L"data.pak"));
  EXPECT_EQ(deleter.Pending(), std::vector<std::wstring>{aside});
  EXPECT_EQ(ReadAll(aside), "newer");

  // One step deletes the queued file and drops it from the list; on an empty list it does nothing.
  deleter.RunStep();
  EXPECT_FALSE(FileExists(aside));
  EXPECT_TRUE(deleter.Pending().empty());
  deleter.RunStep();  // nothing queued: nothing happens

  // Deleted and off the list, the same name may be queued again.
  WriteAll(dir / L"data.pak", "third");
  EXPECT_TRUE(deleter.DeleteResourceFile(dir / L"data.pak"));
  EXPECT_EQ(deleter.Pending(), std::vector<std::wstring>{aside});
}

TEST(ResourceDeleterTest, ThreadDeletesQueuedFiles) {
  TempDir dir;
  // The default clock, with the thread emptying the list; the non-ASCII name checks that wide
  // paths go through.
  ResourceDeleter deleter;  // the real clock
  deleter.Start();
  for (const wchar_t* name : {L"a.dat", L"b.dat", L"资源.dat"}) {
    WriteAll(dir / name, "x");
    EXPECT_TRUE(deleter.DeleteResourceFile(dir / name));
  }
  ASSERT_TRUE(WaitFor([&] { return deleter.Pending().empty(); }));
  deleter.Stop();
  EXPECT_TRUE(test::ReadTree(dir.Path()).empty());
}

}  // namespace
}  // namespace lumora
