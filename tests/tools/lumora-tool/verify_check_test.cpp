// verify on an installation damaged on purpose, then healed.
#include "verify_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "file_io.h"
#include "file_md5.h"
#include "lzari_encoder.h"
#include "test_support.h"
#include "text.h"

namespace lumora::tool {
namespace {

namespace fs = std::filesystem;

std::string Md5Of(const std::string& data) {
  Md5Hasher hasher;
  hasher.Update(data.data(), data.size());
  return hasher.FinishHex();
}

class VerifyFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("lumora-verify-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    root_ = dir_.wstring() + L"/";
    // An installation as the launcher leaves it: plain and decoded files,
    // one kept compressed, one idle-time file not fetched yet.
    Add("data/first.bin", "first file", 0, true, true);
    Add("data/decoded.txt", "decoded text", 1, true, true);
    Add("data/kept.dat", "kept compressed", 3, false, true);
    Add("data/idle.bin", "idle file", 0, false, false);
    Add("data/second.bin", "second file", 0, false, true);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Add(const std::string& path, const std::string& content, int unzip, bool first,
           bool installed) {
    const std::string md5 = Md5Of(content);
    newver_ += "file=" + path + ",ctime=1,md5=" + md5 + ",needfirst=" + (first ? "1" : "0") +
               ",unziptype=" + std::to_string(unzip) + ",size=" + std::to_string(content.size()) +
               ",idx=" + std::to_string(newver_.size()) + "\n";
    if (!installed) return;
    oldver_ += "file=" + path + ",ctime=1,md5=" + md5 + "\n";
    std::string disk = content;
    if (unzip == 3) {
      ASSERT_EQ(EncodeLzari(content, disk), LzariResult::kOk);
      Write(path + ".qz", disk);
    } else {
      Write(path, disk);
    }
  }
  void Write(const std::string& path, const std::string& data) {
    fs::create_directories((dir_ / path).parent_path());
    ASSERT_TRUE(WriteFileReplacing(root_ + Widen(path), data));
  }
  VerifyReport Verify() {
    std::string oldver;
    static_cast<void>(ReadFileBytes(root_ + L"oldver.t", oldver));
    return VerifyInstallation(root_, newver_, oldver);
  }
  std::map<std::wstring, VerifyProblemKind> Problems(const VerifyReport& report) {
    std::map<std::wstring, VerifyProblemKind> out;
    for (const auto& problem : report.problems) out[problem.path] = problem.kind;
    return out;
  }

  fs::path dir_;
  std::wstring root_;
  std::string newver_, oldver_;
};

TEST_F(VerifyFixture, IntactInstallationIsClean) {
  Write("oldver.t", oldver_);
  const VerifyReport report = Verify();
  EXPECT_TRUE(report.problems.empty()) << ToUtf8(report.problems.front().path);
  EXPECT_EQ(report.checked, 5u);
  EXPECT_EQ(report.good, 4u);
  EXPECT_EQ(report.not_fetched, 1u);  // the idle file: normal, not a problem
}

TEST_F(VerifyFixture, DamageIsFoundAndHealingLeavesOnlyWhatMustBeFetched) {
  // The damage: a needed file gone, a file overwritten, the compressed one
  // corrupted, a recorded md5 wrong for a good file, and two leftovers.
  std::string oldver = oldver_;
  const std::string good = Md5Of("second file");
  oldver.replace(oldver.find(good), good.size(), std::string(32, 'a'));
  Write("oldver.t", oldver);
  fs::remove(dir_ / "data/first.bin");
  Write("data/decoded.txt", "other text");
  Write("data/kept.dat.qz", "not a stream");
  Write("data/idle.bin.tmp", "partial");
  Write("data/old.dll.RenameByOccupy.20260101", "in use");

  const VerifyReport report = Verify();
  const std::map<std::wstring, VerifyProblemKind> expected = {
      {L"data/first.bin", VerifyProblemKind::kMissing},
      {L"data/decoded.txt", VerifyProblemKind::kMd5Differs},
      {L"data/kept.dat", VerifyProblemKind::kUnreadable},
      {L"data/second.bin", VerifyProblemKind::kRecordDiffers},
      {L"data/idle.bin.tmp", VerifyProblemKind::kStray},
      {L"data/old.dll.RenameByOccupy.20260101", VerifyProblemKind::kStray},
  };
  EXPECT_EQ(Problems(report), expected);

  // Healing the way the tool does: strays and bad files go, oldver.t keeps
  // only what the disk backs.
  const HealResult healed = HealInstallation(root_, root_ + L"oldver.t", oldver, report);
  EXPECT_TRUE(healed.table_written);
  EXPECT_EQ(healed.removed, 4u);  // two strays, the overwritten file, the bad stream
  const VerifyReport after = Verify();
  // Left: the needed files to fetch; the bad compressed one is now simply
  // not fetched yet, and nothing recorded disagrees any more.
  const std::map<std::wstring, VerifyProblemKind> left = {
      {L"data/first.bin", VerifyProblemKind::kMissing},
      {L"data/decoded.txt", VerifyProblemKind::kMissing},
  };
  EXPECT_EQ(Problems(after), left);
  std::string table;
  ASSERT_TRUE(ReadFileBytes(root_ + L"oldver.t", table));
  EXPECT_EQ(table.find("data/first.bin"), std::string::npos);
  // Only the good file stays recorded, with the md5 its content has.
  EXPECT_EQ(table, "file=data/second.bin,ctime=1,md5=" + good + "\n");
}

}  // namespace
}  // namespace lumora::tool
