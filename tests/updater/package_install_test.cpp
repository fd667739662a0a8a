/*
 * Checks InstallPackage, fed from memory through InstallFromFile, against the fixture releases.
 * The cases cover a fresh install, installs over an older or an earlier install that keep ".rn"
 * copies of launch.exe and config.ini, refused or failing packages that must leave the folder as
 * it was, and a failure halfway that must be undone. Each case compares whole trees read by
 * ReadTree, so any staged or backup file left behind shows up as a difference. A last test checks
 * MemoryArchiveInput's Seek and Read on a ten-byte buffer.
 */
#include "package_install.h"

#include <gtest/gtest.h>

#include <string>

#include "install_fixtures.h"

namespace lumora::updater::test {
namespace {

TEST(InstallPackage, FreshInstallCreatesTheFolder) {
  TempDir temp;
  // The folder does not exist yet, and its path holds non-ASCII characters and a space, so the
  // install must create every level from a wide path.
  const std::wstring folder = temp.Path() + L"新 目录/tovy_web/6262/";
  const InstallOutcome outcome = InstallFromFile(Package("package"), folder);
  ASSERT_TRUE(outcome.ok) << ToUtf8(outcome.error);
  EXPECT_TRUE(outcome.error.empty());
  const Tree expected = ReadTree(InstallFixtureDir() + L"package");
  EXPECT_EQ(ReadTree(folder), expected);  // nothing staged or backed up left over
}

TEST(InstallPackage, OverAnOlderInstallKeepsBackupsOfLauncherAndConfig) {
  TempDir temp;
  const std::wstring folder = temp.Path();
  WriteOldInstall(folder);
  const InstallOutcome outcome = InstallFromFile(Package("package"), folder);
  ASSERT_TRUE(outcome.ok) << ToUtf8(outcome.error);

  // Expected is the packed release plus ".rn" copies of launch.exe and config.ini. There is no
  // backup of version.txt, and player.dat stays because the package does not hold it.
  Tree expected = ReadTree(InstallFixtureDir() + L"package");
  expected["launch.exe.rn"] = "old launcher";  // the older backup replaced
  expected["config.ini.rn"] = "old config";
  expected["player.dat"] = "the player's own file";
  EXPECT_EQ(ReadTree(folder), expected);
}

TEST(InstallPackage, ASecondReleaseBacksUpTheFirst) {
  TempDir temp;
  const std::wstring folder = temp.Path();
  ASSERT_TRUE(InstallFromFile(Package("package"), folder).ok);
  const InstallOutcome outcome = InstallFromFile(Package("package2"), folder);
  ASSERT_TRUE(outcome.ok) << ToUtf8(outcome.error);

  Tree expected = ReadTree(InstallFixtureDir() + L"package2");
  // The backups hold the first release's bytes, so an install backs up whatever is in place, not
  // only a hand-written old install.
  expected["launch.exe.rn"] = ReleaseFile("package", "launch.exe");
  expected["config.ini.rn"] = ReleaseFile("package", "config.ini");
  EXPECT_EQ(ReadTree(folder), expected);
}

// Every refused or failed package leaves the folder exactly as it was and
// names the item and the cause.
TEST(InstallPackage, AFailedPackageLeavesTheOldInstallUntouched) {
  SKIP_WITHOUT_FIXTURES();
  struct Case {
    std::wstring archive;
    const char* error;  // the start of the expected message
  };
  // Each message begins with the entry name as the archive spells it, or with "package" when the
  // archive as a whole cannot be read.
  const Case cases[] = {
      {Package("damaged"), "launch.exe: data error"},
      {Package("no_launcher"), "launch.exe: missing from the package"},
      {Package("duplicate"), "LAUNCH.EXE: the package holds this name twice"},
      {lumora::test::Fixture("dotdot"), "../evil.txt: refused entry name"},
      {lumora::test::Fixture("backslash"), "..\\evil.txt: refused entry name"},
      {lumora::test::Fixture("drive"), "C:evil.txt: refused entry name"},
      {lumora::test::Fixture("device"), "CON: refused entry name"},
      {lumora::test::Fixture("not_archive"), "package: not a 7z archive"},
      {lumora::test::Fixture("truncated"), "package: damaged or truncated archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.archive));
    TempDir temp;
    // The install goes into a subfolder while the trees are read from its parent, so a file staged
    // beside the folder would also make the trees differ.
    const std::wstring folder = temp.Path() + L"game/";
    WriteOldInstall(folder);
    const Tree before = ReadTree(temp.Path());
    const InstallOutcome outcome = InstallFromFile(c.archive, folder);
    EXPECT_FALSE(outcome.ok);
    // rfind(c.error, 0) returns 0 only when the message starts with the expected text, so a cause
    // may carry more detail after it.
    EXPECT_EQ(ToUtf8(outcome.error).rfind(c.error, 0), 0u) << ToUtf8(outcome.error);
    EXPECT_EQ(ReadTree(temp.Path()), before);  // nothing written beside it either
  }
}

TEST(InstallPackage, ATargetThatCannotBeReplacedPutsEverythingBack) {
  TempDir temp;
  const std::wstring folder = temp.Path();
  WriteOldInstall(folder);
  // version.txt comes last in the package; a folder of that name cannot be
  // replaced by a file, after launch.exe and config.ini were swapped in.
  RemoveFile(folder + L"version.txt");
  ASSERT_TRUE(CreateDirectories(folder + L"version.txt/"));
  // The snapshot is taken after the directory is in place. The test therefore requires launch.exe
  // and config.ini, already swapped in, to get their old bytes back, and launch.exe.rn to still
  // hold "older launcher".
  const Tree before = ReadTree(folder);

  const InstallOutcome outcome = InstallFromFile(Package("package"), folder);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(ToUtf8(outcome.error), "version.txt: cannot move the new file into place");
  EXPECT_EQ(ReadTree(folder), before);
}

// The origin argument is 0, 1 or 2, counting from the start, the current position and the end; the
// position is reported through the out-parameter.
TEST(MemoryArchiveInput, SeeksWithinAndPastTheEndButNotBeforeTheStart) {
  const std::string bytes = "0123456789";
  MemoryArchiveInput input(bytes.data(), bytes.size());
  uint64_t position = 99;
  char buffer[8] = {};
  size_t read = 0;
  // Three back from the end of ten bytes: 10 - 3 = 7, so the read that follows yields "789" and
  // stops at 10.
  ASSERT_TRUE(input.Seek(-3, 2, &position));
  EXPECT_EQ(position, 7u);
  ASSERT_TRUE(input.Read(buffer, sizeof buffer, &read));
  EXPECT_EQ(std::string(buffer, read), "789");
  // From position 10, +5 from the current position gives 15; the seek succeeds and the read
  // succeeds with 0 bytes.
  ASSERT_TRUE(input.Seek(5, 1, &position));  // past the end: reads give nothing
  ASSERT_TRUE(input.Read(buffer, sizeof buffer, &read));
  EXPECT_EQ(read, 0u);
  // A result before the start fails, and origin 3 is none of the three, so it fails too.
  EXPECT_FALSE(input.Seek(-1, 0, &position));
  EXPECT_FALSE(input.Seek(0, 3, &position));
}

}  // namespace
}  // namespace lumora::updater::test
