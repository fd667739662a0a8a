// The launcher crashing for real under wine: the test build of the launcher
// (launch_crashtest.exe, installed as launch.exe) crashes when the test sets
// its trigger event. Checked: the dump, point 9999 at the statistics server,
// the lowered download intensity, one restart and never a second, and the
// dump's upload to the FTP server by the next launcher.
//
// Around the test: run_with_ftp.sh (the dump server) and run_with_nginx.sh
// (the statistics server).
#include <winsock2.h>
#include <windows.h>
#include <tlhelp32.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "crash_dump_files.h"
#include "file_io.h"
#include "test_support.h"
#include "text.h"

namespace lumora {
namespace {

std::wstring BinDirectory() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return DirectoryPart(path);
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The launcher's own version number, from the file its resource is made of.
int LauncherVersion() {
  const std::string text = test::ReadAll(Widen(LUMORA_VERSION_FILE));
  int parts[4] = {};
  if (std::sscanf(text.c_str(), "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]) != 4) {
    return -1;
  }
  return parts[0] * 1000 + parts[1] * 100 + parts[2] * 10 + parts[3];
}

// The dumps on the FTP server under this launcher's version folder.
std::vector<std::wstring> ServedDumps() {
  std::wstring folder = Widen(Env("LUMORA_TEST_FTP_ROOT")) + L"\\pavex\\dump\\" +
                        std::to_wstring(LauncherVersion()) + L"\\";
  return PendingDumps(folder);
}

size_t AppendBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// What the statistics server has received, one target per line.
std::string StatsRequests() {
  std::string body;
  CURL* curl = curl_easy_init();
  const std::string url = Env("LUMORA_TEST_STATS_URL") + "__requests";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return body;
}

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// The process ids of every running "launch.exe".
std::vector<DWORD> LauncherProcesses() {
  std::vector<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (lstrcmpiW(entry.szExeFile, L"launch.exe") == 0) ids.push_back(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  return ids;
}

// Polls `condition` every 100 ms for at most `timeout_ms`.
template <typename Condition>
bool WaitFor(Condition condition, int timeout_ms = 30000) {
  for (int waited = 0; waited < timeout_ms; waited += 100) {
    if (condition()) return true;
    Sleep(100);
  }
  return condition();
}

// One installation of the test build, its data directory of its own, the
// statistics and dump servers of the test.
class CrashingLauncher {
 public:
  CrashingLauncher() {
    static int made = 0;
    apppath_ =
        L"LumoraCrash" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++made);
    CopyFileW((BinDirectory() + L"launch_crashtest.exe").c_str(), (dir_ / L"launch.exe").c_str(),
              FALSE);
    config_ = "apppath=" + ToUtf8(apppath_) + "\r\n# intensity\r\ndownloadPower=5\r\n" +
              "min_downloadPower=2\r\nmax_downloadPower=5\r\n" +
              "pointurl=" + Env("LUMORA_TEST_STATS_URL") + "crash" + ToUtf8(apppath_) +
              "?str=\r\n" + "dumpserver=127.0.0.1\r\ndumpport=" + Env("LUMORA_TEST_FTP_PORT") +
              "\r\n" + "dumpuser=" + Env("LUMORA_TEST_FTP_USER") +
              "\r\ndumppassword=" + Env("LUMORA_TEST_FTP_PASSWORD") + "\r\n";
    test::WriteAll(dir_ / L"config.ini", config_);
  }

  ~CrashingLauncher() {
    for (DWORD id : LauncherProcesses()) {
      if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
      }
    }
    if (!DataDir().empty()) {
      std::vector<std::wstring> files, folders;
      for (const std::wstring& sub : {std::wstring(L"log\\"), std::wstring()}) {
        files.clear();
        if (ListDirectory(DataDir() + sub, &files, &folders)) {
          for (const std::wstring& name : files) DeleteFileW((DataDir() + sub + name).c_str());
        }
      }
      RemoveDirectoryW((DataDir() + L"log").c_str());
      RemoveDirectoryW(DataDir().c_str());
      RemoveDirectoryW(DirectoryPart(DataDir().substr(0, DataDir().size() - 1)).c_str());
    }
  }

  // A DBGHELP.DLL beside launch.exe that has no MiniDumpWriteDump.
  void AddUselessDbgHelp() {
    CopyFileW((BinDirectory() + L"fake_dbghelp.dll").c_str(), (dir_ / L"DBGHELP.DLL").c_str(),
              FALSE);
  }
  void WriteOverrides(const std::string& lines) { test::WriteAll(dir_ / L"qdconfig.ini", lines); }
  std::string ConfigText() const { return test::ReadAll(dir_ / L"config.ini"); }

  // Started as the player would: login data, a new account (so point 9999
  // may go out), no server version (the launcher waits at its login page).
  DWORD Start() {
    const std::wstring path = dir_ / L"launch.exe";
    std::wstring line =
        L"\"" + path + L"\" ip=127.0.0.1,port=8001,key=player1,pwd=x,isNewAccount=1,servername=s1";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        dir_.Path().c_str(), &startup, &process)) {
      return 0;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return process.dwProcessId;
  }

  const std::wstring& DataDir() const {
    if (data_dir_.empty()) {
      const std::wstring relative = apppath_ + L"\\15151\\";
      for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
        const std::wstring root = std::wstring(1, letter) + L":\\";
        if (GetDriveTypeW(root.c_str()) == DRIVE_FIXED && DirectoryExists(root + relative)) {
          data_dir_ = root + relative;
          break;
        }
      }
    }
    return data_dir_;
  }

  std::string Log() const {
    std::string all;
    std::vector<std::wstring> files;
    if (DataDir().empty() || !ListDirectory(DataDir() + L"log\\", &files, nullptr)) return all;
    for (const std::wstring& name : files) all += test::ReadAll(DataDir() + L"log\\" + name);
    return all;
  }
  int LogCount(const std::wstring& what) const { return Count(Log(), ToUtf8(what)); }

  // Waits until the `times`-th launcher has its trigger armed.
  bool WaitUntilArmed(int times) const {
    return WaitFor([&] { return LogCount(L"测试版崩溃触发已就绪") >= times; });
  }

  // Crashes launcher `pid` where `where` says ("Main", "Worker", "Locked":
  // a worker holding the engine lock), and waits for it to be gone.
  static bool Crash(DWORD pid, const wchar_t* where) {
    const std::wstring name = L"LumoraTestCrash" + std::wstring(where) + std::to_wstring(pid);
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process) return false;
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
    const bool set = event && SetEvent(event);
    if (event) CloseHandle(event);
    const bool ended = set && WaitForSingleObject(process, 90000) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
  }

 private:
  test::TempDir dir_;
  std::wstring apppath_;
  std::string config_;
  mutable std::wstring data_dir_;
};

// Wine loads its own dbghelp even for the full path of another one, unless
// told otherwise for the program: for "launch.exe" while this lives.
class NativeDbgHelpForLaunchers {
 public:
  NativeDbgHelpForLaunchers() {
    RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key_, nullptr);
    static const wchar_t kOrder[] = L"native,builtin";
    if (key_) {
      RegSetValueExW(key_, L"dbghelp", 0, REG_SZ, reinterpret_cast<const BYTE*>(kOrder),
                     sizeof kOrder);
    }
  }
  ~NativeDbgHelpForLaunchers() {
    if (key_) RegCloseKey(key_);
    RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
  }

 private:
  static constexpr wchar_t kKey[] = L"Software\\Wine\\AppDefaults\\launch.exe\\DllOverrides";
  HKEY key_ = nullptr;
};

class CrashEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Env("LUMORA_TEST_FTP_PORT").empty()) << "run under run_with_ftp.sh";
    ASSERT_FALSE(Env("LUMORA_TEST_STATS_URL").empty()) << "run under run_with_nginx.sh";
    ASSERT_TRUE(LauncherProcesses().empty()) << "another launcher is running";
  }
};

TEST_F(CrashEndToEnd, DumpRestartOnceThenNoMoreAndTheDumpsReachTheServer) {
  CrashingLauncher launcher;
  const size_t served_before = ServedDumps().size();
  const int points_before = Count(StatsRequests(), "=9999=");
  const DWORD first = launcher.Start();
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(launcher.WaitUntilArmed(1)) << launcher.Log();

  ASSERT_TRUE(CrashingLauncher::Crash(first, L"Main"));
  // The crashed launcher gave point 9999 its time before it ended.
  EXPECT_EQ(Count(StatsRequests(), "=9999="), points_before + 1) << StatsRequests();
  EXPECT_EQ(launcher.LogCount(L"--------重启微端"), 1) << launcher.Log();
  const std::string config = launcher.ConfigText();
  EXPECT_NE(config.find("\r\ndownloadPower=1\r\n"), std::string::npos) << config;
  EXPECT_NE(config.find("\r\nmin_downloadPower=1\r\n"), std::string::npos) << config;
  EXPECT_NE(config.find("\r\nmax_downloadPower=1\r\n"), std::string::npos) << config;
  EXPECT_NE(config.find("\r\n# intensity\r\n"), std::string::npos) << config;

  // The restarted launcher uploads the dump, then deletes it.
  const std::vector<DWORD> running = LauncherProcesses();
  ASSERT_EQ(running.size(), 1u);
  const DWORD second = running[0];
  EXPECT_NE(second, first);
  ASSERT_TRUE(launcher.WaitUntilArmed(2)) << launcher.Log();
  ASSERT_TRUE(WaitFor([&] { return ServedDumps().size() == served_before + 1; })) << launcher.Log();
  ASSERT_TRUE(WaitFor([&] { return PendingDumps(launcher.DataDir()).empty(); })) << launcher.Log();
  const std::string served = test::ReadAll(ServedDumps().back());
  EXPECT_EQ(served.substr(0, 4), "MDMP");  // a minidump, whole
  EXPECT_EQ(launcher.LogCount(L"上传成功"), 1);

  // A crash of the restarted launcher, this time on a worker: a dump, no
  // restart (the process count is taken once the crashed one has ended,
  // after any restart would have been started).
  ASSERT_TRUE(CrashingLauncher::Crash(second, L"Worker"));
  EXPECT_TRUE(LauncherProcesses().empty());
  EXPECT_EQ(launcher.LogCount(L"--------重启微端"), 1);
  EXPECT_EQ(launcher.LogCount(L"不再重启"), 1) << launcher.Log();
  EXPECT_EQ(Count(StatsRequests(), "=9999="), points_before + 2);
  const std::vector<std::wstring> left = PendingDumps(launcher.DataDir());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(UnfinishedDumps(launcher.DataDir()).empty());

  // The player's next start uploads what the second crash left.
  const DWORD third = launcher.Start();
  ASSERT_NE(third, 0u);
  ASSERT_TRUE(WaitFor([&] { return PendingDumps(launcher.DataDir()).empty(); })) << launcher.Log();
  EXPECT_EQ(launcher.LogCount(L"上传成功"), 2);
  const std::wstring name = left[0].substr(left[0].find_last_of(L'\\') + 1);
  bool found = false;
  for (const std::wstring& path : ServedDumps())
    found |= path.substr(path.size() - name.size()) == name;
  EXPECT_TRUE(found) << ToUtf8(name);
}

TEST_F(CrashEndToEnd, AnIntensityThatCannotBeLoweredStillRestartsOnlyOnce) {
  CrashingLauncher launcher;
  // qdconfig.ini wins over config.ini: downloadPower reads 5 after every
  // crash, however config.ini is rewritten.
  launcher.WriteOverrides("downloadPower=5\r\n");
  const DWORD first = launcher.Start();
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(launcher.WaitUntilArmed(1)) << launcher.Log();
  ASSERT_TRUE(CrashingLauncher::Crash(first, L"Worker"));

  const std::vector<DWORD> running = LauncherProcesses();
  ASSERT_EQ(running.size(), 1u) << launcher.Log();
  ASSERT_TRUE(launcher.WaitUntilArmed(2)) << launcher.Log();
  ASSERT_TRUE(CrashingLauncher::Crash(running[0], L"Main")) << launcher.Log();
  EXPECT_TRUE(LauncherProcesses().empty());
  EXPECT_EQ(launcher.LogCount(L"--------重启微端"), 1) << launcher.Log();
  EXPECT_EQ(launcher.LogCount(L"不再重启"), 1);
}

// A crash while the crashing thread holds the lock that the log (and so
// the handling) takes is handled all the same: dump, point, restart.
TEST_F(CrashEndToEnd, CrashHoldingTheEngineLockIsHandled) {
  CrashingLauncher launcher;
  const DWORD first = launcher.Start();
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(launcher.WaitUntilArmed(1)) << launcher.Log();
  const int points_before = Count(StatsRequests(), "=9999=");
  ASSERT_TRUE(CrashingLauncher::Crash(first, L"Locked")) << launcher.Log();
  EXPECT_EQ(Count(StatsRequests(), "=9999="), points_before + 1);
  EXPECT_EQ(launcher.LogCount(L"--------重启微端"), 1) << launcher.Log();
  EXPECT_EQ(LauncherProcesses().size(), 1u);
  EXPECT_TRUE(launcher.WaitUntilArmed(2)) << launcher.Log();
  EXPECT_TRUE(WaitFor([&] { return PendingDumps(launcher.DataDir()).empty(); })) << launcher.Log();
}

// The DBGHELP.DLL beside the launcher comes first: this one cannot write
// dumps, so there is no dump and no point 9999, but the intensity is still
// lowered and the launcher still restarted.
TEST_F(CrashEndToEnd, DbgHelpBesideTheLauncherIsTakenFirst) {
  NativeDbgHelpForLaunchers native;
  CrashingLauncher launcher;
  launcher.AddUselessDbgHelp();
  const DWORD first = launcher.Start();
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(launcher.WaitUntilArmed(1)) << launcher.Log();
  const int points_before = Count(StatsRequests(), "=9999=");
  ASSERT_TRUE(CrashingLauncher::Crash(first, L"Main"));

  EXPECT_TRUE(PendingDumps(launcher.DataDir()).empty());
  EXPECT_TRUE(UnfinishedDumps(launcher.DataDir()).empty());
  EXPECT_EQ(Count(StatsRequests(), "=9999="), points_before);
  EXPECT_NE(launcher.ConfigText().find("\r\ndownloadPower=1\r\n"), std::string::npos);
  EXPECT_EQ(launcher.LogCount(L"--------重启微端"), 1) << launcher.Log();
  EXPECT_EQ(LauncherProcesses().size(), 1u);
  EXPECT_TRUE(launcher.WaitUntilArmed(2)) << launcher.Log();
}

}  // namespace
}  // namespace lumora
