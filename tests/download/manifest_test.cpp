// The manifest texts as pure functions: line syntax, the three readers, the
// comparison rule, and the canonical path.
#include <gtest/gtest.h>

#include "canonical_path.h"
#include "manifest.h"
#include "resource_names.h"

namespace lumora {
namespace {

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
  EXPECT_EQ(CanonicalPathAnsi("\x81\x5C.txt").find(L'/'), std::wstring::npos);
}

TEST(CanonicalPath, RequestPathLosesTheResourceRoot) {
  EXPECT_EQ(
      RelativeRequestPath(L"C:\\Games\\TOVY\\15151\\Data\\A.png", L"C:\\Games\\TOVY\\15151\\"),
      L"data/a.png");
  EXPECT_EQ(RelativeRequestPath(L"Data\\A.png\r\n", L"C:\\Games\\"), L"data/a.png");
}

TEST(CanonicalPath, PathsThatLeaveTheRootAreUnsafe) {
  for (const wchar_t* bad : {L"../x", L"a/../../x", L"/etc/passwd", L"c:/windows/x.dll", L"a/.../b",
                             L"a/.. /b", L"a.txt:stream"}) {
    EXPECT_FALSE(IsSafeRelativePath(bad)) << bad;
  }
  for (const wchar_t* good : {L"", L"a.txt", L"data/ui/a.png", L"./a", L"a..b/c", L".hidden"}) {
    EXPECT_TRUE(IsSafeRelativePath(good)) << good;
  }
}

TEST(ManifestLine, PairsSplitAtTheFirstEqualsAndLookupIsExact) {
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
  ForEachManifestLine(" a=1 \r\n\r\n  \n\rb=2\r\r\nc=3",
                      [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(lines, (std::vector<std::string>{"a=1", "b=2", "c=3"}));
}

TEST(ManifestLine, NumbersFollowAtol) {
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
  const auto tasks = ParseVersionManifest(
      "file=Data\\UI\\A.PNG,ctime=1450000000,md5=AbC,needfirst=1,unziptype=2,size=1234,idx=77\n"
      "size=5,file=b.txt,needfirst=true\n",
      L"http://CDN.example/Res/");
  ASSERT_EQ(tasks.size(), 2u);
  const DownloadTask& a = *tasks[0];
  EXPECT_EQ(a.localPath, L"data/ui/a.png");
  EXPECT_EQ(a.serverUrl, L"http://cdn.example/res/77.my");
  EXPECT_EQ(a.ctime, 1450000000);
  EXPECT_EQ(a.md5, L"AbC");
  EXPECT_TRUE(a.needFirst);
  EXPECT_EQ(a.unzipType, kUnzipCompressed);
  EXPECT_EQ(a.fullSize, 1234);
  EXPECT_EQ(a.idx, L"77");
  const DownloadTask& b = *tasks[1];
  EXPECT_EQ(b.localPath, L"b.txt");
  EXPECT_FALSE(b.needFirst);  // only "1" means yes
  EXPECT_EQ(b.fullSize, 5);
  EXPECT_EQ(b.idx, L"");  // a missing field reads empty
  EXPECT_EQ(b.serverUrl, L"http://cdn.example/res/.my");
  EXPECT_TRUE(b.recordInstalled);
}

TEST(VersionManifest, PathsLeavingTheRootAreRejected) {
  std::vector<std::wstring> rejected;
  const auto tasks =
      ParseVersionManifest("file=..\\..\\evil.dll,idx=1\nfile=ok.txt,idx=2\n", L"http://cdn/",
                           [&](const std::wstring& path) { rejected.push_back(path); });
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0]->localPath, L"ok.txt");
  EXPECT_EQ(rejected, std::vector<std::wstring>{L"../../evil.dll"});
}

TEST(InstalledTable, LinesRoundTrip) {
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
  EXPECT_EQ(p1.pieces[1]->packName, L"p1.7z");
  EXPECT_EQ(p1.pieces[1]->unzipType, kUnzipNone);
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
  const std::wstring empty;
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
  EXPECT_EQ(FormatTimeStamp(time), L"2016-03-07-09-41-05-018");
  EXPECT_EQ(OccupiedName(L"a", L"S"), L"a.RenameByOccupy.S");
}

}  // namespace
}  // namespace lumora
