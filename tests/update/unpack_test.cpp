// Unpack by unzip type, on real files: LZARI downloads, 7z packs made by
// 7zz (natively through the reader, under wine through 7zra.dll) and the
// UI package seam.
#include "unpack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive_fixtures.h"
#include "file_io.h"
#include "log_capture.h"
#include "lzari_encoder.h"
#include "small_disk.h"
#include "system_error.h"
#include "test_support.h"
#include "text.h"

namespace lumora {
namespace {

using test::Fixture;
using test::ReadAll;
using test::ReadTree;
using test::SourceTree;
using test::TempDir;
using test::Tree;
using test::WriteAll;

// The application's side, on a scratch resource root; records what Unpack
// asks of it.
class TestEnvironment : public UnpackEnvironment {
 public:
  explicit TestEnvironment(std::wstring root) : root_(std::move(root)) {}

  std::vector<std::wstring> deleted;
  std::vector<std::wstring> decoded;
  bool decodeSucceeds = true;
  int forcedExtractResult = -1;        // >= 0: ExtractPack answers this
  std::vector<std::wstring> diskFull;  // paths reported
  std::vector<std::wstring> stored;    // paths reported in place

  std::wstring ResourceRoot() override { return root_; }
  bool DeleteResourceFile(const std::wstring& path) override {
    deleted.push_back(path);
    return RemoveFile(path);
  }
  bool DecodeUiPackage(const std::wstring& path) override {
    decoded.push_back(path);
    return decodeSucceeds;
  }
  int ExtractPack(const std::wstring& outputDir, const std::wstring& archivePath,
                  const DownloadTask& task, UnpackProgress& progress) override {
    if (forcedExtractResult >= 0) return forcedExtractResult;
    return UnpackEnvironment::ExtractPack(outputDir, archivePath, task, progress);
  }
  void ReportDiskFull(const std::wstring& localPath, int64_t needed, int64_t available) override {
    diskFull.push_back(localPath);
    if (needed >= 0) EXPECT_GT(needed, available) << ToUtf8(localPath);  // -1: not known
  }
  void ReportStored(const std::wstring& localPath) override { stored.push_back(localPath); }

 private:
  std::wstring root_;
};

TaskPtr MakeTask(const std::wstring& path, int unzipType) {
  auto task = std::make_shared<DownloadTask>();
  task->localPath = path;
  task->unzipType = unzipType;
  task->state = kTaskAwaitingUnzip;
  return task;
}

std::string Lzari(const std::string& plain) {
  std::string coded;
  EXPECT_EQ(EncodeLzari(plain, coded), LzariResult::kOk);
  return coded;
}

class UnpackTest : public testing::Test {
 protected:
  TempDir root_;
  TestEnvironment env_{root_.Path()};
  test::LogCapture log_;
};

TEST_F(UnpackTest, LzariFileIsDecodedIntoPlace) {
  const std::string plain = "resource line\n" + std::string(5000, 'x') + "end\n";
  ASSERT_TRUE(CreateDirectories(root_ / L"data/ui"));
  WriteAll(root_ / L"data/ui/a.png.qz", Lzari(plain));
  const TaskPtr task = MakeTask(L"data/ui/a.png", kUnzipLzari);
  int hooked = 0;
  task->SetDoneHook([&hooked](DownloadTask& done) {
    EXPECT_EQ(done.state.load(), kTaskUnzipped);  // set before the hook runs
    ++hooked;
  });

  EXPECT_TRUE(Unpack(*task, env_));
  EXPECT_EQ(task->state.load(), kTaskUnzipped);
  EXPECT_EQ(hooked, 1);
  EXPECT_EQ(ReadAll(root_ / L"data/ui/a.png"), plain);
  const Tree expected = {
      {"data", std::nullopt}, {"data/ui", std::nullopt}, {"data/ui/a.png", plain}};
  EXPECT_EQ(ReadTree(root_.Path()), expected);  // no .qz, no .ztemp left
  EXPECT_TRUE(env_.deleted.empty());
  EXPECT_EQ(log_.Count(L"开始解压data/ui/a.png"), 1);
  EXPECT_EQ(log_.Count(L"解压完毕data/ui/a.png"), 1);
}

// A download that decodes to more than the disk holds: reported as a full
// disk (the status line), nothing cut short left behind, and the next try
// after room is made installs it.
TEST(UnpackSmallDiskTest, FullDiskWhileDecodingIsReportedAndLeavesNoPartialFile) {
  test::SmallDisk disk;
  if (!disk.Error().empty()) GTEST_SKIP() << disk.Error();
  const std::string plain(3 << 20, 'z');  // 3 MB that compress to almost nothing
  const std::string coded = Lzari(plain);
  TestEnvironment env(disk.Path());
  ASSERT_TRUE(CreateDirectories(disk.Path() + L"data"));
  WriteAll(disk.Path() + L"data/big.dat.qz", coded);
  ASSERT_TRUE(disk.Fill(1 << 20));

  const TaskPtr task = MakeTask(L"data/big.dat", kUnzipLzari);
  EXPECT_FALSE(Unpack(*task, env));
  EXPECT_EQ(task->state.load(), kTaskFailed);
  EXPECT_EQ(env.diskFull, std::vector<std::wstring>{L"data/big.dat"});
  EXPECT_FALSE(FileExists(disk.Path() + L"data/big.dat"));
  EXPECT_FALSE(FileExists(disk.Path() + L"data/big.dat.ztemp"));

  disk.Free();
  WriteAll(disk.Path() + L"data/big.dat.qz", coded);  // fetched again
  task->state = kTaskAwaitingUnzip;
  EXPECT_TRUE(Unpack(*task, env));
  EXPECT_EQ(ReadAll(disk.Path() + L"data/big.dat"), plain);
  EXPECT_EQ(env.diskFull.size(), 1u);
}

// A pack that does not fit: reported as a full disk, no item cut short
// under its name, the archive kept and marked for another extraction (not
// a new fetch), which finishes once room is made and ends the report.
TEST(UnpackSmallDiskTest, PackThatDoesNotFitIsReportedKeptAndExtractedOnceFreed) {
  SKIP_WITHOUT_FIXTURES();
  test::SmallDisk disk;
  if (!disk.Error().empty()) GTEST_SKIP() << disk.Error();
  std::string archive;
  ASSERT_TRUE(ReadFileBytes(Fixture("lzma"), archive));
  TestEnvironment env(disk.Path());
  const std::wstring packs = disk.Path() + L"packs/";
  ASSERT_TRUE(CreateDirectories(packs));
  WriteAll(packs + L"first.7z", archive);
  ASSERT_TRUE(disk.Fill(1 << 20));  // less than bin/calls.bin (2.5 MB) alone
  const TaskPtr task = MakeTask(L"packs/first.7z", kUnzipPack);

  EXPECT_FALSE(Unpack(*task, env));
  EXPECT_EQ(task->state.load(), kTaskFailed);
  EXPECT_TRUE(IsDiskFullError(task->lastSystemError.load()));
  EXPECT_EQ(env.diskFull, std::vector<std::wstring>{L"packs/first.7z"});
  EXPECT_TRUE(env.stored.empty());
  EXPECT_TRUE(ReadAll(packs + L"first.7z") == archive);
  for (const auto& [name, contents] : ReadTree(packs)) {
    if (name == "first.7z") continue;
    ASSERT_TRUE(SourceTree().count(name)) << name;  // no temporary file left
    EXPECT_TRUE(contents == SourceTree().at(name)) << name;
  }

  disk.Free();
  task->state = kTaskAwaitingUnzip;
  EXPECT_TRUE(Unpack(*task, env));
  EXPECT_EQ(task->lastSystemError.load(), 0);
  EXPECT_TRUE(ReadTree(packs) == SourceTree());  // the archive is gone too
  EXPECT_EQ(env.stored, std::vector<std::wstring>{L"packs/first.7z"});
  EXPECT_EQ(env.diskFull.size(), 1u);
}

TEST_F(UnpackTest, LzariReplacesTheOldFileThroughTheEngineDeletion) {
  WriteAll(root_ / L"newver_t", "old version");
  WriteAll(root_ / L"newver_t.ztemp", "left over from a crash");
  WriteAll(root_ / L"newver_t.qz", Lzari("file=a,md5=1\n"));
  const TaskPtr task = MakeTask(L"newver_t", kUnzipLzari);

  EXPECT_TRUE(Unpack(*task, env_));
  EXPECT_EQ(ReadAll(root_ / L"newver_t"), "file=a,md5=1\n");
  EXPECT_EQ(env_.deleted, std::vector<std::wstring>{root_ / L"newver_t"});
  EXPECT_EQ(log_.Count(L"解压文件时,目标文件已经存在,localPath=" + root_ / L"newver_t"), 1);
  EXPECT_FALSE(FileExists(root_ / L"newver_t.ztemp"));
}

// A download that cannot be decoded must not take the file's place, nor
// leave the old file removed or a half file behind.
TEST_F(UnpackTest, UndecodableLzariFailsAndKeepsTheInstalledFile) {
  const struct {
    const char* name;
    const char* qz;  // null: no download at all
  } cases[] = {{"missing", nullptr},
               {"short header", "ab"},
               // 10 bytes claiming 4 GiB: cut short, not 4 GiB of made-up bytes.
               {"cut stream", "\xff\xff\xff\xff\x12\x34\x56\x78\x9a\xbc"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(root_ / L"a.txt", "installed");
    if (c.qz) WriteAll(root_ / L"a.txt.qz", c.qz);
    const TaskPtr task = MakeTask(L"a.txt", kUnzipLzari);
    bool hooked = false;
    task->SetDoneHook([&hooked](DownloadTask&) { hooked = true; });

    EXPECT_FALSE(Unpack(*task, env_));
    EXPECT_EQ(task->state.load(), kTaskFailed);
    EXPECT_FALSE(hooked);
    const Tree expected = {{"a.txt", "installed"}};
    EXPECT_EQ(ReadTree(root_.Path()), expected);
  }
  EXPECT_EQ(log_.Count(L"解压文件失败:" + root_ / L"a.txt.qz"), 3);
}

// "verifymd5": the decoded file is checked against the listed md5 before it
// takes the installed file's place; a mismatch is a failed download.
TEST_F(UnpackTest, DecodedFileMustMatchTheListedMd5WhenVerifying) {
  const std::string plain = "resource\n";  // md5 below
  const struct {
    const char* name;
    bool verify;
    const wchar_t* md5;
    bool installed;
  } cases[] = {
      {"matching", true, L"1cc4c59cedaa83ed1e944f95bfbcc05f", true},
      {"upper case", true, L"1CC4C59CEDAA83ED1E944F95BFBCC05F", true},
      {"wrong", true, L"00000000000000000000000000000000", false},
      {"none listed", true, L"", true},
      {"not verifying", false, L"00000000000000000000000000000000", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(root_ / L"a.txt", "installed");
    WriteAll(root_ / L"a.txt.qz", Lzari(plain));
    const TaskPtr task = MakeTask(L"a.txt", kUnzipLzari);
    task->verifyMd5 = c.verify;
    task->md5 = c.md5;
    EXPECT_EQ(Unpack(*task, env_), c.installed);
    EXPECT_EQ(ReadAll(root_ / L"a.txt"), c.installed ? plain : "installed");
    EXPECT_FALSE(FileExists(root_ / L"a.txt.ztemp"));
    if (!c.installed) {
      EXPECT_EQ(task->state.load(), kTaskFailed);
      EXPECT_EQ(task->errorCount.load(), 1);  // counted toward a server switch
    }
  }
  EXPECT_EQ(log_.Count(L"文件md5校验失败,下载错误:a.txt"), 1);
}

TEST_F(UnpackTest, PackIsExtractedIntoTheLowerCaseFolderOfItsPathAndRemoved) {
  SKIP_WITHOUT_FIXTURES();
  std::string archive;
  ASSERT_TRUE(ReadFileBytes(Fixture("solid_bcj_lzma2"), archive));
  ASSERT_TRUE(CreateDirectories(root_ / L"Packs"));
  WriteAll(root_ / L"Packs/First.7z", archive);
  const TaskPtr task = MakeTask(L"Packs/First.7z", kUnzipPack);
  std::vector<std::pair<int, int>> progress;
  task->SetProgressHook(
      [&progress](int items, int started) { progress.emplace_back(items, started); });
  bool hooked = false;
  task->SetDoneHook([&hooked](DownloadTask&) { hooked = true; });

  EXPECT_TRUE(Unpack(*task, env_));
  EXPECT_EQ(task->state.load(), kTaskUnzipped);
  EXPECT_TRUE(hooked);
  // Lower case: natively a folder of its own, on Windows the same folder.
  EXPECT_EQ(ReadTree(root_ / L"packs"), SourceTree());
  EXPECT_FALSE(FileExists(root_ / L"Packs/First.7z"));
  const int items = static_cast<int>(SourceTree().size());
  ASSERT_EQ(progress.size(), SourceTree().size());
  EXPECT_EQ(progress.back(), std::make_pair(items, items));
}

TEST_F(UnpackTest, PackAtTheRootExtractsIntoTheRoot) {
  SKIP_WITHOUT_FIXTURES();
  std::string archive;
  ASSERT_TRUE(ReadFileBytes(Fixture("empty_items"), archive));
  WriteAll(root_ / L"pack1", archive);
  EXPECT_TRUE(Unpack(*MakeTask(L"pack1", kUnzipPack), env_));
  const Tree expected = {{"empty.txt", std::string()}, {"空目录", std::nullopt}};
  EXPECT_EQ(ReadTree(root_.Path()), expected);
}

TEST_F(UnpackTest, FailedPackIsLoggedWithItsCodeAndKept) {
  SKIP_WITHOUT_FIXTURES();
  std::string archive;
  ASSERT_TRUE(ReadFileBytes(Fixture("password"), archive));
  WriteAll(root_ / L"locked.7z", archive);
  const struct {
    const wchar_t* path;
    int forced;  // -1: the real extraction
    std::wstring expected;
  } cases[] = {
      {L"locked.7z", -1,
       L"解压文件失败:" + root_ / L"locked.7z" + L",targetPath:" + root_.Path() +
           L",文件存在状态:存在,errorCode:6"},
      {L"gone.7z", -1,
       L"解压文件失败:" + root_ / L"gone.7z" + L",targetPath:" + root_.Path() +
           L",文件存在状态:不存在,errorCode:4"},
      {L"locked.7z", 1,
       L"解压文件失败:" + root_ / L"locked.7z" + L",targetPath:" + root_.Path() +
           L",文件存在状态:存在,errorCode:1，错误原因:微端同级目录找不到7zra.dll"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path));
    env_.forcedExtractResult = c.forced;
    const TaskPtr task = MakeTask(c.path, kUnzipPack);
    EXPECT_FALSE(Unpack(*task, env_));
    EXPECT_EQ(task->state.load(), kTaskFailed);
    EXPECT_EQ(task->lastSystemError.load(), 0);  // fetched again, not waited for
    EXPECT_EQ(log_.Count(c.expected), 1) << ToUtf8(log_.Text());
  }
  EXPECT_EQ(ReadAll(root_ / L"locked.7z"), archive);  // kept for a look
  EXPECT_TRUE(env_.diskFull.empty());
}

TEST_F(UnpackTest, UiPackageGoesToTheDecoder) {
  for (const bool succeeds : {true, false}) {
    env_.decodeSucceeds = succeeds;
    env_.decoded.clear();
    const TaskPtr task = MakeTask(L"ui/2.res", kUnzipUiPackage);
    bool hooked = false;
    task->SetDoneHook([&hooked](DownloadTask&) { hooked = true; });
    EXPECT_EQ(Unpack(*task, env_), succeeds);
    EXPECT_EQ(task->state.load(), succeeds ? kTaskUnzipped : kTaskFailed);
    EXPECT_EQ(hooked, succeeds);
    EXPECT_EQ(env_.decoded, std::vector<std::wstring>{root_ / L"ui/2.res"});
  }
  EXPECT_EQ(log_.Count(L"解码文件失败,localpath=" + root_ / L"ui/2.res"), 1);
}

TEST_F(UnpackTest, OtherTypesAreNotUnpacked) {
  for (const int type : {int{kUnzipNone}, int{kUnzipCompressed}, 5}) {
    WriteAll(root_ / L"a.txt.qz", Lzari("x"));
    const TaskPtr task = MakeTask(L"a.txt", type);
    EXPECT_FALSE(Unpack(*task, env_)) << type;
    EXPECT_EQ(task->state.load(), kTaskAwaitingUnzip) << type;
    EXPECT_FALSE(FileExists(root_ / L"a.txt")) << type;
  }
}

// Paths come from the server: one that climbs out of the resource root is
// refused before any file is touched.
TEST_F(UnpackTest, PathsLeavingTheRootAreRefused) {
  TempDir outside;
  WriteAll(outside / L"victim.txt.qz", Lzari("overwritten"));
  WriteAll(outside / L"victim.txt", "kept");
  // Both scratch folders sit in the same temporary folder.
  const std::wstring outsideDir = outside.Path().substr(0, outside.Path().size() - 1);
  const std::wstring climb =
      L"../" + outsideDir.substr(DirectoryPart(outsideDir).size()) + L"/victim.txt";
  for (const int type : {int{kUnzipLzari}, int{kUnzipPack}, int{kUnzipUiPackage}}) {
    const TaskPtr task = MakeTask(climb, type);
    EXPECT_FALSE(Unpack(*task, env_)) << type;
    EXPECT_EQ(task->state.load(), kTaskFailed) << type;
  }
  EXPECT_EQ(ReadAll(outside / L"victim.txt"), "kept");
  EXPECT_TRUE(FileExists(outside / L"victim.txt.qz"));
  EXPECT_TRUE(env_.decoded.empty());
}

}  // namespace
}  // namespace lumora
