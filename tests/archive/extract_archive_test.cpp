// ExtractArchive end to end: natively with the reader linked in, on Windows
// (under wine) through 7zra.dll beside the test executable.
#include "extract_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "archive_fixtures.h"
#include "file_io.h"
#include "test_support.h"
#include "text.h"

namespace lumora {
namespace {

namespace fs = std::filesystem;
using test::Fixture;
using test::ReadTree;
using test::SourceTree;
using test::TempDir;
using test::Tree;

// True when the owner-write bit is clear on the native form of the path; the test uses it to see
// that a read-only item stays read-only once written and that ordinary files stay writable.
bool IsReadOnly(const std::wstring& path) {
  return (fs::status(test::NativePath(path)).permissions() & fs::perms::owner_write) ==
         fs::perms::none;
}

// Runs the same end-to-end check once for each fixture listed in INSTANTIATE_TEST_SUITE_P, so
// every compression method and layout goes through the same ExtractArchive call.
class ExtractMethodTest : public testing::TestWithParam<const char*> {};

TEST_P(ExtractMethodTest, WritesTheTreeWithTimesAndAttributes) {
  SKIP_WITHOUT_FIXTURES();
  TempDir dir;
  const std::wstring out = dir / L"out";
  // One call is expected per item, with started rising from 1 to the item count; for a 3-item tree
  // the pairs would be (3,1), (3,2), (3,3).
  std::vector<std::pair<int, int>> calls;
  UnpackProgress progress;
  const int result = ExtractArchive(
      out, [&calls](int count, int started) { calls.emplace_back(count, started); }, &progress,
      Fixture(GetParam()));
  ASSERT_EQ(result, kExtractOk);
  EXPECT_EQ(ReadTree(out), SourceTree());

  const int items = static_cast<int>(SourceTree().size());
  EXPECT_EQ(progress.item_count, items);
  EXPECT_EQ(progress.items_started, items);
  ASSERT_EQ(calls.size(), SourceTree().size());
  for (int i = 0; i < items; ++i) EXPECT_EQ(calls[i], std::make_pair(items, i + 1));

  // Folders have no contents (nullopt) and are skipped, so only files have their modification time
  // compared with the fixture's source tree.
  for (const auto& [name, contents] : SourceTree()) {
    if (!contents) continue;
    const fs::path source = test::NativePath(test::FixtureDir() + L"tree") / fs::u8path(name);
    const fs::path written = test::NativePath(out) / fs::u8path(name);
    EXPECT_EQ(fs::last_write_time(written), fs::last_write_time(source)) << name;
  }
  EXPECT_TRUE(IsReadOnly(out + L"/readonly.txt"));
  EXPECT_FALSE(IsReadOnly(out + L"/readme.txt"));
}

INSTANTIATE_TEST_SUITE_P(Archives, ExtractMethodTest,
                         testing::Values("solid_bcj_lzma2", "lzma", "lzma_small_window",
                                         "bcj_lzma2_small_window", "lzma2_blocks", "bcj2", "ppmd",
                                         "delta", "arm64", "copy", "nonsolid"));

TEST(ExtractArchiveTest, ReplacesExistingFilesReadOnlyOnesToo) {
  SKIP_WITHOUT_FIXTURES();
  TempDir dir;
  // Passed with its trailing separator, so the names appended below need none of their own; this
  // also shows ExtractArchive accepts an output folder that ends in one.
  const std::wstring out = dir.Path();  // ends in a separator
  ASSERT_EQ(ExtractArchive(out, nullptr, nullptr, Fixture("solid_bcj_lzma2")), kExtractOk);
  // Changes an installed file so the second extraction must overwrite it; the tree then matching
  // SourceTree shows it was replaced, the read-only file included.
  test::WriteAll(out + L"readme.txt", "changed");
  ASSERT_EQ(ExtractArchive(out, nullptr, nullptr, Fixture("lzma")), kExtractOk);
  EXPECT_EQ(ReadTree(out), SourceTree());
}

TEST(ExtractArchiveTest, NamelessItemBecomesContent) {
  SKIP_WITHOUT_FIXTURES();
  TempDir dir;
  std::vector<std::wstring> seen;
  UnpackProgress progress;
  progress.item_hook = [&seen](const std::wstring& path) { seen.push_back(path); };
  ASSERT_EQ(ExtractArchive(dir / L"out", nullptr, &progress, Fixture("nameless")), kExtractOk);
  // An item without a path is written as "[Content]" with the bytes of readme.txt, and the item
  // hook reports that same name.
  const Tree expected = {{"[Content]", SourceTree().at("readme.txt")}};
  EXPECT_EQ(ReadTree(dir / L"out"), expected);
  EXPECT_EQ(seen, std::vector<std::wstring>{L"[Content]"});
}

TEST(ExtractArchiveTest, EmptyFilesAndFolders) {
  SKIP_WITHOUT_FIXTURES();
  TempDir dir;
  ASSERT_EQ(ExtractArchive(dir / L"out", nullptr, nullptr, Fixture("empty_items")), kExtractOk);
  // An empty file reads back as an empty string and an empty folder as nullopt; the folder's
  // non-ASCII name checks wide paths too.
  const Tree expected = {{"empty.txt", std::string()}, {"空目录", std::nullopt}};
  EXPECT_EQ(ReadTree(dir / L"out"), expected);
}

TEST(ExtractArchiveTest, FailuresGiveTheirCodes) {
  SKIP_WITHOUT_FIXTURES();
  const struct {
    const char* name;
    int result;
  } cases[] = {
      {"missing", kExtractCannotOpenFile},
      {"not_archive", kExtractNotArchive},
      {"truncated", kExtractNotArchive},
      {"password_headers", kExtractNotArchive},  // even the names need the password
      {"password", kExtractFailed},
  };
  // Each case gets a fresh folder, so one case's leftovers cannot affect the next case's ReadTree
  // check.
  for (const auto& c : cases) {
    TempDir dir;
    EXPECT_EQ(ExtractArchive(dir / L"out", nullptr, nullptr, Fixture(c.name)), c.result) << c.name;
    // Nothing with contents was written: no password is ever given.
    for (const auto& [name, contents] : ReadTree(dir / L"out")) {
      // Folders and empty files may remain, but no file that holds bytes.
      EXPECT_TRUE(!contents || contents->empty()) << c.name << ": " << name;
    }
  }
}

// Archives naming paths outside the output folder, or names Windows would
// write elsewhere ("CON" is a device, "good.txt." is "good.txt", a control
// character), are refused before anything is written, the harmless items
// with them included.
TEST(ExtractArchiveTest, RefusesPathsLeavingTheOutputFolder) {
  SKIP_WITHOUT_FIXTURES();
  // Each fixture is extracted two levels down, so a path that climbs one or two levels still lands
  // inside the temporary folder, where the second ReadTree would see it.
  for (const char* name :
       {"dotdot", "absolute", "backslash", "drive", "device", "trailing_dot", "control"}) {
    TempDir dir;
    const std::wstring out = dir / L"deep/out";
    ASSERT_TRUE(CreateDirectories(out));
    EXPECT_EQ(ExtractArchive(out, nullptr, nullptr, Fixture(name)), kExtractFailed) << name;
    EXPECT_TRUE(ReadTree(out).empty()) << name;
    // Only the two folders made before the call may exist; anything written above out would show
    // up here.
    const Tree expected_around = {{"deep", std::nullopt}, {"deep/out", std::nullopt}};
    EXPECT_EQ(ReadTree(dir.Path()), expected_around) << name;
  }
}

TEST(ExtractArchiveTest, DamagedFileIsRemovedAndTheRestKept) {
  SKIP_WITHOUT_FIXTURES();
  TempDir dir;
  EXPECT_EQ(ExtractArchive(dir / L"out", nullptr, nullptr, Fixture("copy_damaged")),
            kExtractFailed);
  const Tree written = ReadTree(dir / L"out");
  // Exactly one file is missing, and every file that is present matches its source byte for byte.
  EXPECT_EQ(written.size(), SourceTree().size() - 1);  // one file less
  for (const auto& [name, contents] : written) EXPECT_EQ(contents, SourceTree().at(name)) << name;
}

TEST(ExtractArchiveTest, DamagedSolidBlockLeavesNoBadFile) {
  SKIP_WITHOUT_FIXTURES();
  TempDir dir;
  EXPECT_EQ(ExtractArchive(dir / L"out", nullptr, nullptr, Fixture("lzma_damaged")),
            kExtractFailed);
  const Tree written = ReadTree(dir / L"out");
  // Here only fewer files are required, since the damage may take later items with it, but
  // whatever was written must still match the source exactly.
  EXPECT_LT(written.size(), SourceTree().size());
  for (const auto& [name, contents] : written) EXPECT_EQ(contents, SourceTree().at(name)) << name;
}

}  // namespace
}  // namespace lumora
