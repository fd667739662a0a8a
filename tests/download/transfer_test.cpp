// One transfer against real servers on loopback: nginx for the normal
// answers (ranges, 404, 416), the fault server for what nginx cannot show.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <iterator>
#include <map>

#include "curl_session.h"
#include "download_manager.h"
#include "fake_engine_host.h"
#include "file_io.h"
#include "log_capture.h"
#include "manifest.h"
#include "safe_path.h"
#include "small_disk.h"
#include "test_servers.h"
#include "test_support.h"
#include "text.h"

namespace lumora {
namespace {

using test::Fingerprint;
using test::ReadAll;
using test::TestContent;
using test::WriteAll;

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nginx.Running()) << nginx.Error();
    settings.downloadPower = 3;
  }

  TaskPtr MakeTask(const std::wstring& path, const std::wstring& url, int64_t size,
                   int unzipType = kUnzipNone) {
    auto task = std::make_shared<DownloadTask>();
    task->localPath = path;
    task->serverUrl = url;
    task->fullSize = size;
    task->unzipType = unzipType;
    return task;
  }

  DownloadManager& Engine() {
    if (!engine) engine = std::make_unique<DownloadManager>(host, settings);
    return *engine;
  }

  // Call through ASSERT_NO_FATAL_FAILURE: a failure here ends the test.
  void RequireFaultServer() {
    if (!fault) fault = std::make_unique<test::FaultServer>(nginx.Root());
    ASSERT_TRUE(fault->Running()) << fault->Error();
  }

  test::NginxServer nginx;
  std::unique_ptr<test::FaultServer> fault;
  test::TempDir dir;
  test::FakeEngineHost host{dir.Path()};
  EngineSettings settings;
  std::unique_ptr<DownloadManager> engine;
};

TEST_F(TransferTest, DownloadsIntoPlaceByUnzipType) {
  const std::string content = TestContent(100000, 1);
  nginx.Put(L"res/a.bin", content);
  struct Case {
    int unzipType;
    const wchar_t* local;
    int state;
  };
  const Case cases[] = {
      {kUnzipNone, L"out/a.bin", kTaskDownloaded},
      {kUnzipLzari, L"out/a.bin.qz", kTaskAwaitingUnzip},
      {kUnzipCompressed, L"out/a.bin.qz", kTaskDownloaded},
      {kUnzipUiPackage, L"out/a.bin", kTaskAwaitingUnzip},
  };
  for (const Case& c : cases) {
    RemoveFile(dir / L"out/a.bin");
    RemoveFile(dir / L"out/a.bin.qz");
    auto task = MakeTask(L"out/a.bin", nginx.Url() + L"res/a.bin", content.size(), c.unzipType);
    EXPECT_EQ(Engine().Transfer(task), 0) << c.unzipType;
    EXPECT_EQ(task->state.load(), c.state) << c.unzipType;
    EXPECT_EQ(Fingerprint(ReadAll(dir / c.local)), Fingerprint(content)) << c.unzipType;
    EXPECT_EQ(task->curSize.load(), static_cast<int64_t>(content.size()));
    EXPECT_FALSE(FileExists(dir / L"out/a.bin.tmp"));
    EXPECT_FALSE(FileExists(dir / L"out/a.bin.qz.tmp"));
    EXPECT_FALSE(task->inThread.load());
  }
  EXPECT_DOUBLE_EQ(Engine().Power(), 3 * 1.1 * 1.1 * 1.1 * 1.1);
}

TEST_F(TransferTest, ResumesAPartialFileFromItsRealSize) {
  const std::string content = TestContent(300000, 2);
  nginx.Put(L"b.bin", content);
  for (const int64_t believed : {int64_t{120000}, int64_t{5}}) {
    RemoveFile(dir / L"b.bin");
    WriteAll(dir / L"b.bin.tmp", content.substr(0, 120000));
    auto task = MakeTask(L"b.bin", nginx.Url() + L"b.bin", content.size());
    task->curSize = believed;  // the engine's count may disagree with the disk
    ASSERT_EQ(Engine().Transfer(task), 0);
    EXPECT_TRUE(task->resumed.load());
    EXPECT_EQ(task->resumeOffset.load(), 120000);
    EXPECT_EQ(Fingerprint(ReadAll(dir / L"b.bin")), Fingerprint(content));
  }
}

// reuseconnections: the handle a resumed transfer gave back serves the next
// transfer, which must not inherit the resume offset (or any other option).
TEST_F(TransferTest, KeptHandleCarriesNoOptionsIntoTheNextTransfer) {
  settings.reuseConnections = true;
  const std::string big = TestContent(300000, 2), small = TestContent(50000, 4);
  nginx.Put(L"big.bin", big);
  nginx.Put(L"small.bin", small);
  WriteAll(dir / L"big.bin.tmp", big.substr(0, 120000));
  auto resumed = MakeTask(L"big.bin", nginx.Url() + L"big.bin", big.size());
  resumed->curSize = 120000;
  ASSERT_EQ(Engine().Transfer(resumed), 0);
  EXPECT_TRUE(resumed->resumed.load());
  for (int i = 0; i < 2; ++i) {
    RemoveFile(dir / L"small.bin");
    auto fresh = MakeTask(L"small.bin", nginx.Url() + L"small.bin", small.size());
    ASSERT_EQ(Engine().Transfer(fresh), 0) << i;
    EXPECT_FALSE(fresh->resumed.load());
    EXPECT_EQ(Fingerprint(ReadAll(dir / L"small.bin")), Fingerprint(small)) << i;
  }
  EXPECT_EQ(Fingerprint(ReadAll(dir / L"big.bin")), Fingerprint(big));
}

size_t CountBody(char*, size_t size, size_t count, void* user) {
  *static_cast<size_t*>(user) += size * count;
  return size * count;
}

// One GET on `handle`: the body size and whether a new connection was made.
struct Fetched {
  CURLcode code;
  size_t bytes;
  long connects;
};
Fetched Fetch(CURL* handle, const std::string& url, const char* range = nullptr) {
  Fetched out{CURLE_OK, 0, -1};
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  if (range) curl_easy_setopt(handle, CURLOPT_RANGE, range);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CountBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &out.bytes);
  out.code = curl_easy_perform(handle);
  curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &out.connects);
  return out;
}

TEST_F(TransferTest, HandlePoolKeepsConnectionsButNotOptions) {
  nginx.Put(L"p.bin", TestContent(20000, 5));
  const std::string url = ToAnsi(nginx.Url() + L"p.bin");
  {
    HandlePool pool(2);
    CURL* first = pool.Take();
    ASSERT_NE(first, nullptr);
    const Fetched ranged = Fetch(first, url, "0-9");
    ASSERT_EQ(ranged.code, CURLE_OK);
    EXPECT_EQ(ranged.bytes, 10u);
    EXPECT_EQ(ranged.connects, 1);
    pool.Give(first);

    // The next transfer gets the same handle, reset: the whole file, on the
    // connection the first transfer left open.
    CURL* again = pool.Take();
    EXPECT_EQ(again, first);
    const Fetched whole = Fetch(again, url);
    ASSERT_EQ(whole.code, CURLE_OK);
    EXPECT_EQ(whole.bytes, 20000u);
    EXPECT_EQ(whole.connects, 0);

    // Transfers at the same time never share a handle; the pool keeps at
    // most its two, the third is cleaned up when given back.
    CURL* second = pool.Take();
    CURL* third = pool.Take();
    EXPECT_NE(second, again);
    EXPECT_NE(third, again);
    EXPECT_NE(third, second);
    for (CURL* handle : {again, second, third}) pool.Give(handle);
    EXPECT_EQ(pool.IdleCount(), 2u);
  }  // the kept handles are cleaned up (LeakSanitizer checks it)
  {
    HandlePool fresh(0);  // reuseconnections off
    CURL* handle = fresh.Take();
    ASSERT_EQ(Fetch(handle, url).code, CURLE_OK);
    fresh.Give(handle);
    EXPECT_EQ(fresh.IdleCount(), 0u);
  }
}

TEST_F(TransferTest, StalePartialFileWithNothingCountedStartsOver) {
  test::LogCapture log;
  const std::string content = TestContent(50000, 3);
  nginx.Put(L"c.bin", content);
  WriteAll(dir / L"c.bin.tmp", std::string(70000, 'x'));
  auto task = MakeTask(L"c.bin", nginx.Url() + L"c.bin", content.size());
  ASSERT_EQ(Engine().Transfer(task), 0);
  EXPECT_FALSE(task->resumed.load());
  EXPECT_EQ(Fingerprint(ReadAll(dir / L"c.bin")), Fingerprint(content));
  EXPECT_EQ(log.Count(L"已下载大小为0,删除本地tmp文件:"), 1);

  // Counted bytes but no partial file: a fresh download as well.
  RemoveFile(dir / L"c.bin");
  task->curSize = 400;
  ASSERT_EQ(Engine().Transfer(task), 0);
  EXPECT_FALSE(task->resumed.load());
  EXPECT_EQ(Fingerprint(ReadAll(dir / L"c.bin")), Fingerprint(content));
}

TEST_F(TransferTest, MissingOnServerWritesTheTempMarker) {
  test::LogCapture log;
  WriteAll(dir / L"gone/d.bin.tmp", "partial");
  auto task = MakeTask(L"gone/d.bin", nginx.Url() + L"gone/d.bin", 10);
  task->curSize = 7;
  EXPECT_EQ(Engine().Transfer(task), 404);
  EXPECT_EQ(task->state.load(), kTaskFailed);
  EXPECT_EQ(task->errorCount.load(), 1);
  EXPECT_EQ(task->curSize.load(), 0);
  EXPECT_FALSE(FileExists(dir / L"gone/d.bin.tmp"));
  EXPECT_FALSE(FileExists(dir / L"gone/d.bin"));
  const std::string marker = ReadAll(dir / L"gone/d.bin.temp");
  EXPECT_TRUE(test::IsTimeStamp(marker)) << marker;
  EXPECT_EQ(log.Count(L"文件下载状态异常,错误码404,服务器端文件不存在"), 1);
  EXPECT_DOUBLE_EQ(Engine().Power(), 3 * 0.9);
}

TEST_F(TransferTest, RefusedResumeStartsOverFromZero) {
  const std::string content = TestContent(20000, 4);
  nginx.Put(L"e.bin", content);
  WriteAll(dir / L"e.bin.tmp", TestContent(25000, 9));  // longer than the file: 416
  auto task = MakeTask(L"e.bin", nginx.Url() + L"e.bin", content.size());
  task->curSize = 25000;
  EXPECT_EQ(Engine().Transfer(task), 416);
  EXPECT_EQ(task->curSize.load(), 0);
  EXPECT_FALSE(FileExists(dir / L"e.bin.tmp"));
  EXPECT_EQ(task->state.load(), kTaskFailed);
  EXPECT_EQ(Engine().Transfer(task), 0);
  EXPECT_EQ(Fingerprint(ReadAll(dir / L"e.bin")), Fingerprint(content));
}

TEST_F(TransferTest, SizeCheckAgainstTheManifest) {
  const std::string content = TestContent(10000, 5);
  nginx.Put(L"f.bin", content);
  auto task = MakeTask(L"f.bin", nginx.Url() + L"f.bin", content.size() + 1);
  EXPECT_EQ(Engine().Transfer(task), kTransferSizeMismatch);
  EXPECT_EQ(task->state.load(), kTaskFailed);
  EXPECT_EQ(task->curSize.load(), 0);
  EXPECT_FALSE(FileExists(dir / L"f.bin.tmp"));
  EXPECT_FALSE(FileExists(dir / L"f.bin"));

  task->fullSize = 0;  // no size in the manifest: no check
  EXPECT_EQ(Engine().Transfer(task), 0);
  EXPECT_EQ(Fingerprint(ReadAll(dir / L"f.bin")), Fingerprint(content));
}

TEST_F(TransferTest, OccupiedTargetIsRenamedAsideAndTheTaskRetried) {
  test::LogCapture log;
  const std::string content = TestContent(5000, 6);
  nginx.Put(L"g.bin", content);
  // A folder in the way cannot be replaced by a file.
  ASSERT_TRUE(CreateDirectories(dir / L"g.bin/inside"));
  auto task = MakeTask(L"g.bin", nginx.Url() + L"g.bin", content.size());
  EXPECT_EQ(Engine().Transfer(task), kTransferMoveFailed);
  EXPECT_EQ(task->state.load(), kTaskFailed);
  EXPECT_EQ(log.Count(L"不能正确下载，请确保该文件不被其他应用占用"), 1);
  EXPECT_EQ(log.Count(L",改名成功,重试MoveFile,重试成功"), 1);
  EXPECT_EQ(Fingerprint(ReadAll(dir / L"g.bin")), Fingerprint(content));  // the second move worked
  EXPECT_EQ(Engine().Transfer(task), 0);
  EXPECT_EQ(Fingerprint(ReadAll(dir / L"g.bin")), Fingerprint(content));
}

TEST_F(TransferTest, NoTaskLowersThePower) {
  EXPECT_EQ(Engine().Transfer(nullptr), kTransferNoTask);
  EXPECT_DOUBLE_EQ(Engine().Power(), 3 * 0.9);
}

TEST_F(TransferTest, StatusCodesJudgedAsTheEngineDefines) {
  ASSERT_NO_FATAL_FAILURE(RequireFaultServer());
  nginx.Put(L"h.bin", "x");
  // A 300 is a choice of redirects: its page is never the file.
  const std::pair<int, int> cases[] = {{200, 0},   {206, 0},   {299, 0},
                                       {300, 300}, {301, 301}, {500, 500}};
  for (const auto& [status, result] : cases) {
    RemoveFile(dir / L"h.bin");
    auto task = MakeTask(L"h.bin", fault->Url("status", status) + L"h.bin", 0);
    EXPECT_EQ(Engine().Transfer(task), result) << status;
    EXPECT_EQ(FileExists(dir / L"h.bin"), result == 0) << status;
  }
}

TEST_F(TransferTest, BodyLongerThanTheListedSizeIsCutOffAtThatSize) {
  ASSERT_NO_FATAL_FAILURE(RequireFaultServer());
  test::LogCapture log;
  const std::string content = TestContent(100000, 11);
  nginx.Put(L"o.bin", content);
  constexpr long long kExtra = 64ll << 20;  // more than any socket buffer holds
  // Fresh and resumed: either way the cap is the listed size.
  for (const int64_t onDisk : {int64_t{0}, int64_t{40000}}) {
    if (onDisk > 0) WriteAll(dir / L"o.bin.tmp", content.substr(0, onDisk));
    auto task = MakeTask(L"o.bin", fault->Url("oversize", kExtra) + L"o.bin", content.size());
    task->curSize = onDisk;
    EXPECT_EQ(Engine().Transfer(task), kTransferSizeMismatch) << onDisk;
    EXPECT_EQ(task->state.load(), kTaskFailed);
    EXPECT_EQ(task->curSize.load(), 0);
    EXPECT_FALSE(FileExists(dir / L"o.bin.tmp"));
    EXPECT_FALSE(FileExists(dir / L"o.bin"));
    // What the server got out before the transfer hung up on it.
    auto probe = MakeTask(L"sent.txt", fault->Url("sent", 0) + L"o.bin", 0);
    ASSERT_EQ(Engine().Transfer(probe), 0);
    const long long sent = std::stoll(ReadAll(dir / L"sent.txt"));
    EXPECT_LT(sent, kExtra / 2) << onDisk;
  }
  EXPECT_EQ(log.Count(L"下载大小和完整大小不相同,下载错误:o.bin"), 2);
}

TEST_F(TransferTest, ErrorPageNeverLandsInThePartialFile) {
  ASSERT_NO_FATAL_FAILURE(RequireFaultServer());
  const std::string content = TestContent(80000, 7);
  nginx.Put(L"i.bin", content);
  WriteAll(dir / L"i.bin.tmp", content.substr(0, 30000));
  auto task = MakeTask(L"i.bin", fault->Url("fail", 1) + L"i.bin", content.size());
  task->curSize = 30000;
  EXPECT_EQ(Engine().Transfer(task), 500);
  EXPECT_EQ(Fingerprint(ReadAll(dir / L"i.bin.tmp")), Fingerprint(content.substr(0, 30000)));
  EXPECT_EQ(task->curSize.load(), 30000);
  EXPECT_EQ(Engine().Transfer(task), 0);
  EXPECT_TRUE(task->resumed.load());
  EXPECT_EQ(Fingerprint(ReadAll(dir / L"i.bin")), Fingerprint(content));
}

TEST_F(TransferTest, DroppedConnectionResumesWhereItBroke) {
  ASSERT_NO_FATAL_FAILURE(RequireFaultServer());
  const std::string content = TestContent(200000, 8);
  nginx.Put(L"j.bin", content);
  auto task = MakeTask(L"j.bin", fault->Url("drop", 65536) + L"j.bin", content.size());
  EXPECT_EQ(Engine().Transfer(task), kTransferCurlError);
  EXPECT_EQ(task->curSize.load(), 65536);
  EXPECT_EQ(FileSize(dir / L"j.bin.tmp"), 65536);
  task->serverUrl = nginx.Url() + L"j.bin";
  EXPECT_EQ(Engine().Transfer(task), 0);
  EXPECT_TRUE(task->resumed.load());
  EXPECT_EQ(Fingerprint(ReadAll(dir / L"j.bin")), Fingerprint(content));
}

TEST_F(TransferTest, ServerIgnoringRangesMakesTheNextAttemptStartOver) {
  ASSERT_NO_FATAL_FAILURE(RequireFaultServer());
  const std::string content = TestContent(40000, 10);
  nginx.Put(L"k.bin", content);
  WriteAll(dir / L"k.bin.tmp", content.substr(0, 1000));
  auto task = MakeTask(L"k.bin", fault->Url("norange", 0) + L"k.bin", content.size());
  task->curSize = 1000;
  EXPECT_EQ(Engine().Transfer(task), kTransferCurlError);
  EXPECT_EQ(task->curSize.load(), 0);
  EXPECT_EQ(Engine().Transfer(task), 0);
  EXPECT_EQ(Fingerprint(ReadAll(dir / L"k.bin")), Fingerprint(content));
}

// "verifymd5": a plain file whose bytes are not the listed ones is a failed
// download and never installed; LZARI downloads are checked once decoded.
TEST_F(TransferTest, Md5CheckedBeforeInstallingWhenVerifying) {
  const std::string content = "resource\n";
  const std::wstring good = L"1cc4c59cedaa83ed1e944f95bfbcc05f";
  const std::wstring bad = L"00000000000000000000000000000000";
  nginx.Put(L"m.bin", content);
  const struct {
    const char* name;
    bool verify;
    std::wstring md5;
    int unzipType;
    int result;
  } cases[] = {
      {"matching", true, good, kUnzipNone, 0},
      {"wrong", true, bad, kUnzipNone, kTransferMd5Mismatch},
      {"none listed", true, L"", kUnzipNone, 0},
      {"not verifying", false, bad, kUnzipNone, 0},
      {"checked when decoded", true, bad, kUnzipLzari, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.verifyMd5 = c.verify;
    engine.reset();
    RemoveFile(dir / L"m.bin");
    RemoveFile(dir / L"m.bin.qz");
    auto task = MakeTask(L"m.bin", nginx.Url() + L"m.bin", content.size(), c.unzipType);
    task->md5 = c.md5;
    EXPECT_EQ(Engine().Transfer(task), c.result);
    EXPECT_EQ(task->verifyMd5.load(), c.verify);
    const std::wstring installed = c.unzipType == kUnzipNone ? L"m.bin" : L"m.bin.qz";
    EXPECT_EQ(FileExists(dir / installed), c.result == 0);
    EXPECT_FALSE(FileExists(dir / L"m.bin.tmp"));
    if (c.result != 0) {
      EXPECT_EQ(task->state.load(), kTaskFailed);
      EXPECT_EQ(task->errorCount.load(), 1);
      EXPECT_EQ(task->curSize.load(), 0);
      EXPECT_EQ(FailureReason(*task), L"md5 differs from the listed " + bad);
    }
  }

  // A resumed file is checked whole: a partial file left over from other
  // bytes (an earlier version of the file) never gets installed.
  settings.verifyMd5 = true;
  engine.reset();
  for (const auto& [prefix, result] :
       {std::pair<std::string, int>{content.substr(0, 4), 0}, {"XXXX", kTransferMd5Mismatch}}) {
    RemoveFile(dir / L"m.bin");
    WriteAll(dir / L"m.bin.tmp", prefix);
    auto task = MakeTask(L"m.bin", nginx.Url() + L"m.bin", content.size());
    task->md5 = good;
    task->curSize = 4;
    EXPECT_EQ(Engine().Transfer(task), result) << prefix;
    EXPECT_TRUE(task->resumed.load());
    EXPECT_EQ(FileExists(dir / L"m.bin"), result == 0) << prefix;
  }
}

// A task's own check of the complete file (the launcher's updater digest):
// a refused file is a failed download, deleted, and never appears under its
// final name; the retry fetches it whole again.
TEST_F(TransferTest, RefusedDownloadIsAFailureAndNeverInstalled) {
  const std::string content = "updater program\n";
  nginx.Put(L"u.exe", content);
  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept);
    RemoveFile(dir / L"u.exe");
    auto task = MakeTask(L"u.exe", nginx.Url() + L"u.exe", content.size());
    std::string seen;
    task->SetVerifyDownload([&](const std::wstring& path) {
      seen = ReadAll(path);
      EXPECT_FALSE(FileExists(dir / L"u.exe"));
      return accept;
    });
    EXPECT_EQ(Engine().Transfer(task), accept ? 0 : kTransferRejected);
    EXPECT_EQ(seen, content);
    EXPECT_EQ(FileExists(dir / L"u.exe"), accept);
    EXPECT_FALSE(FileExists(dir / L"u.exe.tmp"));
    if (!accept) {
      EXPECT_EQ(task->state.load(), kTaskFailed);
      EXPECT_EQ(task->errorCount.load(), 1);
      EXPECT_EQ(task->curSize.load(), 0);
      EXPECT_EQ(FailureReason(*task), L"the downloaded file failed its check");
    }
  }
}

// A file that does not fit: the task fails naming the cause, the status
// line says the disk is full, nothing appears under the final name, and
// once there is room the file is fetched whole (a partial one resumed).
// With its size listed it is not started at all, so the disk keeps room
// for the log and the installed list; without, it fails as the disk fills.
TEST_F(TransferTest, FullDiskFailsWithItsCauseAndFinishesOnceFreed) {
  test::SmallDisk disk;
  if (!disk.Error().empty()) GTEST_SKIP() << disk.Error();
  const std::string content = TestContent(3 << 20, 12);
  nginx.Put(L"full.bin", content);
  const struct {
    const char* name;
    bool sizeListed;
  } cases[] = {{"size listed", true}, {"size unknown", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeEngineHost smallHost{disk.Path()};
    DownloadManager smallEngine(smallHost, settings);
    ASSERT_TRUE(disk.Fill(1 << 20));
    auto task = MakeTask(L"full.bin", nginx.Url() + L"full.bin", c.sizeListed ? content.size() : 0);
    EXPECT_NE(smallEngine.Transfer(task), 0);
    EXPECT_EQ(task->state.load(), kTaskFailed);
    EXPECT_EQ(FailureReason(*task), L"disk full");
    EXPECT_EQ(smallHost.Status(), kDiskFullStatus);
    EXPECT_FALSE(FileExists(disk.Path() + L"full.bin"));
    if (c.sizeListed) {
      EXPECT_EQ(task->curSize.load(), 0);
      EXPECT_GE(AvailableDiskBytes(disk.Path()), (1 << 20) - (64 << 10));
    } else {
      EXPECT_GT(task->curSize.load(), 0);
    }

    disk.Free();
    EXPECT_EQ(smallEngine.Transfer(task), 0);
    EXPECT_EQ(task->resumed.load(), !c.sizeListed);
    EXPECT_EQ(Fingerprint(ReadAll(disk.Path() + L"full.bin")), Fingerprint(content));
    EXPECT_EQ(smallHost.Status(), L"");
    RemoveFile(disk.Path() + L"full.bin");
  }
}

TEST_F(TransferTest, NamesNeedingEscapesFetchTheirOwnFile) {
  // Each name with its own bytes on the server: a name that reached the
  // server unescaped would fetch another file, or none.
  const char* const names[] = {"aA.txt",        "a%41.txt",   "dir one/with space.txt",
                               "hash#frag.txt", "plus+x.txt", "tilde~dash-under_.txt"};
  std::string manifest = "TARGETTITLE=packs\n";
  unsigned seed = 20;
  std::map<std::string, std::string> contents;
  for (const char* name : names) {
    contents[name] = TestContent(3000 + seed, seed);
    nginx.Put(FromUtf8(name), contents[name]);
    manifest += std::string("finishname=p.7z,file=") + name +
                ",size=" + std::to_string(contents[name].size()) + "\n";
    ++seed;
  }
  const PackManifest parsed = ParsePackManifest(manifest, nginx.Url());
  ASSERT_EQ(parsed.packs.size(), 1u);
  const auto& pieces = parsed.packs[0]->pieces;
  ASSERT_EQ(pieces.size(), std::size(names));
  for (size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(Engine().Transfer(pieces[i]), 0) << names[i];
    EXPECT_EQ(Fingerprint(ReadAll(dir / pieces[i]->localPath)), Fingerprint(contents[names[i]]))
        << names[i];
  }

  // Bytes of the code page checked in the URL: a raw 8-bit byte is no URL
  // at all. A name no Windows disk can hold ("?" would also start a query)
  // never gets that far.
  const PackManifest refused =
      ParsePackManifest("TARGETTITLE=packs\nfinishname=p.7z,file=q?x.txt\n", L"http://cdn/");
  EXPECT_TRUE(refused.packs.empty());
  ASSERT_EQ(refused.rejected.size(), 1u);
  EXPECT_EQ(refused.rejected[0].cause, PathFaultText(PathFault::kReservedCharacter));
  const std::pair<const char*, const wchar_t*> urls[] = {
      {"\xC3\xFB\xD7\xD6.txt", L"%C3%FB%D7%D6.txt"},
      {"sub\\a b.txt", L"sub\\a%20b.txt"},
  };
  for (const auto& [file, url] : urls) {
    const PackManifest one = ParsePackManifest(
        std::string("TARGETTITLE=packs\nfinishname=p.7z,file=") + file + "\n", L"http://cdn/");
    ASSERT_EQ(one.packs.size(), 1u) << file;
    EXPECT_EQ(one.packs[0]->pieces[0]->serverUrl, std::wstring(L"http://cdn/") + url) << file;
  }
}

}  // namespace
}  // namespace lumora
