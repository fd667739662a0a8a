/*
 * Tests the transport-independent dump upload code with FakeTransport, which records each remote
 * path it is asked to put, copies the local file's bytes into received, and refuses local paths
 * listed in refuse. DumpServerFromSettings is fed settings through a lookup that returns empty
 * text for absent names. UploadDump is checked for its remote path, binary content, kept file and
 * log lines. UploadPendingDumps is checked for which files it sends, deletes and keeps across
 * repeated starts, and for honouring its stop flag.
 */
#include "dump_upload.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "file_io.h"
#include "log_capture.h"
#include "test_support.h"

namespace lumora {
namespace {

// Keeps what was put, by remote path; refuses the local files it is told to.
class FakeTransport : public DumpTransport {
 public:
  std::map<std::wstring, std::string> received;
  std::set<std::wstring> refuse;
  // Refused puts are recorded here too, so a test can tell a refused attempt from no attempt at
  // all.
  std::vector<std::wstring> tried;

  bool Put(const std::wstring& localPath, const std::wstring& remotePath) override {
    tried.push_back(remotePath);
    // Refusal is keyed by local path while received is keyed by remote path.
    if (refuse.count(localPath)) return false;
    received[remotePath] = test::ReadAll(localPath);
    return true;
  }
};

TEST(DumpServerFromSettings, ShippedAccountUnlessSet) {
  struct Case {
    std::map<std::wstring, std::wstring> settings;
    std::wstring host;
    int port;
    std::wstring user, password;
  };
  // Only a usable parsed port replaces 21: 0, 70000 and non-numeric text all keep it, and an unset
  // host stays empty.
  const Case cases[] = {
      {{}, L"", 21, L"tovy", L"38qovelamtirsu"},
      {{{L"dumpserver", L"dumps.example"}}, L"dumps.example", 21, L"tovy", L"38qovelamtirsu"},
      {{{L"dumpserver", L"h"},
        {L"dumpport", L"2121"},
        {L"dumpuser", L"u"},
        {L"dumppassword", L"p"}},
       L"h",
       2121,
       L"u",
       L"p"},
      {{{L"dumpport", L"0"}}, L"", 21, L"tovy", L"38qovelamtirsu"},
      {{{L"dumpport", L"70000"}}, L"", 21, L"tovy", L"38qovelamtirsu"},
      {{{L"dumpport", L"abc"}}, L"", 21, L"tovy", L"38qovelamtirsu"},
  };
  for (const Case& c : cases) {
    const DumpServer server = DumpServerFromSettings([&c](const std::wstring& name) {
      const auto found = c.settings.find(name);
      return found == c.settings.end() ? std::wstring() : found->second;
    });
    EXPECT_EQ(server.host, c.host);
    EXPECT_EQ(server.port, c.port);
    EXPECT_EQ(server.user, c.user);
    EXPECT_EQ(server.password, c.password);
  }
}

TEST(UploadDump, PutsUnderTheVersionAndLogsTheOutcome) {
  test::LogCapture log;
  test::TempDir dir;
  const std::wstring dump = dir / L"3_7_9_41_5.dmp";
  // The bytes include CR LF, a NUL and 0x1a, so a text-mode copy or a read that stops at NUL would
  // not match.
  test::WriteAll(dump, std::string("MDMP\r\n\0\x1a", 8));
  FakeTransport transport;

  EXPECT_TRUE(UploadDump(transport, dump, 1005));
  EXPECT_EQ(transport.received[L"pavex/dump/1005/3_7_9_41_5.dmp"],
            std::string("MDMP\r\n\0\x1a", 8));
  EXPECT_EQ(log.Count(L"文件:" + dump + L"上传成功"), 1);
  EXPECT_TRUE(FileExists(dump));  // deleting is the caller's business

  transport.refuse.insert(dump);
  EXPECT_FALSE(UploadDump(transport, dump, 1005));
  EXPECT_EQ(log.Count(L"文件:" + dump + L"上传失败"), 1);

  // A missing file fails before the transport is used: tried does not grow and only the not-exists
  // line is logged.
  const std::wstring missing = dir / L"1_1_1_1_1.dmp";
  const size_t tried = transport.tried.size();
  EXPECT_FALSE(UploadDump(transport, missing, 1005));
  EXPECT_EQ(transport.tried.size(), tried);
  EXPECT_EQ(log.Count(L"文件上传失败,file=" + missing + L",文件不存在"), 1);
}

TEST(UploadPendingDumps, DeletesOnlyWhatTheServerHasAndKeepsTheRestForNextTime) {
  test::LogCapture log;
  test::TempDir dir;
  const std::wstring first = dir / L"1_2_3_4_5.dmp";
  const std::wstring refused = dir / L"2_2_3_4_5.dmp";
  const std::wstring third = dir / L"3_2_3_4_5.dmp";
  const std::wstring cut_short = dir / L"4_2_3_4_5.dmp.tmp";
  const std::wstring other = dir / L"oldver.t";
  // Only names ending in .dmp are uploaded. The .dmp.tmp file is deleted without being sent, and
  // the unrelated file is left alone.
  for (const std::wstring& path : {first, refused, third, cut_short, other}) {
    test::WriteAll(path, "dump bytes");
  }
  FakeTransport transport;
  transport.refuse.insert(refused);
  std::atomic<bool> stop{false};

  const DumpUploadSummary summary = UploadPendingDumps(transport, dir.Path(), 1005, stop);
  EXPECT_EQ(summary.uploaded, 2);
  EXPECT_EQ(summary.failed, 1);
  EXPECT_FALSE(FileExists(first));
  EXPECT_FALSE(FileExists(third));
  EXPECT_TRUE(FileExists(refused));
  EXPECT_FALSE(FileExists(cut_short));
  EXPECT_TRUE(FileExists(other));
  EXPECT_EQ(transport.received.size(), 2u);

  // The next start: the refused one goes up now, nothing else is sent again.
  transport.refuse.clear();
  transport.received.clear();
  const DumpUploadSummary second = UploadPendingDumps(transport, dir.Path(), 1005, stop);
  EXPECT_EQ(second.uploaded, 1);
  EXPECT_EQ(second.failed, 0);
  // Only the previously refused dump is sent; the two deleted earlier are not seen again.
  EXPECT_EQ(transport.received.count(L"pavex/dump/1005/2_2_3_4_5.dmp"), 1u);
  EXPECT_EQ(transport.received.size(), 1u);
  EXPECT_FALSE(FileExists(refused));

  // And a third start has nothing to do.
  transport.tried.clear();
  EXPECT_EQ(UploadPendingDumps(transport, dir.Path(), 1005, stop).uploaded, 0);
  EXPECT_TRUE(transport.tried.empty());
}

TEST(UploadPendingDumps, StopsBetweenFilesWhenAsked) {
  test::TempDir dir;
  test::WriteAll(dir / L"1_2_3_4_5.dmp", "a");
  test::WriteAll(dir / L"2_2_3_4_5.dmp", "b");
  FakeTransport transport;
  // With stop set from the start, no file is tried and every dump stays on disk.
  std::atomic<bool> stop{true};
  EXPECT_EQ(UploadPendingDumps(transport, dir.Path(), 1, stop).uploaded, 0);
  EXPECT_TRUE(transport.tried.empty());
  EXPECT_TRUE(FileExists(dir / L"1_2_3_4_5.dmp"));
}

}  // namespace
}  // namespace lumora
