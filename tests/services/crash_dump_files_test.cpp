/*
 * Checks how crash dump files are named, recognised, listed and placed remotely. DumpFileName
 * builds a name from a local time, and IsDumpFileName accepts only names that match that exact
 * pattern. PendingDumps and UnfinishedDumps list complete and cut-short dumps in a folder.
 * DumpRemotePath and RemoteFolders give the server path and the folders that must exist before it.
 */
#include "crash_dump_files.h"

#include <gtest/gtest.h>

#include "file_io.h"
#include "test_support.h"

namespace lumora {
namespace {

// The year is set, but it never appears in the name.
LocalTime At(int month, int day, int hour, int minute, int second) {
  LocalTime time;
  time.year = 2026;
  time.month = month;
  time.day = day;
  time.hour = hour;
  time.minute = minute;
  time.second = second;
  return time;
}

TEST(DumpFileName, PlainDecimalWithoutLeadingZerosAndWithoutTheYear) {
  EXPECT_EQ(DumpFileName(At(3, 7, 9, 41, 5)), L"3_7_9_41_5.dmp");
  EXPECT_EQ(DumpFileName(At(12, 31, 23, 59, 59)), L"12_31_23_59_59.dmp");
  EXPECT_EQ(DumpFileName(At(1, 1, 0, 0, 0)), L"1_1_0_0_0.dmp");
}

TEST(DumpFileName, OnlyTheLaunchersOwnNamesCountAsDumps) {
  struct Case {
    const wchar_t* name;
    bool dump;
  };
  const Case cases[] = {
      {L"3_7_9_41_5.dmp", true},      {L"12_31_23_59_59.dmp", true},
      {L"1_1_0_0_0.dmp", true},       {L"03_7_9_41_5.dmp", false},  // leading zero
      {L"3_7_9_41.dmp", false},                                     // four groups
      {L"3_7_9_41_5_6.dmp", false},                                 // six groups
      {L"3_7_9__5.dmp", false},                                     // empty group
      {L"3_7_9_411_5.dmp", false},                                  // three digits
      {L"3_7_9_4a_5.dmp", false},                                   // not a digit
      {L"3_7_9_41_5.dmp.tmp", false},                               // cut short
      {L"3_7_9_41_5.DMP", false},     {L"game.dmp", false},
      {L"..\\3_7_9_41_5.dmp", false}, {L".dmp", false},
  };
  // Only exact matches count: five groups of one or two digits, no leading zeros, and a lowercase
  // ".dmp" suffix with no folder in front.
  for (const Case& c : cases) EXPECT_EQ(IsDumpFileName(c.name), c.dump) << c.name;
}

TEST(PendingDumps, ListsWholeDumpsInNameOrderAndTheCutShortOnesApart) {
  test::TempDir dir;
  for (const wchar_t* name :
       {L"3_7_9_41_5.dmp", L"12_1_0_0_0.dmp", L"1_2_3_4_5.dmp.tmp", L"notes.dmp", L"oldver.t"}) {
    test::WriteAll(dir / name, "x");
  }
  // An entry named like a dump but made as a folder must not be listed.
  ASSERT_TRUE(CreateDirectories(dir / L"4_4_4_4_4.dmp"));  // a folder, not a dump
  // Plain string order puts "12_" before "3_"; files with other names, such as notes.dmp, are not
  // listed.
  EXPECT_EQ(PendingDumps(dir.Path()),
            (std::vector<std::wstring>{dir / L"12_1_0_0_0.dmp", dir / L"3_7_9_41_5.dmp"}));
  EXPECT_EQ(UnfinishedDumps(dir.Path()), std::vector<std::wstring>{dir / L"1_2_3_4_5.dmp.tmp"});
}

TEST(PendingDumps, NoneInAMissingOrUnnamedFolder) {
  test::TempDir dir;
  // A missing folder, given with a trailing backslash, or an empty path yields an empty list
  // rather than an error.
  EXPECT_TRUE(PendingDumps(dir / L"absent\\").empty());
  EXPECT_TRUE(PendingDumps(L"").empty());
  EXPECT_TRUE(UnfinishedDumps(L"").empty());
}

TEST(DumpRemotePath, UnderTheLaunchersVersion) {
  EXPECT_EQ(DumpRemotePath(1005, L"3_7_9_41_5.dmp"), L"pavex/dump/1005/3_7_9_41_5.dmp");
}

TEST(RemoteFolders, OneLevelAtATimeOutermostFirst) {
  struct Case {
    const wchar_t* path;
    std::vector<std::wstring> folders;
  };
  const Case cases[] = {
      {L"pavex/dump/1005/3_7_9_41_5.dmp", {L"pavex", L"pavex/dump", L"pavex/dump/1005"}},
      {L"a.dmp", {}},
      {L"a/b.dmp", {L"a"}},
      {L"/a//b/c.dmp", {L"/a", L"/a//b"}},
  };
  // Empty segments are kept as they are, so "/a//b" stays one folder and is not collapsed.
  for (const Case& c : cases) EXPECT_EQ(RemoteFolders(c.path), c.folders) << c.path;
}

}  // namespace
}  // namespace lumora
