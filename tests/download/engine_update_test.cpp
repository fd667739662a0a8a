// The engine driven the way the launcher's main thread drives it (an Update
// per timer tick, the start step whenever a transfer ends) against real
// servers on loopback; results are checked on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "canonical_path.h"
#include "download_manager.h"
#include "fake_engine_host.h"
#include "file_io.h"
#include "file_md5.h"
#include "launch_stage.h"
#include "test_servers.h"
#include "test_support.h"
#include "text.h"

namespace lumora {
namespace {

using Clock = std::chrono::steady_clock;
using test::Fingerprint;
using test::ReadAll;
using test::TestContent;
using test::WriteAll;

// Counts a task as finished once its transfer has left it downloaded, without waiting for the
// Update or start step that turns it into done.
bool Finished(const TaskPtr& task) {
  const int state = task->state.load();
  return state == kTaskDone || state == kTaskDownloaded;
}

// Runs the engine against a real nginx on loopback. The engine is built lazily by Engine(), so a
// test can fill in `settings` and `host` first. Resetting `engine` makes the next Engine() call
// build a new one from the current settings.
class EngineTest : public ::testing::Test {
 protected:
  // Every test needs the loopback server; if it failed to start, the test stops here with the
  // server's own error.
  void SetUp() override { ASSERT_TRUE(nginx.Running()) << nginx.Error(); }

  DownloadManager& Engine() {
    if (!engine) engine = std::make_unique<DownloadManager>(host, settings);
    return *engine;
  }

  // Call through ASSERT_NO_FATAL_FAILURE: a failure here ends the test.
  void RequireFaultServer() {
    // Built only for tests that need misbehaving responses. It is rooted at nginx's directory, so
    // it serves the same files.
    if (!fault) fault = std::make_unique<test::FaultServer>(nginx.Root());
    ASSERT_TRUE(fault->Running()) << fault->Error();
  }

  // Only enters the task in the catalogue. The caller queues it, through AddToDownload, QueueIdle
  // or RequestFile. No md5 or unzip type is set, so plain files are fetched as they are.
  TaskPtr Catalogue(const std::wstring& path, const std::wstring& url, int64_t size) {
    auto task = std::make_shared<DownloadTask>();
    task->localPath = path;
    task->serverUrl = url;
    task->fullSize = size;
    Engine().InsertTotal(task);
    return task;
  }

  // Plays the main thread: Update every `tickMs`, the start step whenever a
  // transfer asks for it, until `done` holds or `seconds` pass.
  bool Drive(const std::function<bool()>& done, double seconds = 10, int tickMs = 20,
             int* ticks = nullptr) {
    // The first pass ticks at once, since `nextTick` starts at now. `done` is checked before each
    // step, so the loop stops on the first pass that sees it true.
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    auto nextTick = Clock::now();
    while (Clock::now() < deadline) {
      if (done()) return true;
      if (Clock::now() >= nextTick) {
        Engine().Update();
        if (ticks) ++*ticks;
        // Advancing from the previous due time keeps the cadence fixed: if an Update runs long,
        // the ticks it missed follow back to back.
        nextTick += std::chrono::milliseconds(tickMs);
        continue;
      }
      // duration_cast truncates, so 19.6 ms becomes 19. The +1 makes the wait reach the due tick,
      // and never passes 0, which would only poll.
      const auto wait =
          std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now());
      if (host.WaitStartRequest(static_cast<int>(wait.count()) + 1)) Engine().RunStartStep();
    }
    // One last check after the deadline, so work that finished during the final wait still counts.
    return done();
  }

  test::NginxServer nginx;
  std::unique_ptr<test::FaultServer> fault;
  test::TempDir dir;
  test::FakeEngineHost host{dir.Path()};
  EngineSettings settings;
  std::unique_ptr<DownloadManager> engine;
};

TEST_F(EngineTest, NeededFilesArriveAndTheClientStarts) {
  host.cdnUrl = nginx.Url();
  std::string manifest;
  std::vector<std::pair<std::wstring, std::string>> expected;
  // Twelve files of 1000 + i*17000 bytes, served as "<idx>.my" with idx 100+i. Manifest paths use
  // backslashes and capitals; the engine's keys are lower case with '/'. The first ten are
  // needfirst. For i=10 the size is 1000 + 170000 = 171000, the figure in the last progress line.
  for (int i = 0; i < 12; ++i) {
    const std::string content = TestContent(1000 + i * 17000, i);
    const std::string idx = std::to_string(100 + i);
    nginx.Put(FromUtf8(idx) + L".my", content);
    const std::string path =
        "Data\\Set" + std::to_string(i % 3) + "\\F" + std::to_string(i) + ".bin";
    manifest += "file=" + path + ",md5=m" + std::to_string(i) + ",ctime=" + std::to_string(i) +
                ",needfirst=" + (i < 10 ? "1" : "0") + ",size=" + std::to_string(content.size()) +
                ",idx=" + idx + "\n";
    expected.emplace_back(
        L"data/set" + std::to_wstring(i % 3) + L"/f" + std::to_wstring(i) + L".bin", content);
  }
  WriteAll(dir / L"newver_t", manifest);
  Engine().ReadVersionManifest(dir / L"newver_t");
  Engine().ReadInstalled();
  // Only needfirst files that need an update are queued, so f10 arrives through the client's
  // request and f11 is never fetched.
  for (const TaskPtr& task : Engine().TotalTasks()) {
    if (task->needFirst && Engine().NeedsUpdate(*task)) Engine().AddToDownload(task, false);
  }
  // The client also asks for one of the others and wants progress.
  EXPECT_TRUE(Engine().RequestFile(L"data/set1/f10.bin", true, false));

  ASSERT_TRUE(Drive([&] { return host.clientStarts.load() == 1; }));
  EXPECT_EQ(host.stage.load(), kStageClientStart);
  EXPECT_EQ(host.Points(), std::vector<int>{900});
  // Files 0 to 9 came as needfirst and 10 by request; all eleven must match and be recorded as
  // installed.
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(Fingerprint(ReadAll(dir / expected[i].first)), Fingerprint(expected[i].second)) << i;
    EXPECT_TRUE(Engine().FindInstalled(expected[i].first)) << i;
  }
  EXPECT_FALSE(FileExists(dir / expected[11].first));
  const auto sent = host.Sent();
  ASSERT_FALSE(sent.empty());
  // rfind(..., 0) == 0 is a prefix test: the first line the client gets names f10, whatever sizes
  // it reports.
  EXPECT_EQ(
      sent[0].rfind(
          L"downloadinfo,file=" + CanonicalPath(dir.Path()) + L"data/set1/f10.bin#fullsize=", 0),
      0u)
      << ToUtf8(sent[0]);
  // However fast it arrived, the client hears that the file is complete.
  EXPECT_EQ(sent.back(), L"downloadinfo,file=" + CanonicalPath(dir.Path()) +
                             L"data/set1/f10.bin#fullsize=171000#cursize=171000");

  // The written installed list, read back by a second engine, holds the same eleven entries with
  // the md5 values taken from the manifest.
  ASSERT_TRUE(Engine().WriteInstalled());
  DownloadManager reread(host, settings);
  reread.ReadInstalled();
  EXPECT_EQ(reread.InstalledEntries().size(), 11u);
  EXPECT_EQ(reread.FindInstalled(L"data/set0/f3.bin")->md5, L"m3");
}

TEST_F(EngineTest, TransfersStartWhenASlotFreesNotOnTheNextTick) {
  // Two slots, twenty 3000-byte files, and a 60 s tick inside a 10 s limit. Only the first Update
  // can run, so every later transfer must be started by the start step a finished transfer asks
  // for.
  settings.downloadPower = 2;
  settings.maxDownloadPower = 2;
  std::vector<TaskPtr> tasks;
  for (int i = 0; i < 20; ++i) {
    const std::wstring name = L"s" + std::to_wstring(i);
    nginx.Put(name, TestContent(3000, i));
    tasks.push_back(Catalogue(name, nginx.Url() + name, 3000));
    Engine().AddToDownload(tasks.back(), false);
  }
  int ticks = 0;
  // One tick in a whole minute: everything after it runs on start steps.
  ASSERT_TRUE(
      Drive([&] { return std::all_of(tasks.begin(), tasks.end(), Finished); }, 10, 60000, &ticks));
  EXPECT_EQ(ticks, 1);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(Fingerprint(ReadAll(dir / (L"s" + std::to_wstring(i)))),
              Fingerprint(TestContent(3000, i)));
  }
}

TEST_F(EngineTest, MissingFileIsMarkedAndRetriedUntilItAppears) {
  // The server lacks the file, so each attempt fails. The engine leaves a ".temp" marker and
  // lowers the power below its default of 5. Once the file is published, a later retry succeeds.
  TaskPtr task = Catalogue(L"late/file.bin", nginx.Url() + L"late/file.bin", 0);
  Engine().AddToDownload(task, false);
  ASSERT_TRUE(Drive([&] { return task->errorCount.load() >= 2; }));
  EXPECT_TRUE(FileExists(dir / L"late/file.bin.temp"));
  EXPECT_LT(Engine().Power(), 5);
  nginx.Put(L"late/file.bin", TestContent(5000, 1));
  ASSERT_TRUE(Drive([&] { return Finished(task); }));
  EXPECT_EQ(Fingerprint(ReadAll(dir / L"late/file.bin")), Fingerprint(TestContent(5000, 1)));
}

TEST_F(EngineTest, WatchdogStopsAStalledTransferWithoutKillingIt) {
  ASSERT_NO_FATAL_FAILURE(RequireFaultServer());
  // At a 500 ms period the watchdog allows 12 silent ticks; with 30 ms test ticks it fires after
  // about 360 ms of real time.
  host.timerPeriodMs = 500;  // 12 ticks of silence
  const std::string content = TestContent(200000, 3);
  nginx.Put(L"stall.bin", content);
  TaskPtr task = Catalogue(L"stall.bin", fault->Url("stall", 50000) + L"stall.bin", content.size());
  Engine().AddToDownload(task, false);
  ASSERT_TRUE(Drive([&] { return task->state.load() == kTaskFailed; }, 10, 30));
  EXPECT_EQ(task->errorCount.load(), 1);
  // The watchdog's failure has already been counted. The transfer ending afterwards must not add a
  // second error or lower the power again.
  const double power = Engine().Power();

  // Without a further tick, the transfer notices and ends on its own,
  // leaving the task as the watchdog set it.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  // No Update runs here, so only the transfer itself can end: the loop just polls the live count
  // for up to five seconds.
  while (Engine().LiveTransfers() > 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(Engine().LiveTransfers(), 0);
  EXPECT_FALSE(task->inThread.load());
  EXPECT_EQ(task->state.load(), kTaskFailed);
  EXPECT_EQ(task->errorCount.load(), 1);
  EXPECT_DOUBLE_EQ(Engine().Power(), power);
  // The stalled transfer's partial file keeps exactly the 50000 bytes the fault server sent before
  // going silent.
  EXPECT_EQ(FileSize(dir / L"stall.bin.tmp"), 50000);

  // The retry resumes the partial file.
  task->serverUrl = nginx.Url() + L"stall.bin";
  ASSERT_TRUE(Drive([&] { return Finished(task); }));
  EXPECT_TRUE(task->resumed.load());
  EXPECT_EQ(task->resumeOffset.load(), 50000);
  EXPECT_EQ(Fingerprint(ReadAll(dir / L"stall.bin")), Fingerprint(content));
}

TEST_F(EngineTest, FiveErrorsSwitchToTheFallbackServer) {
  ASSERT_NO_FATAL_FAILURE(RequireFaultServer());
  // Every CDN attempt gets status 500. After five errors the engine switches to the fallback base,
  // which keeps the file's name. Ticks of 5 ms make the ten-tick error waits pass quickly.
  host.cdnUrl = fault->Url("status", 500);
  host.resourceUrl = nginx.Url();
  const std::string content = TestContent(7000, 4);
  nginx.Put(L"sw.bin", content);
  TaskPtr task = Catalogue(L"sw.bin", host.cdnUrl + L"sw.bin", content.size());
  Engine().AddToDownload(task, false);
  ASSERT_TRUE(Drive([&] { return Finished(task); }, 15, 5));
  EXPECT_EQ(task->switchCount.load(), 1);
  EXPECT_EQ(task->serverUrl, nginx.Url() + L"sw.bin");
  EXPECT_EQ(Fingerprint(ReadAll(dir / L"sw.bin")), Fingerprint(content));
}

TEST_F(EngineTest, ForegroundRequestPreemptsIdleTransfersThatLaterResume) {
  // Spread over a power of 5, this gives each idle transfer 150000 bytes/s, so the 300000-byte
  // files are still running when the client's request arrives.
  settings.freeDownloadSpeed = 5 * 150000;  // 150 KB/s per idle transfer
  host.stage = kStageClientShown;
  const std::string big1 = TestContent(300000, 5), big2 = TestContent(300000, 6);
  const std::string small = TestContent(20000, 7);
  nginx.Put(L"idle/b.bin", big1);
  nginx.Put(L"idle/c.bin", big2);
  nginx.Put(L"fg/a.bin", small);
  TaskPtr b = Catalogue(L"idle/b.bin", nginx.Url() + L"idle/b.bin", big1.size());
  TaskPtr c = Catalogue(L"idle/c.bin", nginx.Url() + L"idle/c.bin", big2.size());
  TaskPtr a = Catalogue(L"fg/a.bin", nginx.Url() + L"fg/a.bin", small.size());
  Engine().QueueIdle(b);
  Engine().QueueIdle(c);
  Engine().SetIdleStarted(true);
  ASSERT_TRUE(Drive([&] { return b->curSize.load() > 40000 && c->curSize.load() > 40000; }));
  EXPECT_EQ(b->state.load(), kTaskDownloading);

  // The foreground request marks both idle transfers preempted. They return to the idle queue,
  // keeping their ".tmp" files, and later resume from past 40000 bytes.
  EXPECT_TRUE(Engine().RequestFile(L"fg/a.bin", true, false));
  EXPECT_TRUE(b->preempted.load());
  EXPECT_TRUE(c->preempted.load());
  // Both give way and go back to the front of the idle queue.
  ASSERT_TRUE(Drive([&] { return Engine().IdleQueue().size() == 2u; }));
  EXPECT_EQ(Engine().FindDownload(L"idle/b.bin"), nullptr);
  EXPECT_GT(FileSize(dir / L"idle/b.bin.tmp"), 40000);
  EXPECT_GT(FileSize(dir / L"idle/c.bin.tmp"), 40000);

  ASSERT_TRUE(Drive([&] { return Finished(b) && Finished(c) && FileExists(dir / L"fg/a.bin"); }));
  EXPECT_TRUE(b->resumed.load());
  EXPECT_TRUE(c->resumed.load());
  EXPECT_GT(b->resumeOffset.load(), 40000);
  EXPECT_EQ(Fingerprint(ReadAll(dir / L"fg/a.bin")), Fingerprint(small));
  EXPECT_EQ(Fingerprint(ReadAll(dir / L"idle/b.bin")), Fingerprint(big1));
  EXPECT_EQ(Fingerprint(ReadAll(dir / L"idle/c.bin")), Fingerprint(big2));
}

TEST_F(EngineTest, IdleTasksStartWithoutASlot) {
  // With a single slot, one Update still starts all three idle tasks: idle transfers do not take
  // foreground slots. The 50000 bytes/s limit keeps them running until Reset.
  settings.downloadPower = 1;
  settings.maxDownloadPower = 1;
  settings.freeDownloadSpeed = 50000;
  host.stage = kStageClientShown;
  std::vector<std::weak_ptr<DownloadTask>> watched;
  {
    std::vector<TaskPtr> tasks;
    for (int i = 0; i < 3; ++i) {
      const std::wstring name = L"i" + std::to_wstring(i);
      nginx.Put(name, TestContent(400000, i));
      tasks.push_back(Catalogue(name, nginx.Url() + name, 400000));
      tasks.back()->idle = 1;
      Engine().AddToDownload(tasks.back(), true);
    }
    Engine().Update();
    for (const TaskPtr& task : tasks) EXPECT_EQ(task->state.load(), kTaskDownloading);
    EXPECT_EQ(Engine().LiveTransfers(), 3);
    for (const TaskPtr& task : tasks) watched.push_back(task);
  }
  // Reset empties every list while the transfers still run; they hold their
  // own references and let go when they have stopped.
  Engine().Reset();
  Engine().WaitForTransfers();
  for (const auto& task : watched) EXPECT_TRUE(task.expired());
}

TEST_F(EngineTest, IdleSpeedLimitHolds) {
  constexpr int64_t kLimit = 1000000;
  // At power 5 this gives the single idle transfer a limit of 1000000 bytes/s, which
  // CurrentIdleSpeedLimit must report.
  settings.freeDownloadSpeed = 5 * kLimit;
  host.stage = kStageClientShown;
  const std::string content = TestContent(3000000, 8);
  nginx.Put(L"slow.bin", content);
  TaskPtr task = Catalogue(L"slow.bin", nginx.Url() + L"slow.bin", content.size());
  Engine().QueueIdle(task);
  Engine().SetIdleStarted(true);
  Engine().Update();
  EXPECT_EQ(Engine().CurrentIdleSpeedLimit(), kLimit);
  const auto start = Clock::now();
  Clock::time_point pastFirstMegabyte{};
  while (!Finished(task) && Clock::now() - start < std::chrono::seconds(15)) {
    // The default time_point marks "not yet reached". The first megabyte is left out of the rate
    // check because a burst can pass before the limit takes hold.
    if (pastFirstMegabyte == Clock::time_point{} && task->curSize.load() >= 1000000) {
      pastFirstMegabyte = Clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Engine().Update();
  }
  ASSERT_TRUE(Finished(task));
  const auto end = Clock::now();
  // Measured over the last 2000000 bytes, the rate must be within 15% of the limit. The whole
  // 3000000 bytes must average under 1.15 times it. RecordProperty stores both figures in the test
  // report.
  const double overall = 3000000 / std::chrono::duration<double>(end - start).count();
  const double later = 2000000 / std::chrono::duration<double>(end - pastFirstMegabyte).count();
  RecordProperty("overall_bytes_per_second", std::to_string(static_cast<int64_t>(overall)));
  RecordProperty("after_first_megabyte", std::to_string(static_cast<int64_t>(later)));
  EXPECT_NEAR(later, kLimit, kLimit * 0.15);
  EXPECT_LT(overall, kLimit * 1.15);
  EXPECT_EQ(Fingerprint(ReadAll(dir / L"slow.bin")), Fingerprint(content));
}

// A partial file left by an earlier run is resumed only where a prefix of
// another version of the file would be caught: with no listed md5 (nothing
// to tell versions apart, as in a plain download list) or with verifymd5.
// Otherwise the old bytes would end up inside a file of the right size.
TEST_F(EngineTest, PartialFileOfAnEarlierRunIsResumedOnlyWhenAStaleOneWouldBeCaught) {
  host.cdnUrl = nginx.Url();
  const std::string content = TestContent(200000, 7);
  nginx.Put(L"p.my", content);
  WriteAll(dir / L"reference.bin", content);
  std::string good;
  ASSERT_TRUE(FileMd5Hex(dir / L"reference.bin", &good));
  const struct {
    const char* name;
    bool md5Listed;
    bool verify;
    std::string prefix;  // what the earlier run left
  } cases[] = {
      {"no md5, right prefix", false, false, content.substr(0, 50000)},
      {"md5 without verification, stale prefix", true, false, std::string(50000, 'X')},
      {"md5 with verification, stale prefix", true, true, std::string(50000, 'X')},
      {"md5 with verification, right prefix", true, true, content.substr(0, 50000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine per case, so this case's verifyMd5 takes effect; removing p.bin ensures a
    // download happens.
    engine.reset();
    settings.verifyMd5 = c.verify;
    RemoveFile(dir / L"p.bin");
    WriteAll(dir / L"p.bin.tmp", c.prefix);
    auto task = Catalogue(L"p.bin", nginx.Url() + L"p.my", static_cast<int64_t>(content.size()));
    if (c.md5Listed) task->md5 = FromUtf8(good);
    Engine().AddToDownload(task, false);
    ASSERT_TRUE(Drive([&] { return Finished(task); }, 20));
    // Every case must end with the right bytes: a stale prefix is either not resumed or caught by
    // the md5 check and fetched again.
    EXPECT_EQ(Fingerprint(ReadAll(dir / L"p.bin")), Fingerprint(content));
  }
}

}  // namespace
}  // namespace lumora
