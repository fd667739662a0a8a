// The WinINet upload against a real FTP server on loopback (ftp_server.py,
// started by run_with_ftp.sh around the test).
#include "dump_upload_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "crash_dump_files.h"
#include "file_io.h"
#include "log_capture.h"
#include "test_support.h"
#include "text.h"

namespace lumora {
namespace {

std::wstring Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? Widen(value) : std::wstring();
}

// The test server's account.
DumpServer TestServer() {
  DumpServer server;
  server.host = L"127.0.0.1";
  server.port =
      std::atoi(std::getenv("LUMORA_TEST_FTP_PORT") ? std::getenv("LUMORA_TEST_FTP_PORT") : "0");
  server.user = Env("LUMORA_TEST_FTP_USER");
  server.password = Env("LUMORA_TEST_FTP_PASSWORD");
  return server;
}

// Where the server keeps a remote path.
std::wstring Served(const std::wstring& remote) {
  std::wstring path = Env("LUMORA_TEST_FTP_ROOT") + L"\\" + remote;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

// Every byte value, and the line ends an ASCII-mode transfer would change.
std::string BinaryDump(char tag) {
  std::string bytes = "MDMP";
  bytes += tag;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += std::string("\r\n\n\r\r\n\x1a\0end", 11);
  return bytes;
}

class DumpUploadWin : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(TestServer().port, 0) << "run under tests/services/run_with_ftp.sh";
  }
  test::LogCapture log_;
  test::TempDir dir_;
};

TEST_F(DumpUploadWin, ArrivesUnderTheVersionFolderByteForByte) {
  const std::wstring dump = dir_ / L"3_7_9_41_5.dmp";
  const std::string bytes = BinaryDump('a');
  test::WriteAll(dump, bytes);
  WinInetDumpTransport transport(TestServer());
  ASSERT_TRUE(UploadDump(transport, dump, 1005)) << ToUtf8(log_.Text());
  EXPECT_EQ(test::ReadAll(Served(L"pavex/dump/1005/3_7_9_41_5.dmp")), bytes);

  // The folders exist now: a second dump of the same version goes beside it,
  // and one of another version gets a folder of its own.
  const std::wstring second = dir_ / L"3_7_9_41_6.dmp";
  test::WriteAll(second, BinaryDump('b'));
  EXPECT_TRUE(UploadDump(transport, second, 1005));
  EXPECT_TRUE(UploadDump(transport, second, 1006));
  EXPECT_EQ(test::ReadAll(Served(L"pavex/dump/1005/3_7_9_41_6.dmp")), BinaryDump('b'));
  EXPECT_EQ(test::ReadAll(Served(L"pavex/dump/1006/3_7_9_41_6.dmp")), BinaryDump('b'));
}

TEST_F(DumpUploadWin, PendingDumpsGoUpAndAreDeletedOnlyThen) {
  const std::wstring dump = dir_ / L"4_1_2_3_4.dmp";
  test::WriteAll(dump, BinaryDump('c'));
  std::atomic<bool> stop{false};

  // Refused login: the dump stays for the next start.
  DumpServer wrong = TestServer();
  wrong.password += L"x";
  WinInetDumpTransport refused(wrong);
  DumpUploadSummary summary = UploadPendingDumps(refused, dir_.Path(), 2001, stop);
  EXPECT_EQ(summary.uploaded, 0);
  EXPECT_EQ(summary.failed, 1);
  EXPECT_TRUE(FileExists(dump));
  EXPECT_FALSE(FileExists(Served(L"pavex/dump/2001/4_1_2_3_4.dmp")));
  EXPECT_EQ(log_.Count(L"文件:" + dump + L"上传失败"), 1);

  // Nobody listening: the same.
  DumpServer closed = TestServer();
  closed.port = 1;
  WinInetDumpTransport unreachable(closed);
  EXPECT_EQ(UploadPendingDumps(unreachable, dir_.Path(), 2001, stop).failed, 1);
  EXPECT_TRUE(FileExists(dump));

  // The next start with the right account uploads it and deletes it.
  WinInetDumpTransport transport(TestServer());
  summary = UploadPendingDumps(transport, dir_.Path(), 2001, stop);
  EXPECT_EQ(summary.uploaded, 1);
  EXPECT_FALSE(FileExists(dump));
  EXPECT_EQ(test::ReadAll(Served(L"pavex/dump/2001/4_1_2_3_4.dmp")), BinaryDump('c'));
}

TEST_F(DumpUploadWin, NoServerOrAnAbortedTransportUploadsNothing) {
  const std::wstring dump = dir_ / L"5_1_2_3_4.dmp";
  test::WriteAll(dump, BinaryDump('d'));

  DumpServer none = TestServer();
  none.host.clear();
  WinInetDumpTransport unnamed(none);
  EXPECT_FALSE(UploadDump(unnamed, dump, 3001));

  WinInetDumpTransport aborted(TestServer());
  aborted.Abort();
  EXPECT_FALSE(UploadDump(aborted, dump, 3001));
  EXPECT_FALSE(FileExists(Served(L"pavex/dump/3001/5_1_2_3_4.dmp")));
  EXPECT_TRUE(FileExists(dump));
}

}  // namespace
}  // namespace lumora
