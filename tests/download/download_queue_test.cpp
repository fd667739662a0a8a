// The engine's lists and the per-tick step, without network: requests,
// giving way to the client, the idle queue, the error and watchdog steps,
// progress lines, the all-done handling and pacing.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "canonical_path.h"
#include "download_manager.h"
#include "fake_engine_host.h"
#include "file_io.h"
#include "launch_stage.h"
#include "log_capture.h"
#include "speed_meter.h"
#include "test_servers.h"
#include "test_support.h"
#include "text.h"

namespace lumora {
namespace {

using test::ReadAll;
using test::WriteAll;

// Nothing listens on port 9 of loopback: a transfer started by mistake
// fails at once instead of hanging.
constexpr wchar_t kDeadUrl[] = L"http://127.0.0.1:9/";

class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.cdnUrl = L"http://cdn.example/res/";
    host.resourceUrl = L"http://fallback.example/res/";
  }

  TaskPtr AddCatalogue(const std::wstring& path, int64_t size = 100, int unzipType = 0) {
    auto task = std::make_shared<DownloadTask>();
    task->localPath = path;
    task->serverUrl = kDeadUrl + path;
    task->fullSize = size;
    task->unzipType = unzipType;
    task->md5 = L"m";
    engine->InsertTotal(task);
    return task;
  }

  void MakeEngine(EngineSettings settings = {}) {
    engine.reset();
    engine = std::make_unique<DownloadManager>(host, settings);
  }

  test::TempDir dir;
  test::FakeEngineHost host{dir.Path()};
  std::unique_ptr<DownloadManager> engine =
      std::make_unique<DownloadManager>(host, EngineSettings{});
};

TEST_F(QueueTest, RequestFileOutcomes) {
  AddCatalogue(L"data/present.txt");
  AddCatalogue(L"data/kept.bin", 100, kUnzipCompressed);
  TaskPtr missing = AddCatalogue(L"data/missing.txt");
  CreateDirectories(dir / L"data");
  WriteAll(dir / L"data/present.txt", "x");
  WriteAll(dir / L"data/kept.bin.qz", "x");

  EXPECT_FALSE(engine->RequestFile(L"Data\\Present.TXT", true, false));
  EXPECT_FALSE(engine->RequestFile(L"data/kept.bin", true, false));  // type 3: ".qz" counts
  EXPECT_EQ(engine->DownloadCount(), 0u);

  missing->errorCount = 3;
  missing->state = kTaskFailed;
  missing->preempted = true;  // left over from an idle transfer that finished anyway
  EXPECT_TRUE(engine->RequestFile(dir.Path() + L"Data\\Missing.txt", true, false));
  EXPECT_EQ(engine->FindDownload(L"data/missing.txt"), missing);
  EXPECT_EQ(missing->state.load(), kTaskWaiting);
  EXPECT_EQ(missing->errorCount.load(), 0);
  EXPECT_FALSE(missing->preempted.load());
  EXPECT_TRUE(missing->notifyPending.load());
  EXPECT_EQ(engine->Total(), 100);

  // Asked again while queued: nothing new, the notify wish is updated.
  EXPECT_FALSE(engine->RequestFile(L"data/missing.txt", false, false));
  EXPECT_FALSE(missing->notifyClient.load());
  EXPECT_EQ(engine->Total(), 100);
}

TEST_F(QueueTest, RequestOutsideTheCatalogueWritesTheMarker) {
  test::LogCapture log;
  EXPECT_TRUE(engine->RequestFile(L"maps/unknown.map", false, false));
  EXPECT_TRUE(test::IsTimeStamp(ReadAll(dir / L"maps/unknown.map.temp")));
  EXPECT_EQ(log.Count(L"文件不属于版本内的资源,路径是:"), 1);
  // A path that would leave the resource root is refused, no marker written.
  EXPECT_FALSE(engine->RequestFile(L"../escape.txt", false, false));
  EXPECT_FALSE(FileExists(dir / L"../escape.txt.temp"));
}

// "ok.txt\0junk" once reached the file system as "ok.txt": the good file
// was deleted. Requests the file system would read as another name, or as
// a device, are refused: nothing is queued, marked or deleted for them.
TEST_F(QueueTest, RequestsForNamesWindowsWouldChangeAreRefused) {
  AddCatalogue(L"ok.txt");
  WriteAll(dir / L"ok.txt", "good");
  test::LogCapture log;
  for (const std::wstring& path :
       {std::wstring(L"ok.txt\0junk", 11), std::wstring(L"ok.txt."), std::wstring(L"ok.txt "),
        std::wstring(L"CON"), std::wstring(L"data\\aux.txt"), std::wstring(L"a\x01.txt")}) {
    EXPECT_FALSE(engine->RequestFile(path, true, false));
    engine->ReportFileError(path, true);
  }
  EXPECT_EQ(ReadAll(dir / L"ok.txt"), "good");
  std::vector<std::string> names;  // no ".temp" marker either
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(dir.Path()))) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"ok.txt"});
  EXPECT_EQ(engine->DownloadCount(), 0u);
  EXPECT_EQ(log.Count(L"客户端请求的文件路径不安全,已拒绝:ok.txt\\x00junk,原因:control character"),
            2);
  EXPECT_EQ(log.Count(L"已拒绝:con,原因:Windows device name"), 2);
}

TEST_F(QueueTest, RequestsWaitWhilePackPiecesDownload) {
  WriteAll(dir / L"p_packs.t",
           "TARGETTITLE=packs\nfinishname=p.7z,file=p/1,size=5,allsize=5,first=1\n");
  PackFilesMap files;
  engine->ReadPackManifest(dir / L"p_packs.t", files);
  engine->Packs()[0]->state = 1;
  TaskPtr wanted = AddCatalogue(L"a.txt");
  AddCatalogue(L"present.txt");
  WriteAll(dir / L"present.txt", "x");

  EXPECT_FALSE(engine->RequestFile(L"a.txt", true, false));
  EXPECT_FALSE(engine->RequestFile(L"present.txt", false, false));
  EXPECT_EQ(engine->WaitListSize(), 2u);
  EXPECT_EQ(engine->DownloadCount(), 0u);
  // The parked requests in arrival order, as the debug window lists them.
  const std::vector<TaskPtr> parked = engine->WaitTasks();
  ASSERT_EQ(parked.size(), 2u);
  EXPECT_EQ(parked[0]->localPath, L"a.txt");
  EXPECT_TRUE(parked[0]->notifyClient.load());
  EXPECT_EQ(parked[1]->localPath, L"present.txt");

  engine->Packs()[0]->state = 3;
  engine->ProcessWaitList();  // not installed at all: needs an update
  EXPECT_EQ(engine->WaitListSize(), 0u);
  EXPECT_EQ(engine->FindDownload(L"a.txt"), wanted);
  EXPECT_TRUE(wanted->notifyClient.load());
}

TEST_F(QueueTest, ForegroundRequestMakesIdleTasksGiveWay) {
  TaskPtr running = AddCatalogue(L"idle/running.bin");
  TaskPtr waiting = AddCatalogue(L"idle/waiting.bin");
  for (const TaskPtr& task : {running, waiting}) {
    task->idle = 1;
    engine->AddToDownload(task, true);
  }
  running->state = kTaskDownloading;
  running->inThread = true;  // as if its transfer were on the wire
  AddCatalogue(L"fg.bin");

  EXPECT_TRUE(engine->RequestFile(L"fg.bin", false, false));
  EXPECT_TRUE(running->preempted.load());
  EXPECT_FALSE(running->abort.load());
  EXPECT_FALSE(running->moveToIdle.load());
  EXPECT_TRUE(waiting->moveToIdle.load());
  EXPECT_FALSE(waiting->preempted.load());

  // The foreground task waits for a retry, so no transfer starts; the
  // running idle transfer goes on past the watchdog.
  TaskPtr fg = engine->FindDownload(L"fg.bin");
  fg->state = kTaskFailed;
  fg->errorWait = 100;
  running->timeoutTicks = 1000;

  // The next tick moves the waiting one back to the idle queue; the
  // running one stays listed until its transfer has given way.
  engine->Update();
  EXPECT_EQ(engine->IdleQueue(), std::vector<TaskPtr>{waiting});
  EXPECT_EQ(engine->FindDownload(L"idle/waiting.bin"), nullptr);
  EXPECT_EQ(engine->FindDownload(L"idle/running.bin"), running);
  EXPECT_EQ(running->state.load(), kTaskDownloading);

  running->inThread = false;
  running->state = kTaskWaiting;  // its transfer ended as preempted ones do
  running->moveToIdle = true;
  engine->Update();
  // The latest to give way goes first; only the foreground task is left.
  EXPECT_EQ(engine->IdleQueue(), (std::vector<TaskPtr>{running, waiting}));
  EXPECT_EQ(engine->DownloadTasks(), std::vector<TaskPtr>{fg});
  for (const TaskPtr& task : {running, waiting}) {
    EXPECT_FALSE(task->moveToIdle.load());
    EXPECT_FALSE(task->preempted.load());
    EXPECT_EQ(task->idle.load(), 1);
  }
  EXPECT_EQ(fg->state.load(), kTaskFailed);
  engine->Reset();
}

TEST_F(QueueTest, ForegroundRequestForAQueuedIdleFileClearsItsIdleState) {
  TaskPtr task = AddCatalogue(L"a.bin");
  task->idle = 1;
  engine->AddToDownload(task, true);
  task->preempted = true;
  EXPECT_FALSE(engine->RequestFile(L"a.bin", true, false));
  EXPECT_EQ(task->idle.load(), 0);
  EXPECT_FALSE(task->preempted.load());
  EXPECT_TRUE(task->notifyPending.load());
}

TEST_F(QueueTest, StageNineFreezesEverything) {
  host.stage = kStageCompare;
  TaskPtr task = AddCatalogue(L"a.bin");
  engine->AddToDownload(task, false);
  for (int i = 0; i < 5; ++i) {
    engine->Update();
    engine->RunStartStep();
  }
  EXPECT_EQ(task->state.load(), kTaskWaiting);
  EXPECT_EQ(engine->LiveTransfers(), 0);
}

TEST_F(QueueTest, FinishedTasksAreRecordedAndHandedToTheUnpacker) {
  TaskPtr plain = AddCatalogue(L"plain.bin");
  TaskPtr unrecorded = AddCatalogue(L"updater.exe");
  unrecorded->recordInstalled = false;
  TaskPtr packed = AddCatalogue(L"packed.bin", 100, kUnzipLzari);
  TaskPtr unpacked = AddCatalogue(L"unpacked.bin", 100, kUnzipLzari);
  for (const TaskPtr& task : {plain, unrecorded, packed, unpacked})
    engine->AddToDownload(task, false);
  plain->state = kTaskDownloaded;
  unrecorded->state = kTaskDownloaded;
  packed->state = kTaskAwaitingUnzip;
  unpacked->state = kTaskUnzipped;
  engine->Update();
  engine->Update();
  EXPECT_EQ(plain->state.load(), kTaskDone);
  EXPECT_EQ(unpacked->state.load(), kTaskDone);
  EXPECT_TRUE(engine->FindInstalled(L"plain.bin"));
  EXPECT_TRUE(engine->FindInstalled(L"unpacked.bin"));
  EXPECT_FALSE(engine->FindInstalled(L"updater.exe"));
  EXPECT_EQ(host.Unzip(), std::vector<TaskPtr>{packed});  // queued once
  EXPECT_EQ(packed->state.load(), kTaskAwaitingUnzip);
}

// A stop or a return to the start screen empties the lists between two
// ticks: a file already in its place is recorded all the same, so the
// installed list written next does not keep naming the bytes it replaced.
TEST_F(QueueTest, FilesInPlaceBeforeAResetStayRecorded) {
  const struct {
    const wchar_t* path;
    int state;
    bool recordInstalled;
    bool recorded;
  } cases[] = {
      {L"downloaded.bin", kTaskDownloaded, true, true},
      {L"unzipped.bin", kTaskUnzipped, true, true},
      {L"updater.exe", kTaskDownloaded, false, false},
      {L"awaiting.bin", kTaskAwaitingUnzip, true, false},
      {L"downloading.bin", kTaskDownloading, true, false},
  };
  std::vector<TaskPtr> tasks;
  for (const auto& c : cases) {
    TaskPtr task = AddCatalogue(c.path);
    task->recordInstalled = c.recordInstalled;
    engine->AddToDownload(task, false);
    task->state = c.state;
    tasks.push_back(task);
  }
  engine->Reset();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(engine->FindInstalled(cases[i].path).has_value(), cases[i].recorded)
        << ToUtf8(cases[i].path);
  }
}

TEST_F(QueueTest, AllDoneHandlingByStage) {
  struct Case {
    int stage;
    int clientStarts, updaterStarts, uiFinished;
    bool point;
  };
  const Case cases[] = {
      {kStageDownload, 1, 0, 0, true},
      {kStageSelfDownload, 0, 1, 0, true},
      {kStageUiUpdate, 0, 0, 1, false},
      {kStageClientShown, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    test::FakeEngineHost caseHost(dir.Path());
    caseHost.stage = c.stage;
    DownloadManager caseEngine(caseHost, EngineSettings{});
    auto task = std::make_shared<DownloadTask>();
    task->localPath = L"x";
    task->fullSize = 10;
    caseEngine.AddToDownload(task, false);
    task->state = kTaskDone;
    caseEngine.Update();
    EXPECT_EQ(caseEngine.DownloadCount(), 0u) << c.stage;
    EXPECT_EQ(caseHost.clientStarts.load(), c.clientStarts) << c.stage;
    EXPECT_EQ(caseHost.updaterStarts.load(), c.updaterStarts) << c.stage;
    EXPECT_EQ(caseHost.uiUpdatesFinished.load(), c.uiFinished) << c.stage;
    EXPECT_EQ(caseHost.Points(), c.point ? std::vector<int>{900} : std::vector<int>{}) << c.stage;
    if (c.stage == kStageDownload) {
      EXPECT_EQ(caseHost.Stages(), std::vector<int>{kStageClientStart});
    }
    if (c.stage == kStageUiUpdate) {
      EXPECT_EQ(caseEngine.Total(), 0);
    }
  }
}

TEST_F(QueueTest, ProgressLinesForRequestedFilesAndPacks) {
  TaskPtr task = AddCatalogue(L"Data/A.png", 300);
  engine->AddToDownload(task, false);
  task->notifyClient = true;
  task->notifyPending = true;
  task->curSize = 120;
  task->state = kTaskFailed;
  task->errorWait = 100;  // stay put
  WriteAll(dir / L"p_packs.t",
           "TARGETTITLE=packs\n"
           "finishname=First.7z,file=f/1,size=5,allsize=5,first=1\n"
           "finishname=Later.7z,file=l/1,size=5,allsize=10\n"
           "finishname=Later.7z,file=l/2,size=5,allsize=10\n");
  PackFilesMap files;
  engine->ReadPackManifest(dir / L"p_packs.t", files);
  for (const PackPtr& pack : engine->Packs()) {
    pack->state = 1;
    for (const TaskPtr& piece : pack->pieces) piece->curSize = 3;
  }
  engine->Update();
  engine->Update();  // no new data: no second "downloadinfo" line
  const std::wstring root = CanonicalPath(dir.Path());
  const std::vector<std::wstring> expected = {
      L"downloadinfo,file=" + root + L"data/a.png#fullsize=300#cursize=120",
      L"downloadinfopack,file=" + root + L"later.7z#fullsize=10#cursize=6",
      L"downloadinfopack,file=" + root + L"later.7z#fullsize=10#cursize=6",
  };
  EXPECT_EQ(host.Sent(), expected);
  engine->Reset();
}

// A catalogue entry holds no address until its first transfer: it gets the
// CDN one then, and a server switch works on it as on any other.
TEST_F(QueueTest, CatalogueEntryGetsItsAddressWhenItsTransferStarts) {
  host.cdnUrl = L"http://127.0.0.1:9/Res/";
  host.resourceUrl = L"http://127.0.0.1:9/fallback/";
  test::WriteAll(dir / L"newver_t", "file=Data\\A.bin,idx=AB 7,size=3\n");
  engine->ReadVersionManifest(dir / L"newver_t");
  const TaskPtr task = engine->FindTotal(L"data/a.bin");
  ASSERT_NE(task, nullptr);
  EXPECT_TRUE(task->serverUrl.empty());
  EXPECT_EQ(TaskServerUrl(*task, host.cdnUrl), L"http://127.0.0.1:9/res/ab%207.my");

  host.stage = kStageDownload;
  ASSERT_TRUE(engine->RequestFile(L"data/a.bin", false, false));
  engine->Update();
  EXPECT_EQ(task->serverUrl, L"http://127.0.0.1:9/res/ab%207.my");
  engine->WaitForTransfers();
  task->state = kTaskFailed;
  task->errorCount = 5;
  engine->Update();
  EXPECT_EQ(task->serverUrl, L"http://127.0.0.1:9/fallback/ab%207.my");
  engine->Reset();
  engine->WaitForTransfers();
}

TEST_F(QueueTest, ErrorStepRetriesAndSwitchesServers) {
  test::LogCapture log;
  host.cdnUrl = L"http://CDN.example/Res/";  // catalogue URLs are lower case
  TaskPtr task = AddCatalogue(L"a.bin");
  task->serverUrl = L"http://cdn.example/res/77.my";
  engine->AddToDownload(task, false);
  host.stage = kStageDownload;

  task->state = kTaskFailed;
  task->errorCount = 5;
  engine->Update();
  EXPECT_EQ(task->serverUrl, L"http://fallback.example/res/77.my");
  EXPECT_EQ(task->errorCount.load(), 0);
  EXPECT_EQ(task->switchCount.load(), 1);
  EXPECT_EQ(task->errorWait.load(), 10);
  for (int i = 0; i < 10; ++i) engine->Update();
  EXPECT_EQ(task->state.load(), kTaskFailed);
  EXPECT_EQ(task->errorWait.load(), 0);

  // Back the other way on the next switch.
  task->errorCount = 5;
  engine->Update();
  EXPECT_EQ(task->serverUrl, L"http://CDN.example/Res/77.my");
  EXPECT_EQ(log.Count(L"文件下载失败次数过多,切换下载地址到:"), 2);
  EXPECT_EQ(log.Count(L"更换服务器的次数超过7次"), 0);

  // With "-1" as the fallback, the count resets and the address stays.
  host.resourceUrl = L"-1";
  task->switchCount = 4;
  task->errorCount = 5;
  engine->Update();
  EXPECT_EQ(task->serverUrl, L"http://CDN.example/Res/77.my");
  EXPECT_EQ(task->errorCount.load(), 0);
  EXPECT_EQ(log.Count(L"更换服务器的次数超过7次,判定为卡住下载"), 1);
  engine->Reset();
}

TEST_F(QueueTest, WatchdogLengthFollowsTheTimerPeriod) {
  for (const auto& [period, ticks] : {std::pair{50, 60}, std::pair{500, 12}}) {
    host.timerPeriodMs = period;
    MakeEngine();
    TaskPtr task = AddCatalogue(L"stuck.bin");
    engine->AddToDownload(task, false);
    task->state = kTaskDownloading;  // as if a transfer ran and went silent
    task->timeoutTicks = engine->WatchdogTicks();
    const uint32_t generation = task->generation.load();
    for (int i = 0; i < ticks - 1; ++i) engine->Update();
    EXPECT_EQ(task->state.load(), kTaskDownloading) << period;
    engine->Update();
    EXPECT_EQ(task->state.load(), kTaskFailed) << period;
    EXPECT_EQ(task->errorCount.load(), 1);
    EXPECT_NE(task->generation.load(), generation);  // the transfer is told to stop
    engine->Reset();
  }
}

TEST_F(QueueTest, SlotsBoundForegroundTransfersOnly) {
  std::vector<TaskPtr> busy;
  for (int i = 0; i < 5; ++i) {
    TaskPtr task = AddCatalogue(L"busy" + std::to_wstring(i));
    engine->AddToDownload(task, false);
    task->state = kTaskDownloading;
    task->timeoutTicks = 1000;
    busy.push_back(task);
  }
  TaskPtr sixth = AddCatalogue(L"sixth");
  engine->AddToDownload(sixth, false);
  engine->Update();
  EXPECT_EQ(sixth->state.load(), kTaskWaiting);

  // One slot frees: the next tick starts the waiting task. (Between ticks
  // the start step counts transfers by their threads, which these fakes
  // lack; EngineTest covers it with real transfers.)
  busy[0]->state = kTaskDownloaded;
  engine->Update();
  EXPECT_NE(sixth->state.load(), kTaskWaiting);
  engine->Reset();
  engine->WaitForTransfers();
}

TEST_F(QueueTest, TaskWhoseThreadStillWindsDownDoesNotStartAgain) {
  // One slot. The failed transfer's thread is held after its transfer
  // returned, while it still counts as running: a retry started now would
  // be a second transfer beside it, hidden from the count once the first
  // thread leaves.
  EngineSettings settings;
  settings.downloadPower = settings.minDownloadPower = settings.maxDownloadPower = 1;
  MakeEngine(settings);
  std::mutex lock;
  std::condition_variable wake;
  int ended = 0;
  bool release = false;
  engine->SetTransferEndHookForTesting([&](DownloadTask&) {
    std::unique_lock<std::mutex> guard(lock);
    if (++ended > 1) return;
    wake.notify_all();
    wake.wait(guard, [&] { return release; });
  });
  TaskPtr task = AddCatalogue(L"retry.bin");  // the dead address fails at once
  engine->AddToDownload(task, false);
  engine->Update();
  {
    std::unique_lock<std::mutex> guard(lock);
    wake.wait(guard, [&] { return ended > 0; });
  }
  ASSERT_EQ(task->state.load(), kTaskFailed);
  engine->Update();  // the error step makes it wait for a slot again
  engine->Update();
  engine->RunStartStep();
  EXPECT_EQ(task->state.load(), kTaskWaiting);
  EXPECT_EQ(engine->LiveTransfers(), 1);

  {
    std::lock_guard<std::mutex> guard(lock);
    release = true;
  }
  wake.notify_all();
  engine->WaitForTransfers();
  EXPECT_EQ(engine->RunningTransfers(), 0);
  engine->Update();  // now it may run again
  EXPECT_NE(task->state.load(), kTaskWaiting);
  engine->Reset();
  engine->WaitForTransfers();
}

// While the game runs the timer ticks every 500 ms: a file the client asks
// for must start at once, not on the next tick; background requests keep
// the tick's pace.
TEST_F(QueueTest, OnlyForegroundRequestsThatListATaskAskForAStartStep) {
  AddCatalogue(L"wanted.bin");
  AddCatalogue(L"present.bin");
  WriteAll(dir / L"present.bin", "x");
  struct Case {
    const wchar_t* path;
    bool idle;
    bool startStep;
  } cases[] = {
      {L"wanted.bin", true, false},    // the idle pump: the tick starts it
      {L"wanted.bin", false, true},    // the client: started at once
      {L"present.bin", false, false},  // nothing to fetch
      {L"unknown.bin", false, false},  // only a ".temp" marker
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path) + (c.idle ? " idle" : " foreground"));
    engine->Reset();
    AddCatalogue(L"wanted.bin");
    AddCatalogue(L"present.bin");
    host.WaitStartRequest(0);  // forget earlier requests
    engine->RequestFile(c.path, true, c.idle);
    EXPECT_EQ(host.WaitStartRequest(0), c.startStep);
  }
}

// The start step that follows a transfer's end finishes its task, so the
// client hears of its file without waiting for the timer. Transfers go to a
// dead address; the end hook makes each look successful, as a finished
// download leaves its task.
TEST_F(QueueTest, StartStepFinishesTasksWhoseTransferEnded) {
  struct Case {
    const char* name;
    int unzipType;
    bool notify;
    bool dropped;  // taken off the list before the start step
    int state;     // after the start step
    bool line;
    bool unzip;
  } cases[] = {
      {"plain file for the client", kUnzipNone, true, false, kTaskDone, true, false},
      {"plain file, nobody waits", kUnzipNone, false, false, kTaskDone, false, false},
      {"LZARI file goes to the unpacker", kUnzipLzari, true, false, kTaskAwaitingUnzip, false,
       true},
      {"dropped from the list", kUnzipNone, true, true, kTaskDownloaded, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeEngine();
    engine->SetTransferEndHookForTesting([](DownloadTask& task) {
      task.curSize = task.fullSize;
      task.state = task.unzipType == kUnzipNone ? kTaskDownloaded : kTaskAwaitingUnzip;
    });
    const std::wstring path = L"f" + std::to_wstring(c.unzipType) + L".bin";
    TaskPtr task = AddCatalogue(path, 300, c.unzipType);
    const size_t sentBefore = host.Sent().size();
    const size_t unzipBefore = host.Unzip().size();
    host.WaitStartRequest(0);
    ASSERT_TRUE(engine->RequestFile(path, c.notify, false));
    ASSERT_TRUE(host.WaitStartRequest(0));
    engine->RunStartStep();  // starts the transfer
    engine->WaitForTransfers();
    ASSERT_EQ(task->state.load(), c.unzipType == kUnzipNone ? kTaskDownloaded : kTaskAwaitingUnzip);
    ASSERT_TRUE(host.WaitStartRequest(0));  // the ended transfer asked for one
    if (c.dropped) engine->GiveUp(task);
    engine->RunStartStep();
    EXPECT_EQ(task->state.load(), c.state);
    const std::vector<std::wstring> sent = host.Sent();
    std::vector<std::wstring> lines(sent.begin() + static_cast<long>(sentBefore), sent.end());
    std::vector<std::wstring> expected;
    if (c.line) {
      expected.push_back(L"downloadinfo,file=" + CanonicalPath(dir.Path()) + path +
                         L"#fullsize=300#cursize=300");
    }
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(host.Unzip().size() - unzipBefore, c.unzip ? 1u : 0u);
    EXPECT_EQ(engine->FindInstalled(path).has_value(), c.state == kTaskDone);
    // The tick after it has nothing left to say about the file.
    engine->Update();
    EXPECT_EQ(host.Sent().size(), sent.size());
    engine->Reset();
  }
}

// A compressed file the unzip thread has decoded is finished by the next
// start step, which the note asks for: the client's line does not wait for
// the tick.
TEST_F(QueueTest, AnUnpackedFileIsFinishedByTheStartStepItAsksFor) {
  engine->SetTransferEndHookForTesting([](DownloadTask& task) {
    task.curSize = task.fullSize;
    task.state = kTaskAwaitingUnzip;
  });
  TaskPtr task = AddCatalogue(L"packed.bin", 300, kUnzipLzari);
  ASSERT_TRUE(engine->RequestFile(L"packed.bin", true, false));
  engine->RunStartStep();
  engine->WaitForTransfers();
  engine->RunStartStep();  // hands it to the unpacker
  ASSERT_EQ(host.Unzip().size(), 1u);
  const size_t sentBefore = host.Sent().size();
  host.WaitStartRequest(0);

  task->state = kTaskUnzipped;  // what the unpacker leaves
  engine->NoteUnpacked(task);
  ASSERT_TRUE(host.WaitStartRequest(0));
  engine->RunStartStep();
  EXPECT_EQ(task->state.load(), kTaskDone);
  const std::vector<std::wstring> sent = host.Sent();
  ASSERT_EQ(sent.size(), sentBefore + 1);
  EXPECT_EQ(sent.back(), L"downloadinfo,file=" + CanonicalPath(dir.Path()) +
                             L"packed.bin#fullsize=300#cursize=300");

  // A note about a task that failed to unpack changes nothing.
  TaskPtr other = AddCatalogue(L"other.bin", 300, kUnzipLzari);
  other->state = kTaskFailed;
  engine->NoteUnpacked(other);
  engine->RunStartStep();
  EXPECT_EQ(host.Sent().size(), sent.size());
}

// Idle transfers told to give way can take a while to notice (a throttled
// one sleeps between reads). They hold their threads until then, but not
// the client's slot.
TEST_F(QueueTest, IdleTransfersGivingWayDoNotHoldTheClientsSlot) {
  std::mutex lock;
  std::condition_variable wake;
  int held = 0;
  bool release = false;
  engine->SetTransferEndHookForTesting([&](DownloadTask& task) {
    if (task.localPath.compare(0, 4, L"idle") != 0) return;
    std::unique_lock<std::mutex> guard(lock);
    ++held;
    wake.notify_all();
    wake.wait(guard, [&] { return release; });
  });
  for (int i = 0; i < 5; ++i) engine->QueueIdle(AddCatalogue(L"idle" + std::to_wstring(i)));
  engine->SetIdleStarted(true);
  host.stage = kStageClientShown;
  engine->Update();  // power 5: every slot runs an idle transfer
  {
    std::unique_lock<std::mutex> guard(lock);
    wake.wait(guard, [&] { return held == 5; });
  }
  TaskPtr wanted = AddCatalogue(L"wanted.bin");
  EXPECT_TRUE(engine->RequestFile(L"wanted.bin", true, false));
  EXPECT_EQ(engine->RunningTransfers(), 5);
  EXPECT_EQ(engine->TransfersHoldingSlots(), 0);
  engine->RunStartStep();
  EXPECT_NE(wanted->state.load(), kTaskWaiting);
  {
    std::lock_guard<std::mutex> guard(lock);
    release = true;
  }
  wake.notify_all();
  engine->WaitForTransfers();
  engine->Reset();
}

TEST_F(QueueTest, IdlePumpRunsOnlyWithoutForegroundWork) {
  std::vector<TaskPtr> idle;
  for (int i = 0; i < 8; ++i) {
    TaskPtr task = AddCatalogue(L"idle" + std::to_wstring(i));
    engine->QueueIdle(task);
    idle.push_back(task);
  }
  WriteAll(dir / L"idle0", "present");  // skipped without using a slot
  host.stage = kStageClientShown;

  engine->Update();  // the queue has not been built yet
  EXPECT_EQ(engine->DownloadCount(), 0u);

  engine->SetIdleStarted(true);
  host.idleHold = true;
  engine->Update();
  EXPECT_EQ(engine->DownloadCount(), 0u);

  host.idleHold = false;
  TaskPtr fg = AddCatalogue(L"fg");
  engine->AddToDownload(fg, false);
  fg->state = kTaskFailed;
  fg->errorWait = 100;
  engine->Update();  // a foreground task is listed: no pump
  EXPECT_EQ(engine->DownloadCount(), 1u);

  engine->Reset();
  for (const TaskPtr& task : idle) {
    engine->InsertTotal(task);
    engine->QueueIdle(task);
  }
  engine->SetIdleStarted(true);
  host.stage = kStageClientShown;
  // Between ticks nothing is pumped: small files pass libcurl's speed limit
  // before it bites, so the tick is what keeps background work gentle.
  engine->RunStartStep();
  EXPECT_EQ(engine->DownloadCount(), 0u);
  engine->Update();  // power 5: five requests admitted, the present file skipped
  EXPECT_EQ(engine->DownloadCount(), 5u);
  EXPECT_EQ(engine->FindDownload(L"idle0"), nullptr);
  EXPECT_EQ(engine->IdleQueue().size(), 2u);
  for (const TaskPtr& task : engine->DownloadTasks()) {
    EXPECT_EQ(task->idle.load(), 1);
    EXPECT_NE(task->state.load(), kTaskWaiting);  // idle tasks start without a slot
  }
  engine->Reset();
  engine->WaitForTransfers();
}

TEST_F(QueueTest, ReportFileErrorDeletesAndRequeues) {
  TaskPtr present = AddCatalogue(L"bad.bin");
  WriteAll(dir / L"bad.bin", "corrupt");
  host.stage = kStageCompare;
  engine->ReportFileError(L"bad.bin", true);
  EXPECT_FALSE(FileExists(dir / L"bad.bin"));
  EXPECT_EQ(engine->FindDownload(L"bad.bin"), present);
  EXPECT_TRUE(present->notifyPending.load());

  present->state = kTaskDownloaded;
  engine->ReportFileError(L"bad.bin", false);
  EXPECT_EQ(present->state.load(), kTaskFailed);
  EXPECT_FALSE(present->notifyClient.load());
}

TEST_F(QueueTest, RequestRecordingReportsEachCatalogueFileOnce) {
  EngineSettings settings;
  settings.recordClientRequest = true;
  MakeEngine(settings);
  AddCatalogue(L"a.bin", 42);
  WriteAll(dir / L"a.bin", "x");
  engine->RequestFile(L"a.bin", false, false);
  engine->RequestFile(L"A.BIN", false, false);
  engine->RequestFile(L"not/listed", false, false);
  EXPECT_EQ(host.Records(), std::vector<std::wstring>{L"a.bin,42"});
}

TEST_F(QueueTest, ResetEmptiesEveryList) {
  TaskPtr task = AddCatalogue(L"a");
  engine->AddToDownload(task, false);
  engine->QueueIdle(AddCatalogue(L"b"));
  engine->SetIdleStarted(true);
  engine->Reset();
  EXPECT_TRUE(task->abort.load());
  EXPECT_EQ(engine->DownloadCount(), 0u);
  EXPECT_TRUE(engine->TotalTasks().empty());
  EXPECT_TRUE(engine->IdleQueue().empty());
  EXPECT_FALSE(engine->IdleStarted());
  EXPECT_EQ(engine->Total(), 0);
}

TEST_F(QueueTest, SpeedMeterSamplesTheDownloadList) {
  engine->SampleSpeed();
  EXPECT_EQ(engine->SpeedText(), L"");
  TaskPtr a = AddCatalogue(L"a"), b = AddCatalogue(L"b");
  host.stage = kStageCompare;
  engine->AddToDownload(a, false);
  engine->AddToDownload(b, false);
  a->curSize = 1000000;
  b->curSize = 48576;
  engine->SampleSpeed();
  EXPECT_EQ(engine->SpeedText(), L"1.00MB/s");
  a->curSize = 1001024;
  engine->SampleSpeed();
  EXPECT_EQ(engine->SpeedText(), L"1.00KB/s");
  engine->ClearDownloadList();
  engine->SampleSpeed();  // an empty list clears the text
  EXPECT_EQ(engine->SpeedText(), L"");
  // The meter thread starts and stops promptly.
  engine->StartSpeedMeter();
  engine->StopSpeedMeter();
}

TEST(Pacing, PowerFollowsSuccessAndFailure) {
  DownloadPower power(5, 1, 5);
  const std::pair<double, int> afterFailures[] = {{4.5, 4}, {4.05, 4}, {3.645, 3}};
  for (const auto& [value, slots] : afterFailures) {
    power.Lower();
    EXPECT_NEAR(power.Value(), value, 1e-9);
    EXPECT_EQ(power.Slots(0), slots);
  }
  power.Raise();
  EXPECT_NEAR(power.Value(), 4.0095, 1e-9);
  EXPECT_EQ(power.Slots(0), 4);
  EXPECT_EQ(power.Slots(3), 1);
  for (int i = 0; i < 50; ++i) power.Lower();
  EXPECT_DOUBLE_EQ(power.Value(), 1);  // one foreground transfer always runs
  for (int i = 0; i < 50; ++i) power.Raise();
  EXPECT_DOUBLE_EQ(power.Value(), 5);
  EXPECT_EQ(power.IdleSpeedLimit(548576), 109715);
  EXPECT_DOUBLE_EQ(DownloadPower(9, 1, 5).Value(), 5);  // the start is clamped too
}

TEST(Pacing, SpeedText) {
  const std::pair<int64_t, const wchar_t*> cases[] = {
      {0, L"0.00KB"},       {512, L"0.50KB"},     {1048575, L"1024.00KB"},
      {1048576, L"1.00MB"}, {1572864, L"1.50MB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatSpeed(bytes), text) << bytes;

  SpeedMeter meter;
  meter.Sample(false, 1048576);
  EXPECT_EQ(meter.Text(), L"1.00MB/s");
  meter.Sample(false, 1048576 + 2048);
  EXPECT_EQ(meter.Text(), L"2.00KB/s");
  meter.Sample(false, 100);  // a task left the list: not a negative speed
  EXPECT_EQ(meter.Text(), L"0.00KB/s");
  meter.Sample(true, 0);
  EXPECT_EQ(meter.Text(), L"");
}

}  // namespace
}  // namespace lumora
