// The manifest texts as pure functions: line syntax, the three readers, the
// comparison rule, and the canonical path.
#include <gtest/gtest.h>

#include "canonical_path.h"
#include "manifest.h"
#include "resource_names.h"

namespace lumora {
namespace {

// Each narrow path must canonicalize to the same text as its wide form. Backslashes become
// slashes, letters become lower case, and one trailing LF or CRLF is dropped.
TEST(CanonicalPath, WideAndAnsiRulesAgree) {
  struct Case {
    std::string ansi;
    std::wstring expected;
  };
  const Case cases[] = {
      {"Data\\UI\\A.PNG", L"data/ui/a.png"},
      {"data/ui/a.png\n", L"data/ui/a.png"},
      {"data/ui/a.png\r\n", L"data/ui/a.png"},
      {"a.png\n\n", L"a.png\n"},                 // only one LF is dropped
      {"\xC4\xDA\\Map.TXT", L"\u5185/map.txt"},  // CP936 "内" stays intact
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CanonicalPathAnsi(c.ansi), c.expected) << c.ansi;
  }
  EXPECT_EQ(CanonicalPath(L"Data\\UI\\A.PNG"), L"data/ui/a.png");
  // A DBCS trail byte of 0x5C is part of a character, not a separator.
  EXPECT_EQ(CanonicalPathAnsi("\x81\x5C.txt"), CanonicalPath(WidenAnsi("\x81\x5C.txt")));
  // No slash may appear at all, which shows the 0x5C byte stayed inside its character.
  EXPECT_EQ(CanonicalPathAnsi("\x81\x5C.txt").find(L'/'), std::wstring::npos);
}

TEST(CanonicalPath, RequestPathLosesTheResourceRoot) {
  // The root prefix is removed and the rest canonicalized, giving data/a.png. In the second case
  // the path is not under the root, so it is only canonicalized and loses its CRLF.
  EXPECT_EQ(
      RelativeRequestPath(L"C:\\Games\\TOVY\\15151\\Data\\A.png", L"C:\\Games\\TOVY\\15151\\"),
      L"data/a.png");
  EXPECT_EQ(RelativeRequestPath(L"Data\\A.png\r\n", L"C:\\Games\\"), L"data/a.png");
}

TEST(CanonicalPath, PathsThatLeaveTheRootAreUnsafe) {
  // Rejected: climbing out, absolute and drive paths, segments made only of dots or ending in a
  // space, and a colon. Accepted: empty, a ./ prefix, dots inside a name, and a leading dot.
  for (const wchar_t* bad : {L"../x", L"a/../../x", L"/etc/passwd", L"c:/windows/x.dll", L"a/.../b",
                             L"a/.. /b", L"a.txt:stream"}) {
    EXPECT_FALSE(IsSafeRelativePath(bad)) << bad;
  }
  for (const wchar_t* good : {L"", L"a.txt", L"data/ui/a.png", L"./a", L"a..b/c", L".hidden"}) {
    EXPECT_TRUE(IsSafeRelativePath(good)) << good;
  }
}

TEST(ManifestLine, PairsSplitAtTheFirstEqualsAndLookupIsExact) {
  // a=b keeps its second equals sign in the value. size, which has no equals sign, and an empty
  // md5 both read as empty, like a missing key, and keys match case-sensitively.
  const ManifestRecord record("file=a=b,md5=,size,ctime=12");
  EXPECT_EQ(record.Field("file"), "a=b");
  EXPECT_EQ(record.Field("md5"), "");
  EXPECT_EQ(record.Field("size"), "");
  EXPECT_EQ(record.Field("ctime"), "12");
  EXPECT_EQ(record.Field("Ctime"), "");
  EXPECT_EQ(record.Field("missing"), "");
}

TEST(ManifestLine, LinesAreStrippedAndEmptyOnesSkipped) {
  std::vector<std::string> lines;
  // Spaces and CR are trimmed at both ends of each line, blank or whitespace-only lines are
  // skipped, and the last line needs no LF.
  ForEachManifestLine(" a=1 \r\n\r\n  \n\rb=2\r\r\nc=3",
                      [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(lines, (std::vector<std::string>{"a=1", "b=2", "c=3"}));
}

TEST(ManifestLine, NumbersFollowAtol) {
  // Leading spaces and a sign are accepted, and parsing stops at the first non-digit. Text without
  // digits gives 0, and a value too large for int64_t clamps to INT64_MAX.
  const std::pair<const char*, int64_t> cases[] = {
      {"123", 123},
      {"  42x", 42},
      {"-7", -7},
      {"+5", 5},
      {"abc", 0},
      {"", 0},
      {"99999999999999999999999", INT64_MAX},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseManifestNumber(text), value) << text;
}

TEST(VersionManifest, UnzipTypeMapping) {
  const std::pair<const char*, int> cases[] = {
      {"0", 0}, {"abc", 0}, {"", 0}, {"1", 1}, {"01", 1}, {"2", 3}, {"3", 3}, {"4", 3}, {"-1", 3},
  };
  for (const auto& [text, type] : cases) EXPECT_EQ(MapManifestUnzipType(text), type) << text;
}

TEST(VersionManifest, RecordBecomesTaskWithLowerCaseUrl) {
  // Fields may come in any order. The first record is canonicalized and keeps the case of its md5.
  // The second shows that a needfirst other than 1 is false and that a missing idx reads as empty.
  const auto tasks = ParseVersionManifest(
      "file=Data\\UI\\A.PNG,ctime=1450000000,md5=AbC,needfirst=1,unziptype=2,size=1234,idx=77\n"
      "size=5,file=b.txt,needfirst=true\n");
  const std::wstring cdn = L"http://CDN.example/Res/";
  ASSERT_EQ(tasks.size(), 2u);
  const DownloadTask& a = *tasks[0];
  EXPECT_EQ(a.localPath, L"data/ui/a.png");
  EXPECT_TRUE(a.serverUrl.empty()) << "built when a transfer starts";
  // The URL is the CDN address, then idx, then .my, all lowercased, so idx 77 gives a URL ending
  // in res/77.my.
  EXPECT_EQ(TaskServerUrl(a, cdn), L"http://cdn.example/res/77.my");
  EXPECT_EQ(a.ctime, 1450000000);
  EXPECT_EQ(a.md5, L"AbC");
  EXPECT_TRUE(a.needFirst);
  EXPECT_EQ(a.unzipType, kUnzipCompressed);
  EXPECT_EQ(a.fullSize, 1234);
  EXPECT_EQ(a.idx, "77");
  const DownloadTask& b = *tasks[1];
  EXPECT_EQ(b.localPath, L"b.txt");
  EXPECT_FALSE(b.needFirst);  // only "1" means yes
  EXPECT_EQ(b.fullSize, 5);
  EXPECT_EQ(b.idx, "");  // a missing field reads empty
  EXPECT_EQ(TaskServerUrl(b, cdn), L"http://cdn.example/res/.my");
  EXPECT_TRUE(b.recordInstalled);
}

// Turns each @ into a NUL byte, so test texts can carry NULs that a literal converted through
// const char* would cut off.
std::string WithNul(std::string text) {
  for (char& c : text) {
    if (c == '@') c = '\0';
  }
  return text;
}

// Every reader refuses the same paths, by one rule, and names the record and
// the cause; the records around a bad one are kept.
TEST(VersionManifest, UnusableRecordsAreRejectedWithTheirCause) {
  std::vector<RejectedRecord> rejected;
  // Of seven records only idx=2 survives. Each other record is reported in order with its
  // canonical path, with a NUL shown as \x00, and CON is rejected even inside a subdirectory.
  const auto tasks = ParseVersionManifest(WithNul("file=..\\..\\evil.dll,idx=1\n"
                                                  "file=ok.txt,idx=2\n"
                                                  "file=ok.txt@junk,idx=3\n"
                                                  "file=ok.txt.,idx=4\n"
                                                  "file=data\\CON,idx=5\n"
                                                  "file=neg.bin,size=-5,idx=6\n"
                                                  "file=data/a|b.txt,idx=7\n"),
                                          [&](const RejectedRecord& r) { rejected.push_back(r); });
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0]->localPath, L"ok.txt");
  const std::vector<std::pair<std::wstring, std::string>> expected = {
      {L"../../evil.dll", PathFaultText(PathFault::kClimbs)},
      {L"ok.txt\\x00junk", PathFaultText(PathFault::kControlCharacter)},
      {L"ok.txt.", PathFaultText(PathFault::kTrailingDotOrSpace)},
      {L"data/con", PathFaultText(PathFault::kDeviceName)},
      {L"neg.bin", "negative size -5"},
      {L"data/a|b.txt", PathFaultText(PathFault::kReservedCharacter)},
  };
  ASSERT_EQ(rejected.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rejected[i].item, expected[i].first) << i;
    EXPECT_EQ(rejected[i].cause, expected[i].second) << i;
  }
}

// A 10 MB line of commas once cost 544 MB: an overlong line is refused
// whole, and lookups on long lines allocate nothing per pair.
TEST(VersionManifest, OverlongLineIsRejected) {
  std::vector<RejectedRecord> rejected;
  // 10 << 20 is 10,485,760 commas on one line. That line alone is rejected, and the records on
  // either side still load.
  const std::string commas(10 << 20, ',');
  const auto tasks = ParseVersionManifest("file=a.txt\n" + commas + "\nfile=b.txt\n",
                                          [&](const RejectedRecord& r) { rejected.push_back(r); });
  ASSERT_EQ(tasks.size(), 2u);
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_EQ(rejected[0].cause, "line longer than 65536 bytes");
  // A run of empty pairs nearly as long as the line limit precedes the only key, and lookup must
  // still reach it at the end of the line.
  const std::string longest = std::string(kMaxManifestLine - 12, ',') + "file=last.txt";
  EXPECT_EQ(ManifestRecord(longest).Field("file"), "last.txt");
}

TEST(PackManifest, UnusableRecordsAreRejected) {
  // The packs section rejects a pack named nul, a NUL in a piece path, and a negative size or
  // allsize. The p1.7z section rejects a segment ending in a space, and aux even with an
  // extension. Only p1.7z and ok.txt remain.
  const PackManifest manifest = ParsePackManifest(WithNul("TARGETTITLE=packs\n"
                                                          "finishname=p1.7z,file=p1/a,size=1\n"
                                                          "finishname=nul,file=p2/a,size=1\n"
                                                          "finishname=p3.7z,file=p3/a@b,size=1\n"
                                                          "finishname=p4.7z,file=p4/a,size=-1\n"
                                                          "finishname=p5.7z,file=p5/a,allsize=-1\n"
                                                          "TARGETTITLE=p1.7z\n"
                                                          "file=dir /x.txt,size=1\n"
                                                          "file=aux.txt,size=1\n"
                                                          "file=ok.txt,size=1\n"),
                                                  L"");
  ASSERT_EQ(manifest.packs.size(), 1u);
  EXPECT_EQ(manifest.packs[0]->finishname, L"p1.7z");
  ASSERT_EQ(manifest.files.at(L"p1.7z").size(), 1u);
  EXPECT_EQ(manifest.files.at(L"p1.7z")[0]->localPath, L"ok.txt");
  std::vector<std::string> causes;
  for (const auto& r : manifest.rejected) causes.push_back(r.cause);
  // Faults in a pack name carry the "pack name:" prefix; faults in pieces and files do not.
  const std::vector<std::string> expected = {
      std::string("pack name: ") + PathFaultText(PathFault::kDeviceName),
      PathFaultText(PathFault::kControlCharacter),
      "negative size -1",
      "negative size -1",
      PathFaultText(PathFault::kTrailingDotOrSpace),
      PathFaultText(PathFault::kDeviceName),
  };
  EXPECT_EQ(causes, expected);
}

TEST(InstalledTable, BadLinesAreDroppedAndGoodOnesKept) {
  std::vector<RejectedRecord> rejected;
  // Of five lines, the NUL, the com1 device name and the climbing path are dropped, and a.txt and
  // b.txt keep their order.
  const auto entries = ParseInstalled(WithNul("file=a.txt,ctime=1,md5=m1\n"
                                              "file=ok.txt@junk,ctime=2,md5=m2\n"
                                              "file=com1.dat,ctime=3,md5=m3\n"
                                              "file=../x,ctime=4,md5=m4\n"
                                              "file=b.txt,ctime=5,md5=m5\n"),
                                      [&](const RejectedRecord& r) { rejected.push_back(r); });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]->localPath, L"a.txt");
  EXPECT_EQ(entries[1]->localPath, L"b.txt");
  EXPECT_EQ(rejected.size(), 3u);
}

// md5 values are compared as written; blanks around one would not survive
// the line end of "oldver.t", so they are never part of it.
TEST(InstalledTable, Md5BlanksDoNotSurviveAndLinesReadBackUnchanged) {
  // md5 loses its trailing blank. The written line, with fields in file, ctime, md5 order, parses
  // back to the identical line.
  const auto entries = ParseInstalled("md5=abc ,file=a.txt,ctime=3\n");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]->md5, L"abc");
  const std::string line = InstalledLine(*entries[0]);
  const auto again = ParseInstalled(line);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(InstalledLine(*again[0]), line);
}

TEST(InstalledTable, LinesRoundTrip) {
  // The CRLF and the blank line are skipped and the path is canonicalized. The second entry has no
  // ctime, so it is written as 0.
  const auto entries = ParseInstalled("file=Data\\a.png,ctime=12,md5=abc\r\n\nmd5=x,file=b\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]->localPath, L"data/a.png");
  EXPECT_EQ(entries[0]->ctime, 12);
  EXPECT_EQ(entries[0]->md5, L"abc");
  EXPECT_EQ(InstalledLine(*entries[0]), "file=data/a.png,ctime=12,md5=abc\n");
  EXPECT_EQ(InstalledLine(*entries[1]), "file=b,ctime=0,md5=x\n");
}

TEST(PackManifest, SectionsPiecesAndArchiveFiles) {
  const PackManifest manifest = ParsePackManifest(
      "file=orphan.txt\n"
      "TARGETTITLE=packs\n"
      "finishname=p1.7z,file=p1/part1,size=10,md5=m1,ctime=1,allsize=25,first=1\n"
      "finishname=p2.7z,file=p2/part1,size=7,allsize=7\n"
      "finishname=p1.7z,file=p1/part2,size=15,allsize=999,first=0\n"
      "TARGETTITLE=p1.7z\n"
      "file=Data\\X.txt,size=3,md5=x,ctime=4\n"
      "TARGETTITLE=\n"
      "file=orphan2.txt\n"
      "TARGETTITLE:p2.7z\n"
      "file=y.txt\n",
      L"http://cdn/");
  EXPECT_EQ(manifest.orphanLines, 2);
  ASSERT_EQ(manifest.packs.size(), 2u);
  const ResourcePack& p1 = *manifest.packs[0];
  EXPECT_EQ(p1.finishname, L"p1.7z");
  EXPECT_EQ(p1.allsize, 25);  // from the line that named the pack first
  EXPECT_TRUE(p1.first);
  ASSERT_EQ(p1.count(), 2u);
  EXPECT_EQ(p1.pieces[0]->serverUrl, L"http://cdn/p1/part1");
  EXPECT_EQ(p1.pieces[1]->localPath, L"p1/part2");
  EXPECT_EQ(p1.pieces[1]->PackName(), L"p1.7z");
  EXPECT_EQ(p1.pieces[1]->unzipType, kUnzipNone);
  // p2.7z has no first field, so it reads false.
  EXPECT_FALSE(manifest.packs[1]->first);
  ASSERT_EQ(manifest.files.at(L"p1.7z").size(), 1u);
  EXPECT_EQ(manifest.files.at(L"p1.7z")[0]->localPath, L"data/x.txt");
  EXPECT_EQ(manifest.files.at(L"p1.7z")[0]->md5, L"x");
  EXPECT_EQ(manifest.files.at(L"p2.7z").size(), 1u);  // any separator after the marker
}

TEST(Comparison, Rule) {
  DownloadTask task;
  task.md5 = L"abc";
  const std::wstring same = L"abc", other = L"ABC", none;
  struct Case {
    bool needFirst;
    const std::wstring* installed;
    bool localExists;
    const std::wstring* md5;
    UpdateReason expected;
  };
  // none and empty are both empty strings; one serves as the installed md5 and the other as the
  // task's md5.
  const std::wstring empty;
  // Only an installed md5 equal to the task's, case included, counts as current. A missing entry
  // outweighs a file present on disk, an empty md5 on either side is unknown, and the disk matters
  // only for needFirst.
  const Case cases[] = {
      {false, nullptr, true, &same, UpdateReason::kNotInstalled},
      {false, &same, false, &same, UpdateReason::kUpToDate},  // only needFirst checks the disk
      {true, &same, false, &same, UpdateReason::kNeedFirstMissing},
      {true, &same, true, &same, UpdateReason::kUpToDate},
      {false, &other, true, &same, UpdateReason::kMd5Differs},  // case-sensitive
      {false, &none, true, &same, UpdateReason::kMd5Unknown},
      {false, &same, true, &empty, UpdateReason::kMd5Unknown},
  };
  for (const auto& c : cases) {
    task.needFirst = c.needFirst;
    task.md5 = *c.md5;
    EXPECT_EQ(CompareWithInstalled(task, c.installed, c.localExists), c.expected)
        << UpdateReasonText(c.expected);
  }
}

TEST(ResourceNames, SuffixesByUnzipType) {
  // Plain files and UI packages download to .tmp, and the other types to .qz.tmp. A finished lzari
  // download is named .qz but a UI package is not. Once installed, compressed files keep .qz while
  // lzari files lose it.
  EXPECT_EQ(PartialName(L"a", kUnzipNone), L"a.tmp");
  EXPECT_EQ(PartialName(L"a", kUnzipUiPackage), L"a.tmp");
  EXPECT_EQ(PartialName(L"a", kUnzipLzari), L"a.qz.tmp");
  EXPECT_EQ(PartialName(L"a", kUnzipPack), L"a.qz.tmp");
  EXPECT_EQ(PartialName(L"a", kUnzipCompressed), L"a.qz.tmp");
  EXPECT_EQ(DownloadedName(L"a", kUnzipLzari), L"a.qz");
  EXPECT_EQ(DownloadedName(L"a", kUnzipUiPackage), L"a");
  EXPECT_EQ(InstalledName(L"a", kUnzipCompressed), L"a.qz");
  EXPECT_EQ(InstalledName(L"a", kUnzipLzari), L"a");
  EXPECT_EQ(TempMarkerName(L"a"), L"a.temp");
  LocalTime time;
  time.year = 2016, time.month = 3, time.day = 7, time.hour = 9, time.minute = 41;
  time.second = 5, time.millisecond = 18;
  // Every field is zero-padded: month 3 becomes 03 and millisecond 18 becomes 018.
  EXPECT_EQ(FormatTimeStamp(time), L"2016-03-07-09-41-05-018");
  EXPECT_EQ(OccupiedName(L"a", L"S"), L"a.RenameByOccupy.S");
}

}  // namespace
}  // namespace lumora
