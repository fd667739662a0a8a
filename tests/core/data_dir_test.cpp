/*
 * Checks how the data directory is chosen, with FakeSystem answering every file-system query so
 * each case sets which folders exist, which drives are writable and how much space each has. The
 * cases show that an existing folder is reused in the order game folder, user folder, then drives.
 * Otherwise a new folder is made on the writable drive with the most free space. An empty folder
 * name gives TOVY. The last tests cover the process-wide choice, which is fixed at the first
 * GetDataDir, and the profile files written inside that folder.
 */
#include "data_dir.h"

#include <gtest/gtest.h>

#include <set>

#include "config_store.h"
#include "profile_file.h"
#include "test_support.h"

namespace lumora {
namespace {

// Answers from its public fields, so a test arranges the disk by filling them; CreateDirectories
// also adds the path to dirs so a later DirectoryExists sees it.
class FakeSystem : public DataDirSystem {
 public:
  std::set<std::wstring> dirs;
  std::vector<FixedDrive> drives;
  // Roots for which CanCreateTestFile succeeds; a drive missing here counts as read-only whatever
  // its free space.
  std::set<std::wstring> writable_roots;
  // Every path passed to CreateDirectories, in call order; it stays empty when an existing folder
  // is reused.
  std::vector<std::wstring> created;

  bool DirectoryExists(const std::wstring& path) override { return dirs.count(path) > 0; }
  std::wstring UserDirectory() override { return L"C:\\Users\\player\\"; }
  std::vector<FixedDrive> FixedDrives() override { return drives; }
  bool CanCreateTestFile(const std::wstring& root) override {
    return writable_roots.count(root) > 0;
  }
  bool CreateDirectories(const std::wstring& path) override {
    created.push_back(path);
    dirs.insert(path);
    return true;
  }
};

TEST(DataDir, ExistingPlacesWinInOrderAndAreNotFirstRun) {
  FakeSystem system;
  system.drives = {{L"C:\\", 100}, {L"D:\\", 900}};
  system.dirs = {L"D:\\TOVY\\15151\\", L"C:\\Users\\player\\TOVY\\15151\\"};
  // The game folder's copy does not exist yet, so the user folder beats D:, even though D: has
  // more space.
  DataDirChoice choice = ChooseDataDir(system, L"E:\\Game\\", L"", 15151, false);
  EXPECT_EQ(choice.path, L"C:\\Users\\player\\TOVY\\15151\\");
  EXPECT_FALSE(choice.first_run);
  EXPECT_FALSE(choice.newly_placed);

  // Once the game folder's copy exists it takes precedence over the user folder.
  system.dirs.insert(L"E:\\Game\\TOVY\\15151\\");
  choice = ChooseDataDir(system, L"E:\\Game\\", L"", 15151, false);
  EXPECT_EQ(choice.path, L"E:\\Game\\TOVY\\15151\\");

  // With only a drive copy left, the drive scan finds it, and none of the three calls created
  // anything.
  system.dirs = {L"D:\\TOVY\\15151\\"};
  choice = ChooseDataDir(system, L"E:\\Game\\", L"", 15151, false);
  EXPECT_EQ(choice.path, L"D:\\TOVY\\15151\\");
  EXPECT_TRUE(system.created.empty());
}

TEST(DataDir, NewDirectoryGoesToTheWritableDriveWithMostFreeSpace) {
  FakeSystem system;
  system.drives = {{L"C:\\", 500}, {L"D:\\", 500}, {L"E:\\", 9000}, {L"F:\\", 700}};
  system.writable_roots = {L"C:\\", L"D:\\", L"F:\\"};  // E: is full of space but read-only
  // With E: excluded, C: and D: have 500 and F: has 700, so F: wins; GAME replaces TOVY and the
  // port becomes the last level.
  const DataDirChoice choice = ChooseDataDir(system, L"G:\\Game\\", L"GAME", 15152, false);
  EXPECT_EQ(choice.path, L"F:\\GAME\\15152\\");
  EXPECT_TRUE(choice.first_run);
  ASSERT_EQ(system.created.size(), 1u);
  EXPECT_EQ(system.created[0], L"F:\\GAME\\15152\\");
}

TEST(DataDir, EqualFreeSpaceKeepsTheEarlierDrive) {
  FakeSystem system;
  system.drives = {{L"C:\\", 500}, {L"D:\\", 500}};
  system.writable_roots = {L"C:\\", L"D:\\"};
  // Both drives have 500, and the tie keeps the drive listed first rather than moving to D:.
  EXPECT_EQ(ChooseDataDir(system, L"", L"", 15151, false).path, L"C:\\TOVY\\15151\\");
}

TEST(DataDir, ClosePackDownloadClearsFirstRunButTheDirectoryIsStillNew) {
  FakeSystem system;
  system.drives = {{L"C:\\", 500}};
  system.writable_roots = {L"C:\\"};
  // The true last argument clears first_run, while newly_placed still reports that the folder was
  // made in this call.
  const DataDirChoice choice = ChooseDataDir(system, L"", L"", 15151, true);
  EXPECT_FALSE(choice.first_run);
  EXPECT_TRUE(choice.newly_placed);
}

TEST(DataDir, NoWritableDriveFallsBackToTheUserFolder) {
  FakeSystem system;
  system.drives = {{L"C:\\", 500}};
  // No drive is writable, so the folder goes under UserDirectory and still counts as a first run.
  const DataDirChoice choice = ChooseDataDir(system, L"", L"", 15151, false);
  EXPECT_EQ(choice.path, L"C:\\Users\\player\\TOVY\\15151\\");
  EXPECT_TRUE(choice.first_run);
}

TEST(DataDir, ProcessWideChoiceUsesTheBoundPort) {
  test::TempDir dir;
  // The apppath entry supplies the folder name in place of TOVY.
  test::WriteAll(dir / L"config.ini", "apppath=MYGAME\n");
  InitConfig(dir.Path());
  auto fake = std::make_unique<FakeSystem>();
  fake->drives = {{L"C:\\", 1}};
  fake->writable_roots = {L"C:\\"};
  // Installs the fake for the process-wide chooser; the nullptr reset and the empty InitConfig at
  // the end clear this global state for later tests.
  ResetDataDirForTesting(std::move(fake));
  SetDataDirPort(15152);
  EXPECT_EQ(GetDataDir(), L"C:\\MYGAME\\15152\\");
  SetDataDirPort(15153);  // fixed for the life of the process once chosen
  EXPECT_EQ(GetDataDir(), L"C:\\MYGAME\\15152\\");
  ResetDataDirForTesting(nullptr);
  InitConfig(L"");
}

TEST(ProfileFile, RecentServerAndVersionRoundTripAndCreateTheFolder) {
  test::TempDir dir;
  const std::wstring data_dir = dir / L"TOVY\\15151\\";
  ASSERT_TRUE(SaveRecentServer(data_dir, {L"10.0.0.1", L"8001", L"\u4E00\u533A", L"7"}));
  ASSERT_TRUE(SaveRecentVersion(data_dir, L"1.0.3"));
  // The second version overwrites the first.
  ASSERT_TRUE(SaveRecentVersion(data_dir, L"1.0.4"));
  EXPECT_EQ(ReadRecentVersion(data_dir), L"1.0.4");
  EXPECT_EQ(ReadProfileValue(data_dir + L"recent.ini", L"ServerInfo", L"recenttitle"),
            L"\u4E00\u533A");
  EXPECT_EQ(ReadProfileValue(data_dir + L"recent.ini", L"ServerInfo", L"recentserverport"),
            L"8001");
  // Screen sizes go to config.ini, each under its own section, with a size key written as width x
  // height.
  ASSERT_TRUE(SaveScreenSize(data_dir, L"ScreenSize", 1280, 800));
  ASSERT_TRUE(SaveScreenSize(data_dir, L"TextScreenSize", 1024, 768));
  EXPECT_EQ(ReadProfileValue(data_dir + L"config.ini", L"ScreenSize", L"size"), L"1280x800");
  EXPECT_EQ(ReadProfileValue(data_dir + L"config.ini", L"TextScreenSize", L"size"), L"1024x768");
  // A missing section reads back as an empty string.
  EXPECT_EQ(ReadProfileValue(data_dir + L"config.ini", L"Missing", L"size"), L"");
}

}  // namespace
}  // namespace lumora
