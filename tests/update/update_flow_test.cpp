// The update flow end to end: a small game published with the publisher,
// served by nginx on loopback, fetched by the real engine driven the way
// the launcher's main thread drives it; results are checked on disk.
#include "update_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "canonical_path.h"
#include "download_manager.h"
#include "file_io.h"
#include "flow_test_host.h"
#include "launch_stage.h"
#include "log_capture.h"
#include "manifest.h"
#include "publisher.h"
#include "test_servers.h"
#include "test_support.h"
#include "text.h"

namespace lumora {
namespace {

using test::FlowHost;
using test::ReadAll;
using test::TempDir;
using test::TestContent;
using test::WriteAll;

// A text that LZARI shrinks well.
std::string Text(const std::string& seed, size_t lines) {
  std::string text;
  for (size_t i = 0; i < lines; ++i) text += seed + " line " + std::to_string(i % 37) + "\n";
  return text;
}

// The game every flow test publishes: three packs ("a_rest", "b_first" and
// "c_rest", so name order differs from file order), files needed first,
// loose files in no pack and the scene list.
std::map<std::wstring, std::string> SmallGame() {
  return {
      {L"bin/client.exe", TestContent(30000, 1)},
      {L"data/system/AdvLoadSceneObjects_t.txt",
       "rem scene objects, in load order\n"
       "file=Data\\Scene\\S3.txt,size=1\n"
       "file=data/scene/s1.txt\n"
       "file=data/notinversion.txt\n"},
      {L"data/ui/start.png", TestContent(5000, 2)},
      {L"data/ui/login.png", TestContent(6000, 3)},
      {L"data/scene/s1.txt", Text("scene one", 400)},
      {L"data/scene/s2.txt", Text("scene two", 400)},
      {L"data/scene/s3.txt", Text("scene three", 400)},
      {L"data/sound/music.ogg", TestContent(20000, 4)},
      {L"data/loose/readme.txt", Text("loose", 100)},
      {L"data/loose/extra.png", TestContent(3000, 5)},
  };
}

constexpr char kPacks[] =
    "# later packs in name order: a_rest before c_rest\n"
    "c_rest rest data/sound\n"
    "b_first first data/ui data/system bin\n"
    "a_rest rest data/scene\n";
constexpr char kNeedFirst[] =
    "bin/client.exe\ndata/ui/start.png\ndata/system/**\ndata/loose/readme.txt\n";

class UpdateFlowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(nginx.Running()) << nginx.Error(); }

  void TearDown() override {
    if (flow) flow->Stop();
    if (engine) engine->WaitForTransfers();
  }

  // Publishes `files` as version `version` into the served folder.
  void Publish(const std::string& version, const std::map<std::wstring, std::string>& files,
               const std::string& packs = kPacks, const std::string& needFirst = kNeedFirst,
               int lzariMinGain = publish::kDefaultLzariMinGain) {
    TempDir game;
    for (const auto& [path, bytes] : files) {
      CreateDirectories(DirectoryPart(game / path));
      WriteAll(game / path, bytes);
    }
    publish::PublishOptions options;
    options.version = version;
    options.gameDir = ToUtf8(game / L"");
    options.outDir = ToUtf8(nginx.Root());
    if (!packs.empty()) {
      WriteAll(game.Path() + L"../packs-" + FromUtf8(version) + L".txt", packs);
      options.packsFile = ToUtf8(game.Path() + L"../packs-" + FromUtf8(version) + L".txt");
    }
    if (!needFirst.empty()) {
      WriteAll(game.Path() + L"../needfirst-" + FromUtf8(version) + L".txt", needFirst);
      options.needFirstFile = ToUtf8(game.Path() + L"../needfirst-" + FromUtf8(version) + L".txt");
    }
    options.pieceSize = 4096;
    options.fixedTime = 1700000000;
    options.lzariMinGain = lzariMinGain;
    std::string error;
    ASSERT_EQ(publish::Publish(options, nullptr, nullptr, &error), publish::PublishResult::kOk)
        << error;
  }

  // A fresh engine, host and flow on the resource root.
  void Start() {
    flow.reset();
    engine.reset();
    host = std::make_unique<FlowHost>(root.Path());
    host->cdnUrl = nginx.Url();
    engine = std::make_unique<DownloadManager>(*host, EngineSettings());
    flow = std::make_unique<UpdateFlow>(*engine, *host);
    host->flow = flow.get();
    host->engine = engine.get();
  }

  UpdateRequest Request(const std::string& version) {
    UpdateRequest request;
    request.version = FromUtf8(version);
    request.versionRetryMs = 20;
    request.packRetryMs = 20;
    return request;
  }

  // Runs the flow until the client starts (and one more tick).
  void RunToClientStart() {
    ASSERT_TRUE(host->RunUntil(*engine, [this] { return host->clientStarts.load() > 0; }))
        << "the client did not start";
  }

  // Downloads land under the canonical name, pack contents under the name
  // in the archive.
  bool Installed(const std::wstring& path) {
    const std::string bytes = SmallGame().at(path);
    return ReadAll(root / path) == bytes || ReadAll(root / CanonicalPath(path)) == bytes;
  }

  std::wstring InstalledTable() {
    EXPECT_TRUE(engine->WriteInstalled());
    return FromUtf8(ReadAll(root / L"oldver.t"));
  }

  test::NginxServer nginx;
  TempDir root;
  std::unique_ptr<FlowHost> host;
  std::unique_ptr<DownloadManager> engine;
  std::unique_ptr<UpdateFlow> flow;
};

TEST_F(UpdateFlowTest, NormalModeFetchesOnlyTheFilesNeededFirst) {
  Publish("200", SmallGame());
  Start();
  flow->StartUpdate(Request("200"));
  RunToClientStart();

  for (const wchar_t* path : {L"bin/client.exe", L"data/ui/start.png",
                              L"data/system/AdvLoadSceneObjects_t.txt", L"data/loose/readme.txt"}) {
    EXPECT_TRUE(Installed(path)) << ToUtf8(path);
  }
  for (const wchar_t* path : {L"data/ui/login.png", L"data/scene/s1.txt", L"data/sound/music.ogg",
                              L"data/loose/extra.png", L"a_rest.7z", L"b_first.7z"}) {
    EXPECT_FALSE(FileExists(root / path)) << ToUtf8(path);
  }
  EXPECT_FALSE(FileExists(root / L"200_packs.t")) << "normal mode needs no pack manifest";
  EXPECT_TRUE(engine->Packs().empty());
  EXPECT_FALSE(host->firstPackModeSet.load());
  EXPECT_EQ(host->Stages(),
            (std::vector<int>{kStageDownload, kStageCompare, kStageDownload, kStageClientStart}));
  EXPECT_EQ(host->Points(), (std::vector<int>{600, 700, 800, 900}));
  EXPECT_EQ(host->clientStarts.load(), 1);
  const auto statuses = host->Statuses();
  for (const wchar_t* text : {L"开始下载版本信息", L"下载版本信息完毕", L"开始读取版本信息",
                              L"读取版本信息完毕", L"开始比对版本信息", L"文件校验结束"}) {
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), text), statuses.end()) << ToUtf8(text);
  }
  const std::wstring table = InstalledTable();
  EXPECT_NE(table.find(L"file=bin/client.exe,ctime=1700000000,md5="), std::wstring::npos);
  EXPECT_EQ(table.find(L"data/scene/s1.txt"), std::wstring::npos);

  // The idle queue: built once, the scene list's files first in its order
  // (a path outside the version is skipped), then the rest.
  EXPECT_TRUE(flow->StartIdleDownload());
  EXPECT_FALSE(flow->StartIdleDownload()) << "the idle queue is built once per run";
  std::vector<std::wstring> queue;
  for (const TaskPtr& task : engine->IdleQueue()) queue.push_back(task->localPath);
  ASSERT_GE(queue.size(), 2u);
  EXPECT_EQ(queue[0], L"data/scene/s3.txt");
  EXPECT_EQ(queue[1], L"data/scene/s1.txt");
  for (const wchar_t* path : {L"data/ui/login.png", L"data/scene/s2.txt", L"data/sound/music.ogg",
                              L"data/loose/extra.png"}) {
    EXPECT_NE(std::find(queue.begin() + 2, queue.end(), path), queue.end()) << ToUtf8(path);
  }
  EXPECT_EQ(std::find(queue.begin(), queue.end(), L"bin/client.exe"), queue.end());

  // The idle pump then fetches the rest in the background.
  ASSERT_TRUE(host->RunUntil(*engine,
                             [this] {
                               return Installed(L"data/sound/music.ogg") &&
                                      Installed(L"data/loose/extra.png") &&
                                      Installed(L"data/scene/s2.txt") &&
                                      engine->DownloadCount() == 0;
                             }))
      <<
      [this] {
        std::string text = "idle queue " + std::to_string(engine->IdleQueue().size()) + "; list:";
        for (const TaskPtr& task : engine->DownloadTasks()) {
          text += " " + ToUtf8(task->localPath) + "=" + std::to_string(task->state.load()) + "/" +
                  std::to_string(task->idle.load());
        }
        return text;
      }();
}

TEST_F(UpdateFlowTest, QuickFlowStartsFromTheInstalledFilesWhenVersionsMatch) {
  Publish("210", SmallGame());
  Start();
  flow->StartUpdate(Request("210"));
  RunToClientStart();
  ASSERT_TRUE(engine->WriteInstalled());

  // Remove the version from the server: the quick flow must not need it.
  RemoveFile(nginx.Root() + L"210_t.qz");
  Start();
  UpdateRequest request = Request("210");
  request.recentVersion = L"210";
  flow->StartUpdate(request);
  RunToClientStart();
  EXPECT_EQ(host->Stages(), std::vector<int>{kStageClientStart});
  EXPECT_TRUE(host->Points().empty());
  EXPECT_TRUE(host->Statuses().empty()) << "the quick flow shows nothing";
  EXPECT_EQ(engine->TotalTasks().size(), SmallGame().size());
  EXPECT_TRUE(engine->FindInstalled(L"bin/client.exe"));

  // A failed client launch fetches the version manifest even so.
  Start();
  request.clientLaunchFailed = true;
  flow->StartUpdate(request);
  ASSERT_TRUE(host->RunUntil(*engine, [this] { return host->returnsToStart.load() > 0; }));
  EXPECT_EQ(host->clientStarts.load(), 0);
}

TEST_F(UpdateFlowTest, FirstStartFetchesPacksJoinsUnpacksAndRecordsThem) {
  Publish("220", SmallGame());
  Start();
  test::LogCapture log;
  UpdateRequest request = Request("220");
  request.firstStart = true;
  request.firstRun = true;      // a new data directory
  request.isNewAccount = true;  // every pack, the later ones in name order

  // A client request while pack pieces download is parked.
  bool requested = false;
  host->beforeTick = [&] {
    if (requested) return;
    for (const PackPtr& pack : engine->Packs()) {
      if (pack->state.load() == 1) {
        EXPECT_FALSE(engine->RequestFile(root / L"data/loose/extra.png", true, false));
        requested = true;
        return;
      }
    }
  };
  flow->StartUpdate(request);
  RunToClientStart();
  EXPECT_TRUE(requested);
  EXPECT_EQ(engine->WaitListSize(), 1u);
  for (const wchar_t* path : {L"bin/client.exe", L"data/ui/start.png", L"data/ui/login.png",
                              L"data/system/AdvLoadSceneObjects_t.txt"}) {
    EXPECT_TRUE(Installed(path)) << ToUtf8(path);
  }
  EXPECT_EQ(host->Stages(), (std::vector<int>{kStageDownload, kStageFirstPack, kStageJoinPack,
                                              kStageUnpackPack, kStageClientStart}));
  EXPECT_GT(host->unpackItems.load(), 0);
  EXPECT_EQ(host->unpackStarted.load(), host->unpackItems.load());

  // The later packs follow in name order; then the parked request runs and
  // the idle queue is built.
  ASSERT_TRUE(host->RunUntil(
      *engine, [this] { return engine->PacksDone() && Installed(L"data/loose/extra.png"); }));
  EXPECT_EQ(host->UnpackedPacks(),
            (std::vector<std::wstring>{L"b_first.7z", L"a_rest.7z", L"c_rest.7z"}));
  for (const auto& [path, bytes] : SmallGame()) {
    if (path.find(L"data/loose/") == 0) continue;
    EXPECT_TRUE(Installed(path)) << ToUtf8(path);
  }
  EXPECT_EQ(engine->WaitListSize(), 0u);
  EXPECT_TRUE(engine->IdleStarted());
  // Unpacked files count as installed: the idle queue leaves them alone.
  // (Only lower-case names here: natively an archive item keeps its case,
  // and the launcher looks for the lower-case name, which Windows finds.)
  for (const TaskPtr& task : engine->IdleQueue()) {
    for (const wchar_t* packed :
         {L"data/scene/s1.txt", L"data/sound/music.ogg", L"data/ui/login.png", L"bin/client.exe"}) {
      EXPECT_NE(task->localPath, packed);
    }
  }
  for (const wchar_t* leftover :
       {L"a_rest.7z", L"b_first.7z", L"c_rest.7z", L"220_b_first.7z.001", L"220_a_rest.7z.001"}) {
    EXPECT_FALSE(FileExists(root / leftover)) << ToUtf8(leftover);
  }
  const std::wstring table = InstalledTable();
  for (const wchar_t* path : {L"data/scene/s2.txt", L"data/sound/music.ogg", L"bin/client.exe"}) {
    EXPECT_NE(table.find(std::wstring(L"file=") + path + L",ctime=1700000000,md5="),
              std::wstring::npos)
        << ToUtf8(path);
  }
  const auto points = host->Points();
  EXPECT_EQ(std::count(points.begin(), points.end(), 950), 1);
  EXPECT_EQ(host->clientStarts.load(), 1);
  for (const wchar_t* line :
       {L"进入资源包数据库下载", L"下载packs.db完毕", L"资源包下载完毕:b_first.7z",
        L"开始整合资源包:a_rest.7z", L"解压资源包 : c_rest.7z", L"资源包解压完毕 : a_rest.7z",
        L"首包完毕,启动客户端", L"处理等待列表结束", L"开始处理闲时下载列表"}) {
    EXPECT_EQ(log.Count(line), 1) << ToUtf8(line);
  }
  EXPECT_EQ(log.Count(L"处理闲时下载列表完毕,共添加闲时下载文件:"), 1);
}

// A launcher started over an installation of an older version compares
// versions: stale copies go, the files needed first are fetched before the
// client starts, and every other changed file is fetched when asked for,
// never served from the old version's bytes.
TEST_F(UpdateFlowTest, UpdateOverAnExistingInstallationReplacesChangedFiles) {
  std::map<std::wstring, std::string> v1 = SmallGame();
  v1[L"data/loose/old.txt"] = Text("gone in the next version", 50);
  Publish("300", v1);
  Start();
  UpdateRequest install = Request("300");
  install.firstStart = true;
  install.firstRun = true;
  install.isNewAccount = true;
  flow->StartUpdate(install);
  RunToClientStart();
  ASSERT_TRUE(host->RunUntil(*engine, [this] {
    return engine->PacksDone() && Installed(L"data/loose/extra.png") &&
           Installed(L"data/scene/s2.txt") && engine->DownloadCount() == 0;
  }));
  ASSERT_TRUE(engine->WriteInstalled());
  flow->Stop();
  engine->WaitForTransfers();

  // Version 2: a first-pack file needed first, a file of a later pack and a
  // loose file change; a file goes away.
  std::map<std::wstring, std::string> v2 = SmallGame();  // without old.txt
  v2[L"data/ui/start.png"] = TestContent(5100, 12);
  v2[L"data/scene/s2.txt"] = Text("scene two, second version", 300);
  v2[L"data/loose/extra.png"] = TestContent(3100, 15);
  Publish("301", v2);

  // The launcher starts again: still its first login, but not a new
  // installation.
  Start();
  test::LogCapture log;
  UpdateRequest update = Request("301");
  update.firstStart = true;
  flow->StartUpdate(update);
  RunToClientStart();
  EXPECT_TRUE(ReadAll(root / L"data/ui/start.png") == v2.at(L"data/ui/start.png"));
  EXPECT_EQ(log.Count(L"开始比对版本信息"), 1);
  EXPECT_EQ(log.Count(L"进入资源包数据库下载"), 0);
  const auto oldOrNew = [&](const std::wstring& path) {
    const std::string bytes = ReadAll(root / path);
    return bytes.empty() || bytes == v2.at(path);
  };
  for (const wchar_t* path : {L"data/scene/s2.txt", L"data/loose/extra.png"}) {
    EXPECT_TRUE(oldOrNew(path)) << ToUtf8(path) << " still holds the old version's bytes";
    engine->RequestFile(root / path, true, false);
  }
  ASSERT_TRUE(host->RunUntil(*engine, [&] {
    return ReadAll(root / L"data/scene/s2.txt") == v2.at(L"data/scene/s2.txt") &&
           ReadAll(root / L"data/loose/extra.png") == v2.at(L"data/loose/extra.png");
  }));
  // Unchanged files stay as they are.
  EXPECT_TRUE(ReadAll(root / L"bin/client.exe") == v2.at(L"bin/client.exe"));
  const std::wstring table = InstalledTable();
  EXPECT_NE(table.find(L"file=data/scene/s2.txt,"), std::wstring::npos);
}

// Stop asks the flow to end; a comparison of a large catalogue must notice
// instead of running to the end and queueing downloads for a flow that is
// gone.
TEST_F(UpdateFlowTest, StopDuringTheComparisonEndsIt) {
  Publish("310", SmallGame());
  Start();
  std::thread stopper;
  host->onDelete = [&] {
    if (stopper.joinable()) return;
    stopper = std::thread([this] { flow->Stop(); });
    // Give Stop the time to raise its flag before the loop goes on.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  };
  flow->StartUpdate(Request("310"));
  for (int i = 0; i < 300 && !stopper.joinable(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(stopper.joinable()) << "the comparison never deleted a stale copy";
  stopper.join();
  const auto statuses = host->Statuses();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), L"开始比对版本信息"), statuses.end());
  EXPECT_EQ(std::find(statuses.begin(), statuses.end(), L"文件校验结束"), statuses.end());
  EXPECT_EQ(host->clientStarts.load(), 0);
  EXPECT_LE(engine->DownloadCount(), 1u);
}

TEST_F(UpdateFlowTest, FirstStartOfAnOldAccountFetchesOnlyTheFirstPacks) {
  Publish("225", SmallGame());
  Start();
  UpdateRequest request = Request("225");
  request.firstStart = true;
  request.firstRun = true;  // a new data directory
  flow->StartUpdate(request);
  RunToClientStart();
  ASSERT_TRUE(host->RunUntil(*engine, [this] { return engine->PacksDone(); }));
  EXPECT_EQ(host->UnpackedPacks(), std::vector<std::wstring>{L"b_first.7z"});
  EXPECT_FALSE(FileExists(root / L"data/scene/s1.txt"));
}

TEST_F(UpdateFlowTest, LargeUpdateSwitchesToFirstPackMode) {
  Publish("230", SmallGame());
  Start();
  UpdateRequest request = Request("230");
  request.maxUpdateSizeMb = 0;  // any update of 1 KB or more is "large"
  flow->StartUpdate(request);
  RunToClientStart();
  EXPECT_TRUE(host->firstPackModeSet.load());
  EXPECT_EQ(host->Stages(),
            (std::vector<int>{kStageDownload, kStageCompare, kStageFirstPack, kStageJoinPack,
                              kStageUnpackPack, kStageClientStart}));
  EXPECT_TRUE(Installed(L"bin/client.exe"));
  // Needed first but in no first pack: not fetched in this mode.
  EXPECT_FALSE(FileExists(root / L"data/loose/readme.txt"));
  ASSERT_TRUE(host->RunUntil(*engine, [this] { return engine->PacksDone(); }));
  EXPECT_EQ(host->UnpackedPacks(), std::vector<std::wstring>{L"b_first.7z"});

  // closepackdownload keeps the normal mode however large the update.
  Start();
  RemoveFile(root / L"oldver.t");
  request.closePackDownload = true;
  flow->StartUpdate(request);
  RunToClientStart();
  EXPECT_FALSE(host->firstPackModeSet.load());
  EXPECT_TRUE(Installed(L"data/loose/readme.txt"));
  EXPECT_TRUE(host->UnpackedPacks().empty());
}

TEST_F(UpdateFlowTest, SeventeenMegabytesPlusOneKilobyteSwitchesAndLessDoesNot) {
  // Every file stored as it is, so the needed bytes are the file sizes.
  const int64_t limit = 17 * 1024 * 1024;
  struct Case {
    const char* version;
    int64_t needed;
    bool firstPack;
  } cases[] = {{"240", limit + 1023, false}, {"241", limit + 1024, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    auto game = SmallGame();
    const int64_t small = static_cast<int64_t>(
        game.at(L"bin/client.exe").size() + game.at(L"data/ui/start.png").size() +
        game.at(L"data/system/AdvLoadSceneObjects_t.txt").size());
    game[L"data/big.bin"] = TestContent(static_cast<size_t>(c.needed - small), 9);
    test::LogCapture log;
    Publish(c.version, game, kPacks,
            "bin/client.exe\ndata/ui/start.png\ndata/system/**\ndata/big.bin\n", 100);
    Start();
    RemoveFile(root / L"oldver.t");
    UpdateRequest request = Request(c.version);
    request.maxUpdateSizeMb = 17;
    flow->StartUpdate(request);
    RunToClientStart();
    EXPECT_EQ(host->firstPackModeSet.load(), c.firstPack);
    EXPECT_EQ(FileExists(root / L"data/big.bin"), !c.firstPack);
    EXPECT_EQ(log.Count(L"检测到需要更新的总资源大小是:17.000977MB,超过给定的最大大小:17MB,"
                        L"开启首包更新模式"),
              c.firstPack ? 1 : 0);
    flow->Stop();
    engine->Reset();
    engine->WaitForTransfers();
    RemoveFile(root / L"data/big.bin");
  }
}

TEST_F(UpdateFlowTest, VersionManifestFailuresReturnToTheStartScreen) {
  Start();
  flow->StartUpdate(Request("999"));  // nothing published
  ASSERT_TRUE(host->RunUntil(*engine, [this] { return host->returnsToStart.load() > 0; }));
  flow->WaitForThreads();
  const auto statuses = host->Statuses();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), L"获取版本信息文件失败，重试次数:6"),
            statuses.end());
  EXPECT_EQ(std::find(statuses.begin(), statuses.end(), L"获取版本信息文件失败，重试次数:7"),
            statuses.end());
  EXPECT_EQ(statuses.back(), L"获取版本信息文件失败,请重新登录");
  EXPECT_EQ(host->clientStarts.load(), 0);

  // In web mode it keeps trying until the version appears.
  Start();
  UpdateRequest request = Request("998");
  request.webMode = true;
  flow->StartUpdate(request);
  ASSERT_TRUE(host->RunUntil(*engine, [this] {
    const auto list = host->Statuses();
    return std::find(list.begin(), list.end(), L"获取版本信息文件失败，重试次数:8") != list.end();
  }));
  Publish("998", SmallGame());
  RunToClientStart();
  EXPECT_EQ(host->returnsToStart.load(), 0);
}

TEST_F(UpdateFlowTest, FirstStartWithoutAFirstPackFetchesTheNeededFilesInstead) {
  Publish("250", SmallGame(), "rest1 rest data/scene\n");
  Start();
  UpdateRequest request = Request("250");
  request.firstStart = true;
  request.firstRun = true;  // a new data directory
  flow->StartUpdate(request);
  RunToClientStart();
  EXPECT_TRUE(Installed(L"bin/client.exe"));
  EXPECT_TRUE(engine->Packs().empty());
}

TEST_F(UpdateFlowTest, SeveralFirstPacksStartTheClientOnceWhenAllAreUnpacked) {
  Publish("260", SmallGame(), "one first data/ui\ntwo first bin data/system\n");
  Start();
  UpdateRequest request = Request("260");
  request.firstStart = true;
  request.firstRun = true;  // a new data directory
  flow->StartUpdate(request);
  RunToClientStart();
  EXPECT_TRUE(Installed(L"bin/client.exe"));
  EXPECT_TRUE(Installed(L"data/ui/start.png"));
  ASSERT_TRUE(host->RunUntil(*engine, [this] { return engine->PacksDone(); }));
  EXPECT_EQ(host->clientStarts.load(), 1);
  const auto points = host->Points();
  EXPECT_EQ(std::count(points.begin(), points.end(), 950), 1);
}

TEST_F(UpdateFlowTest, ADamagedPackIsFetchedAgain) {
  Publish("270", SmallGame(), "base first data/ui bin data/system\n");
  // Damage the second piece on the server; repair it once the launcher has
  // fetched the damaged copy.
  const std::wstring piece = nginx.Root() + L"270_base.7z.002";
  const std::string good = ReadAll(piece);
  ASSERT_FALSE(good.empty());
  std::string bad = good;
  for (size_t i = 0; i < bad.size(); i += 7) bad[i] = static_cast<char>(bad[i] ^ 0x5a);
  WriteAll(piece, bad);
  Start();
  host->beforeTick = [&] {
    if (!host->UnpackedPacks().empty() && ReadAll(piece) != good) WriteAll(piece, good);
  };
  UpdateRequest request = Request("270");
  request.firstStart = true;
  request.firstRun = true;  // a new data directory
  flow->StartUpdate(request);
  RunToClientStart();
  EXPECT_EQ(host->UnpackedPacks().size(), 2u);
  EXPECT_TRUE(Installed(L"bin/client.exe"));
}

// A first pack that does not fit: the player is told (the status line
// until it is unpacked), and the archive on the disk is extracted again
// rather than fetched again, however many times it takes.
TEST_F(UpdateFlowTest, APackThatDoesNotFitIsExtractedAgainNotFetchedAgain) {
  Publish("280", SmallGame(), "base first data/ui bin data/system\n");
  Start();
  host->diskFullExtractions = 4;  // more than the refetches a damaged pack gets
  test::LogCapture log;
  UpdateRequest request = Request("280");
  request.firstStart = true;
  request.firstRun = true;
  flow->StartUpdate(request);
  RunToClientStart();

  EXPECT_EQ(host->UnpackedPacks().size(), 5u);
  EXPECT_TRUE(Installed(L"bin/client.exe"));
  EXPECT_EQ(log.Count(L"重新下载资源包"), 0);
  EXPECT_EQ(log.Count(L"磁盘空间不足,文件下载失败,localPath=base.7z,磁盘可用"), 1);
  const std::vector<std::wstring> statuses = host->Statuses();
  const auto shown = std::find(statuses.begin(), statuses.end(), kDiskFullStatus);
  ASSERT_NE(shown, statuses.end());
  EXPECT_NE(std::find(shown, statuses.end(), L""), statuses.end()) << "the report never ended";
}

}  // namespace
}  // namespace lumora
