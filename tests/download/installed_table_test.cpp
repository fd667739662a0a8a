// The engine's manifest readers and the installed-version table on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <thread>
#include <vector>

#include "download_manager.h"
#include "fake_engine_host.h"
#include "file_io.h"
#include "installed_table.h"
#include "log_capture.h"
#include "md5_value.h"
#include "text.h"
#include "test_support.h"

namespace lumora {
namespace {

using test::ReadAll;
using test::WriteAll;

// Each test gets a fresh temporary directory that is also the host's resource root. The engine's
// files, such as newver_t and oldver.t, are created and read there. A second DownloadManager on
// the same host sees the same files.
class InstalledTableTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::FakeEngineHost host{dir.Path()};
  DownloadManager engine{host, EngineSettings{}};

  // The CDN address is set before any engine call, since the host returns it without a lock.
  void SetUp() override { host.cdnUrl = L"http://cdn/"; }
};

TEST_F(InstalledTableTest, VersionManifestFirstRecordOfAPathWins) {
  // The second record differs only in case, so it names the same path and is dropped. Three
  // records give two tasks, and a.txt keeps md5 first.
  WriteAll(dir / L"newver_t",
           "file=a.txt,md5=first,idx=1\n"
           "file=A.TXT,md5=second,idx=2\n"
           "file=b.txt,md5=b,idx=3\n");
  engine.ReadVersionManifest(dir / L"newver_t");
  ASSERT_NE(engine.FindTotal(L"a.txt"), nullptr);
  EXPECT_EQ(engine.FindTotal(L"a.txt")->md5, L"first");
  EXPECT_EQ(engine.TotalTasks().size(), 2u);
}

TEST_F(InstalledTableTest, MissingVersionManifestAddsNothing) {
  engine.ReadVersionManifest(dir / L"newver_t");
  EXPECT_TRUE(engine.TotalTasks().empty());
}

TEST_F(InstalledTableTest, ReadInstalledCreatesTheFileAndKeepsFirstEntry) {
  engine.ReadInstalled();
  EXPECT_TRUE(FileExists(dir / L"oldver.t"));
  EXPECT_TRUE(engine.InstalledEntries().empty());

  // The first read created oldver.t empty. In this file, duplicate lines keep the first one (ctime
  // 1, md5 x), unlike RecordInstalled, where the later record wins.
  WriteAll(dir / L"oldver.t", "file=a.txt,ctime=1,md5=x\nfile=a.txt,ctime=2,md5=y\n");
  engine.ReadInstalled();
  ASSERT_TRUE(engine.FindInstalled(L"a.txt"));
  EXPECT_EQ(engine.FindInstalled(L"a.txt")->md5, L"x");
}

TEST_F(InstalledTableTest, WriteInstalledRoundTripsThroughTheFile) {
  auto task = std::make_shared<DownloadTask>();
  task->localPath = L"data/ui/a.png";
  task->md5 = L"m1";
  task->ctime = 7;
  engine.RecordInstalled(task);
  ASSERT_TRUE(engine.WriteInstalled());
  EXPECT_EQ(ReadAll(dir / L"oldver.t"), "file=data/ui/a.png,ctime=7,md5=m1\n");

  // A later record of the same path copies md5 and ctime.
  auto newer = std::make_shared<DownloadTask>();
  newer->localPath = L"data/ui/a.png";
  newer->md5 = L"m2";
  newer->ctime = 9;
  engine.RecordInstalled(newer);
  ASSERT_TRUE(engine.WriteInstalled());
  EXPECT_EQ(ReadAll(dir / L"oldver.t"), "file=data/ui/a.png,ctime=9,md5=m2\n");

  // A fresh manager knows only what the file holds, so finding m2 shows that the update reached
  // the disk.
  DownloadManager reread(host, EngineSettings{});
  reread.ReadInstalled();
  ASSERT_TRUE(reread.FindInstalled(L"data/ui/a.png"));
  EXPECT_EQ(reread.FindInstalled(L"data/ui/a.png")->md5, L"m2");
}

// A forced re-fetch deletes oldver.t; the table in memory must go with it,
// or the periodic write brings it back and nothing is fetched again.
TEST_F(InstalledTableTest, ForgottenTableStaysForgotten) {
  WriteAll(dir / L"newver_t", "file=a.txt,md5=m1,idx=1\n");
  engine.ReadVersionManifest(dir / L"newver_t");
  auto task = std::make_shared<DownloadTask>();
  task->localPath = L"a.txt";
  task->md5 = L"m1";
  engine.RecordInstalled(task);
  ASSERT_TRUE(engine.WriteInstalled());
  ASSERT_FALSE(engine.NeedsUpdate(*engine.FindTotal(L"a.txt")));

  // Forgetting empties the table in memory. With the table empty, WriteInstalled reports success
  // but creates no file, so a.txt has no installed entry and needs fetching again.
  engine.ForgetInstalled();
  ASSERT_TRUE(RemoveFile(dir / L"oldver.t"));
  EXPECT_TRUE(engine.WriteInstalled());
  EXPECT_FALSE(FileExists(dir / L"oldver.t"));
  EXPECT_TRUE(engine.InstalledEntries().empty());
  EXPECT_TRUE(engine.NeedsUpdate(*engine.FindTotal(L"a.txt")));
}

// The table keeps hex md5 values as bytes and other text as it is; either
// way every line reads back and is written out exactly as it was.
TEST_F(InstalledTableTest, EveryLineIsRewrittenAsItWasRead) {
  // Ten lines: hex md5 values in each case, too short and too long, a 40-digit value, a non-hex
  // digit, an empty md5 with a negative ctime, and non-ASCII bytes in both the path and the md5.
  const std::string lines[] = {
      "file=a/lower.bin,ctime=1,md5=0123456789abcdef0123456789abcdef\n",
      "file=a/upper.bin,ctime=2,md5=0123456789ABCDEF0123456789ABCDEF\n",
      "file=a/digits.bin,ctime=3,md5=01234567890123456789012345678901\n",
      "file=a/mixed.bin,ctime=4,md5=0123456789abcdef0123456789ABCDEF\n",
      "file=a/short.bin,ctime=5,md5=0123456789abcdef0123456789abcde\n",
      "file=a/long.bin,ctime=6,md5=0123456789abcdef0123456789abcdef0\n",
      "file=a/sha1.bin,ctime=7,md5=da39a3ee5e6b4b0d3255bfef95601890afd80709\n",
      "file=a/nothex.bin,ctime=8,md5=0123456789abcdef0123456789abcdeg\n",
      "file=a/empty.bin,ctime=-9,md5=\n",
      "file=\xd7\xca\xd4\xb4/\xb5\xd8\xcd\xbc.png,ctime=10,md5=\xc3\xfb\n",
  };
  std::string table;
  for (const std::string& line : lines) table += line;
  WriteAll(dir / L"oldver.t", table);
  engine.ReadInstalled();
  ASSERT_EQ(engine.InstalledEntries().size(), std::size(lines));
  // Removing the file first ensures the text read back was produced by this write and is not the
  // input left in place.
  ASSERT_TRUE(RemoveFile(dir / L"oldver.t"));
  ASSERT_TRUE(engine.WriteInstalled());
  const std::string written = ReadAll(dir / L"oldver.t");
  for (const std::string& line : lines) {
    EXPECT_NE(written.find(line), std::string::npos) << line;
  }
  // Each line being found, plus an unchanged total size, means no line was altered or added.
  EXPECT_EQ(written.size(), table.size());
}

// The table is read a block at a time: lines across block boundaries, CRLF
// endings and a last line without its end all come through whole.
TEST_F(InstalledTableTest, LargeTableReadsWhole) {
  std::string table;
  std::vector<std::string> lines;
  // Directory names of 0 to 96 x's vary the line lengths, so line ends fall at many offsets within
  // a block.
  for (int i = 0; i < 6000; ++i) {
    lines.push_back("file=data/" + std::string(i % 97, 'x') + "/f" + std::to_string(i) + ",ctime=" +
                    std::to_string(i) + ",md5=" + (i % 3 ? "abc" : "ABC") + std::to_string(i));
    // Odd lines end in CRLF. Since 5999 is odd, the pop_back below leaves the final line ending in
    // a lone CR, which the reader must also drop.
    table += lines.back() + (i % 2 ? "\r\n" : "\n");
  }
  table.pop_back();  // the last line ends without LF
  WriteAll(dir / L"oldver.t", table);
  engine.ReadInstalled();
  ASSERT_EQ(engine.InstalledEntries().size(), lines.size());
  ASSERT_TRUE(engine.WriteInstalled());
  std::vector<std::string> written;
  const std::string text = ReadAll(dir / L"oldver.t");
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    written.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // The order of lines in the rewritten table is not part of the check, so both lists are sorted
  // first.
  std::sort(lines.begin(), lines.end());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, lines);
}

// The comparison stays a case-sensitive comparison of the texts.
TEST_F(InstalledTableTest, Md5ValuesAreEqualExactlyWhenTheirTextsAre) {
  const std::wstring texts[] = {
      L"",
      L"0123456789abcdef0123456789abcdef",
      L"0123456789ABCDEF0123456789ABCDEF",
      L"0123456789abcdef0123456789abcdee",
      L"01234567890123456789012345678901",
      L"0123456789abcdef0123456789ABCDEF",
      L"m1",
      L"M1",
  };
  // All 64 ordered pairs of the eight texts are compared. Hex values differing only in case, such
  // as the two 32-digit ones, must still compare unequal.
  for (const std::wstring& a : texts) {
    const Md5Value value(a);
    EXPECT_EQ(value.Text(), a);
    EXPECT_EQ(value.empty(), a.empty());
    Md5Value copy = value;
    Md5Value moved = std::move(copy);
    EXPECT_EQ(moved.Text(), a);
    // Assigning into the moved-from copy must give it a value equal to the original.
    copy = moved;
    EXPECT_EQ(copy, value);
    for (const std::wstring& b : texts) {
      EXPECT_EQ(Md5Value(a) == Md5Value(b), a == b) << ToUtf8(a) << " " << ToUtf8(b);
    }
  }
}

TEST(InstalledTableKey, EveryWideCharacterComesBack) {
  std::wstring path = L"data/a";
  // Values from 0x7F to 0xFFFF, including both ends of the surrogate range as lone units, must all
  // survive the trip to a key and back.
  for (const uint32_t c : {0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD800u, 0xDFFFu, 0xFFFFu}) {
    path += static_cast<wchar_t>(c);
  }
  // Values above 0xFFFF fit only in a 32-bit wchar_t, so they are added only there.
  if (sizeof(wchar_t) == 4) {
    for (const uint32_t c :
         {0x10000u, 0x10FFFFu, 0x3FFFFFFu, 0x4000000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
      path += static_cast<wchar_t>(c);
    }
  }
  EXPECT_EQ(InstalledTable::PathFromKey(InstalledTable::KeyFromPath(path)), path);
  EXPECT_EQ(InstalledTable::KeyFromPath(L"data/ui/a.png"), "data/ui/a.png");
  // Different paths never share a key.
  EXPECT_NE(InstalledTable::KeyFromPath(std::wstring(1, wchar_t(0x800))),
            InstalledTable::KeyFromPath(std::wstring(1, wchar_t(0x801))));
}

TEST_F(InstalledTableTest, EmptyTableLeavesThePreviousFileAlone) {
  // The table in memory is empty here, so the write succeeds without touching a file the engine
  // never read.
  WriteAll(dir / L"oldver.t", "file=a,ctime=1,md5=x\n");
  EXPECT_TRUE(engine.WriteInstalled());
  EXPECT_EQ(ReadAll(dir / L"oldver.t"), "file=a,ctime=1,md5=x\n");
}

TEST_F(InstalledTableTest, FailedRewriteKeepsTheOldTableWhole) {
  WriteAll(dir / L"oldver.t", "file=a,ctime=1,md5=x\n");
  // The new table is written beside the old one first; make that impossible.
  ASSERT_TRUE(CreateDirectories(dir / L"oldver.t.new/blocker"));
  auto task = std::make_shared<DownloadTask>();
  task->localPath = L"b";
  engine.RecordInstalled(task);
  EXPECT_FALSE(engine.WriteInstalled());
  EXPECT_EQ(ReadAll(dir / L"oldver.t"), "file=a,ctime=1,md5=x\n");
}

TEST_F(InstalledTableTest, ConcurrentRewritesEachLeaveAWholeTable) {
  // The main thread's timer and the client launch thread may write at once.
  for (int i = 0; i < 200; ++i) {
    auto task = std::make_shared<DownloadTask>();
    task->localPath = L"data/f" + std::to_wstring(i);
    task->md5 = L"md5";
    engine.RecordInstalled(task);
  }
  // Two threads each write the same 200 entries 50 times. Every write must succeed, and a fresh
  // manager must then find all 200 entries, which a torn or interleaved file would not give.
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 2; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        if (!engine.WriteInstalled()) ++failures;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(failures.load(), 0);
  DownloadManager reread(host, EngineSettings{});
  reread.ReadInstalled();
  EXPECT_EQ(reread.InstalledEntries().size(), 200u);
}

TEST_F(InstalledTableTest, NeedsUpdateLooksAtTheDiskOnlyForNeedFirst) {
  // Only needfirst records look at the disk. plain.txt is current though absent; first.txt is
  // needed until its file exists; kept.bin is found under its .qz name. changed.txt differs in
  // md5, nomd5.txt has no installed md5, and absent.txt has no entry at all.
  WriteAll(dir / L"newver_t",
           "file=plain.txt,md5=same,needfirst=0\n"
           "file=first.txt,md5=same,needfirst=1\n"
           "file=kept.bin,md5=same,needfirst=1,unziptype=3\n"
           "file=changed.txt,md5=new\n"
           "file=nomd5.txt,md5=same\n"
           "file=absent.txt,md5=same\n");
  WriteAll(dir / L"oldver.t",
           "file=plain.txt,md5=same,ctime=1\n"
           "file=first.txt,md5=same,ctime=1\n"
           "file=kept.bin,md5=same,ctime=1\n"
           "file=changed.txt,md5=old,ctime=1\n"
           "file=nomd5.txt,ctime=1\n");
  WriteAll(dir / L"kept.bin.qz", "x");  // type 3 stays compressed
  engine.ReadVersionManifest(dir / L"newver_t");
  engine.ReadInstalled();
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"plain.txt", false},  {L"first.txt", true}, {L"kept.bin", false},
      {L"changed.txt", true}, {L"nomd5.txt", true}, {L"absent.txt", true},
  };
  for (const auto& [path, needed] : cases) {
    EXPECT_EQ(engine.NeedsUpdate(*engine.FindTotal(path)), needed) << path;
  }
  WriteAll(dir / L"first.txt", "x");
  EXPECT_FALSE(engine.NeedsUpdate(*engine.FindTotal(L"first.txt")));
}

TEST_F(InstalledTableTest, PackManifestLogsEachOrphanLineAndLoadsTheRest) {
  test::LogCapture log;
  // Two file lines come before any section, and each logs the first message. The pack line yields
  // one pack of one piece, and the file under the p.7z section lands in files.
  WriteAll(dir / L"2210_packs.t",
           "file=a\nfile=b\n"
           "TARGETTITLE=packs\n"
           "finishname=p.7z,file=p/1,size=3,allsize=3,first=1\n"
           "TARGETTITLE=p.7z\n"
           "file=x.txt,md5=1\n");
  PackFilesMap files;
  engine.ReadPackManifest(dir / L"2210_packs.t", files);
  EXPECT_EQ(log.Count(L"读取packs.t的时候发生异常,在获取文件信息之前遇到了空的TARGETTITLE"), 2);
  ASSERT_EQ(engine.Packs().size(), 1u);
  EXPECT_EQ(engine.Packs()[0]->pieces.size(), 1u);
  EXPECT_EQ(files[L"p.7z"].size(), 1u);

  // A missing manifest logs the open failure exactly once.
  engine.ReadPackManifest(dir / L"missing_packs.t", files);
  EXPECT_EQ(log.Count(L"打开packs.t失败,路径是:"), 1);
}

}  // namespace
}  // namespace lumora
