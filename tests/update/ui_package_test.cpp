// The UI package on real files: what a package decodes to, what it refuses,
// and what a damaged one leaves behind (nothing).
#include "ui_package.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_fixtures.h"
#include "file_io.h"
#include "log_capture.h"
#include "test_support.h"
#include "text.h"

namespace lumora {
namespace {

using test::ReadAll;
using test::ReadTree;
using test::TempDir;
using test::Tree;
using test::WriteAll;

// One raw record: the 100-byte name field exactly as given (NUL padded when
// shorter), then the length and the data.
std::string RawRecord(const std::string& field, const std::string& data) {
  std::string record = field.substr(0, kUiPackageNameBytes);
  record.resize(kUiPackageNameBytes, '\0');
  const auto size = static_cast<uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) record += static_cast<char>(size >> (8 * i));
  return record + data;
}

class UiPackageTest : public testing::Test {
 protected:
  // Writes `bytes` as the package and decodes it into the target folder.
  bool Decode(const std::string& bytes, UiDecodeOptions options = {}) {
    WriteAll(package_, bytes);
    return DecodeBinaryFile(package_, target_.Path(), options, &report_);
  }

  TempDir dir_;
  TempDir target_;
  std::wstring package_ = dir_ / L"1.0.res";
  UiDecodeReport report_;
  test::LogCapture log_;
};

TEST_F(UiPackageTest, WellFormedPackagesDecodeToTheirFiles) {
  const std::string hundred = "v/" + std::string(94, 'n') + ".txt";  // 100 bytes, no NUL
  ASSERT_EQ(hundred.size(), 100u);
  const struct {
    const char* name;
    std::string package;
    Tree expected;
  } cases[] = {
      {"last record ends exactly at the end",
       RawRecord("v/a.txt", "alpha") + RawRecord("v/sub/b.bin", std::string("\0\1\2", 3)),
       {{"v", std::nullopt},
        {"v/a.txt", "alpha"},
        {"v/sub", std::nullopt},
        {"v/sub/b.bin", std::string("\0\1\2", 3)}}},
      {"a 100-byte name is taken whole",
       RawRecord(hundred, "x"),
       {{"v", std::nullopt}, {hundred, "x"}}},
      {"trailing spaces and NUL padding are cut",
       RawRecord("v/a.txt      ", "pad"),
       {{"v", std::nullopt}, {"v/a.txt", "pad"}}},
      {"backslash separators",
       RawRecord("v\\deep\\c.txt", "c"),
       {{"v", std::nullopt}, {"v/deep", std::nullopt}, {"v/deep/c.txt", "c"}}},
      {"an empty file", RawRecord("v/empty", ""), {{"v", std::nullopt}, {"v/empty", ""}}},
      {"an empty package", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir target;
    WriteAll(package_, c.package);
    EXPECT_TRUE(DecodeBinaryFile(package_, target.Path(), {}, &report_));
    EXPECT_EQ(ReadTree(target.Path()), c.expected);
    EXPECT_EQ(report_.refused + report_.failed, 0);
  }
  EXPECT_EQ(log_.Count(L"开始解析UI资源包"), 6);
  EXPECT_EQ(log_.Count(L"UI资源包解析完毕"), 6);
}

// Entry paths come from a download: one that would land outside the target
// folder, on a device or under a name Windows changes is skipped before any
// of it is written; the rest of the package still arrives.
TEST_F(UiPackageTest, UnsafeEntriesAreRefusedAndTheRestIsWritten) {
  const struct {
    const char* name;
    std::string field;
    const wchar_t* cause;  // in the log line
  } cases[] = {
      {"absolute", "/etc/passwd", L"absolute path"},
      {"absolute, backslash", "\\windows\\x.dll", L"absolute path"},
      {"drive", "C:/x.txt", L"drive or stream"},
      {"drive-relative", "c:x.txt", L"drive or stream"},
      {"climbs", "v/../../escape.txt", L"leaves its folder"},
      {"only dots", "..", L"leaves its folder"},
      {"trailing dot", "v/a.txt.", L"ends in a dot or a space"},
      {"device", "v/CON", L"device name"},
      {"device with extension", "v/con.txt", L"device name"},
      {"control character",
       "v/a\x01"
       "b.txt",
       L"control character"},
      {"folder only", "v/", L"no file name"},
      {"no name", "", L"no file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir target;
    const std::string package =
        RawRecord("v/before.txt", "1") + RawRecord(c.field, "evil") + RawRecord("v/after.txt", "2");
    const int refusals = log_.Count(L"UI资源包条目路径不安全,已跳过:");
    const int causes = log_.Count(c.cause);
    WriteAll(package_, package);
    EXPECT_TRUE(DecodeBinaryFile(package_, target.Path(), {}, &report_));
    const Tree expected = {{"v", std::nullopt}, {"v/after.txt", "2"}, {"v/before.txt", "1"}};
    EXPECT_EQ(ReadTree(target.Path()), expected);
    EXPECT_EQ(report_.refused, 1);
    EXPECT_EQ(report_.written, 2);
    EXPECT_EQ(log_.Count(L"UI资源包条目路径不安全,已跳过:"), refusals + 1);
    EXPECT_EQ(log_.Count(c.cause), causes + 1) << ToUtf8(log_.Text());
    // Nothing beside the target folder either.
    EXPECT_EQ(ReadTree(dir_.Path()), (Tree{{"1.0.res", package}}));
  }
}

// A cut download: the record that runs past the end would be a short file,
// and the records before it may be of a half-replaced version. Nothing is
// written, the old files stay, and the decode fails so it is fetched again.
TEST_F(UiPackageTest, DamagedPackageWritesNothing) {
  const std::string good = RawRecord("v/a.txt", "new a");
  const std::string cut = RawRecord("v/b.txt", "0123456789");
  const struct {
    const char* name;
    std::string package;
  } cases[] = {
      {"length past the end", good + cut.substr(0, cut.size() - 3)},
      {"header cut short", good + cut.substr(0, 50)},
      {"only a partial header", std::string(103, 'x')},
      {"length of 4 GiB", good + RawRecord("v/c.txt", "").substr(0, 100) + "\xff\xff\xff\xff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir target;
    ASSERT_TRUE(CreateDirectories(target / L"v"));
    WriteAll(target / L"v/a.txt", "old a");
    WriteAll(package_, c.package);
    EXPECT_FALSE(DecodeBinaryFile(package_, target.Path(), {}, &report_));
    EXPECT_TRUE(report_.damaged);
    EXPECT_EQ(ReadTree(target.Path()), (Tree{{"v", std::nullopt}, {"v/a.txt", "old a"}}));
  }
  EXPECT_EQ(log_.Count(L"UI资源包已损坏,未写入任何文件:" + package_), 4);
}

TEST_F(UiPackageTest, MissingPackageFails) {
  EXPECT_FALSE(DecodeBinaryFile(dir_ / L"nothere.res", target_.Path()));
  EXPECT_EQ(log_.Count(L"DecodeBinaryFile,文件不存在:" + dir_ / L"nothere.res"), 1);
  EXPECT_EQ(log_.Count(L"UI资源包解析完毕"), 0);
  EXPECT_TRUE(ReadTree(target_.Path()).empty());
}

// The second package over an installed folder replaces every file it
// carries, through the engine's deletion (which renames a file in use
// aside), and keeps the files it does not carry.
TEST_F(UiPackageTest, SecondDecodeReplacesTheInstalledFiles) {
  ASSERT_TRUE(Decode(RawRecord("v/uiconfig.xml", "<skin/>") + RawRecord("v/old.png", "old") +
                     RawRecord("v/version.txt", "1")));
  std::vector<std::wstring> deleted;
  UiDecodeOptions options;
  options.deleteFile = [&deleted](const std::wstring& path) {
    deleted.push_back(path);
    return RemoveFile(path);
  };
  ASSERT_TRUE(Decode(RawRecord("v/uiconfig.xml", "<skin>2</skin>") +
                         RawRecord("v/version.txt", "2") + RawRecord("v/new.png", "new"),
                     options));
  const Tree expected = {{"v", std::nullopt},
                         {"v/new.png", "new"},
                         {"v/old.png", "old"},
                         {"v/uiconfig.xml", "<skin>2</skin>"},
                         {"v/version.txt", "2"}};
  EXPECT_EQ(ReadTree(target_.Path()), expected);  // no ".ztemp" left either
  const std::vector<std::wstring> replaced = {target_.Path() + L"v\\uiconfig.xml",
                                              target_.Path() + L"v\\version.txt"};
  EXPECT_EQ(deleted, replaced);  // the version file last
  EXPECT_EQ(report_.written, 3);
}

// A folder whose files did not all arrive must not say it is current: the
// version file waits for every other entry and stays out when one failed.
TEST_F(UiPackageTest, VersionFileIsHeldBackWhenAnEntryFails) {
  ASSERT_TRUE(CreateDirectories(target_ / L"v/blocked"));  // a folder where a file should go
  WriteAll(target_ / L"v/blocked/inside", "keeps the folder");
  ASSERT_TRUE(Decode(RawRecord("v/version.txt", "2") + RawRecord("v/blocked", "file") +
                     RawRecord("v/ok.txt", "ok")));
  EXPECT_EQ(report_.failed, 2);  // the entry and the held-back version file
  EXPECT_EQ(report_.written, 1);
  const Tree expected = {{"v", std::nullopt},
                         {"v/blocked", std::nullopt},
                         {"v/blocked/inside", "keeps the folder"},
                         {"v/ok.txt", "ok"}};
  EXPECT_EQ(ReadTree(target_.Path()), expected);
  EXPECT_EQ(log_.Count(L"UI资源包有文件写入失败,不写入版本文件:"), 1);
}

TEST(UiPackageFormat, NameFieldAndWriterAgree) {
  EXPECT_EQ(UiPackageNameField(std::string("a/b.txt\0zz", 10)), "a/b.txt");
  EXPECT_EQ(UiPackageNameField("a/b.txt   "), "a/b.txt");
  EXPECT_EQ(UiPackageNameField("a b.txt"), "a b.txt");

  std::string package;
  EXPECT_TRUE(AppendUiPackageRecord(package, std::string(100, 'n'), "data"));
  EXPECT_FALSE(AppendUiPackageRecord(package, std::string(101, 'n'), "too long"));
  EXPECT_FALSE(AppendUiPackageRecord(package, "ends in space ", "x"));
  EXPECT_FALSE(AppendUiPackageRecord(package, std::string("nul\0in", 6), "x"));
  EXPECT_FALSE(AppendUiPackageRecord(package, "", "x"));
  EXPECT_TRUE(AppendUiPackageRecord(package, "v/empty", ""));
  const UiPackageIndex index = IndexUiPackageBytes(package);
  ASSERT_TRUE(index.intact) << index.damage;
  ASSERT_EQ(index.records.size(), 2u);
  EXPECT_EQ(index.records[0].rawName, std::string(100, 'n'));
  EXPECT_EQ(index.records[0].size, 4u);
  EXPECT_EQ(package.substr(index.records[0].dataOffset, 4), "data");
  EXPECT_EQ(index.records[1].rawName, "v/empty");
  EXPECT_EQ(index.records[1].dataOffset, package.size());
}

}  // namespace
}  // namespace lumora
