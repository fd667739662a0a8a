/*
 * Exercises the file helpers against a temporary folder. The cases cover writing a file by
 * replacement, creating nested directories, checking size and existence, splitting off a path's
 * folder part, and listing one directory level.
 */
#include "file_io.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_support.h"

namespace lumora {
namespace {

TEST(FileIo, WriteReplacingReplacesWholeAndLeavesNoTempBehind) {
  test::TempDir dir;
  const std::wstring path = dir / L"config.ini";
  test::WriteAll(path, "old content that is longer");
  // The shorter content keeps none of the old bytes, and no file with a .new suffix is left beside
  // it.
  ASSERT_TRUE(WriteFileReplacing(path, "new"));
  EXPECT_EQ(test::ReadAll(path), "new");
  EXPECT_FALSE(FileExists(path + L".new"));
}

TEST(FileIo, WriteReplacingIntoMissingFolderFailsAndCreatesNothing) {
  test::TempDir dir;
  const std::wstring path = dir / L"missing\\config.ini";
  // The parent folder is not created on demand, unlike with CreateDirectories.
  EXPECT_FALSE(WriteFileReplacing(path, "x"));
  EXPECT_FALSE(FileExists(path));
}

TEST(FileIo, CreateDirectoriesMakesEveryLevelWithEitherSeparator) {
  test::TempDir dir;
  // Mixes both separators and ends in a non-ASCII name; every missing level must be made.
  const std::wstring nested = dir / L"a\\b/c\\\u6D4B\u8BD5\\";
  ASSERT_TRUE(CreateDirectories(nested));
  EXPECT_TRUE(DirectoryExists(nested));
  test::WriteAll(nested + L"f.txt", "x");
  EXPECT_TRUE(FileExists(nested + L"f.txt"));
  EXPECT_EQ(FileSize(nested + L"f.txt"), 1);
  // A missing file reports -1, not 0.
  EXPECT_EQ(FileSize(nested + L"none"), -1);
}

TEST(FileIo, DirectoryPart) {
  EXPECT_EQ(DirectoryPart(L"C:\\a\\b.txt"), L"C:\\a\\");
  EXPECT_EQ(DirectoryPart(L"log/x.log"), L"log/");
  // The folder part keeps its trailing separator, and a path without one gives an empty part.
  EXPECT_EQ(DirectoryPart(L"plain"), L"");
}

}  // namespace
TEST(FileIo, ListDirectorySplitsFilesAndFolders) {
  test::TempDir dir;
  ASSERT_TRUE(CreateDirectories(dir / L"sub/inner/"));
  test::WriteAll(dir / L"a.txt", "a");
  test::WriteAll(dir / L"sub/b.txt", "b");
  std::vector<std::wstring> files, folders;
  // Lists only direct children, as bare names in separate vectors, so inner and b.txt do not
  // appear here.
  ASSERT_TRUE(ListDirectory(dir.Path(), &files, &folders));
  EXPECT_EQ(files, std::vector<std::wstring>{L"a.txt"});
  EXPECT_EQ(folders, std::vector<std::wstring>{L"sub"});
  files.clear();
  folders.clear();
  ASSERT_TRUE(ListDirectory(dir / L"sub", &files, &folders));
  EXPECT_EQ(files, std::vector<std::wstring>{L"b.txt"});
  EXPECT_EQ(folders, std::vector<std::wstring>{L"inner"});
  EXPECT_FALSE(ListDirectory(dir / L"absent", &files, &folders));
}

}  // namespace lumora
