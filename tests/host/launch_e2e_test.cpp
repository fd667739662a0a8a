// launch.exe end to end under wine: a real launcher process hosting the
// demo client, checked through the launcher's log, the client's log and the
// windows both create.
#include <winsock2.h>
#include <windows.h>
#include <tlhelp32.h>
#include <objbase.h>
#include <bcrypt.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "file_io.h"
#include "lzari_encoder.h"
#include "manifest.h"
#include "md5_digest.h"
#include "publish_manifests.h"
#include "shell_links_win.h"
#include "small_disk.h"
#include "test_support.h"
#include "text.h"
#include "ui_package.h"

namespace lumora {
namespace {

std::wstring BinDirectory() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return DirectoryPart(path);
}

void CopyInto(const std::wstring& from, const std::wstring& to) {
  ASSERT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE)) << ToUtf8(from);
}

struct WindowQuery {
  DWORD pid;
  const wchar_t* class_name;
  HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
  auto* query = reinterpret_cast<WindowQuery*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (pid == query->pid && lstrcmpW(name, query->class_name) == 0) {
    query->found = window;
    return FALSE;
  }
  return TRUE;
}

// The game every launcher here installs, published into the folder that
// nginx serves (run_with_nginx.sh around each test): the demo client as
// "tovy.exe" and one more file in the first pack "base" (two pieces), one
// file the client needs first, and one LZARI-compressed file fetched only on
// request or by the idle download. Version 2 changes every file but the
// client.
constexpr char kOnDemandText[] =
    "on-demand resource: fetched when the client asks for it\r\n"
    "on-demand resource: fetched when the client asks for it\r\n";
constexpr char kOnDemandTextV2[] =
    "on-demand resource, second version: the old bytes must never be served\r\n"
    "on-demand resource, second version: the old bytes must never be served\r\n";

std::string NeedFirstText(int game) {
  return game == 1 ? "needed before the client starts\r\n"
                   : "needed before the client starts, second version\r\n";
}
std::string OnDemandText(int game) { return game == 1 ? kOnDemandText : kOnDemandTextV2; }
// The in-pack file as the build's pack of that game version holds it.
std::string InPackText(int game) {
  return test::ReadAll(Widen(LUMORA_E2E_DIR) + (game == 1 ? L"\\stage1" : L"\\stage2") +
                       L"\\data\\inpack.txt");
}

std::wstring ContentUrl() {
  const char* url = std::getenv("LUMORA_TEST_NGINX_URL");
  return url ? Widen(url) : std::wstring();
}

void WriteObject(const std::wstring& root, const std::string& name, const std::string& bytes) {
  test::WriteAll(root + Widen(name), bytes);
}

// A needed file of `size` bytes, different in each game version.
std::string BigText(int game, size_t size) {
  std::string text(size, '\0');
  uint32_t x = 2166136261u + static_cast<uint32_t>(game);
  for (char& c : text) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return text;
}

// Publishes game version `game` (1 or 2) under the version label `version`;
// with `bigSize`, also the needed file "data/big.bin" of that many bytes.
void PublishTestGame(const std::string& version, int game = 1, size_t bigSize = 0) {
  const char* served = std::getenv("LUMORA_TEST_NGINX_ROOT");
  ASSERT_NE(served, nullptr) << "run under tests/download/run_with_nginx.sh";
  std::wstring root = Widen(served);
  if (root.back() != L'\\') root += L'\\';

  const std::string client = test::ReadAll(BinDirectory() + L"democlient.exe");
  const std::string archive =
      test::ReadAll(Widen(LUMORA_E2E_DIR) + (game == 1 ? L"\\base.7z" : L"\\base2.7z"));
  ASSERT_FALSE(client.empty());
  ASSERT_FALSE(archive.empty());
  const std::string on_demand_text = OnDemandText(game);
  std::string on_demand;
  ASSERT_EQ(EncodeLzari(on_demand_text, on_demand), LzariResult::kOk);
  const std::string need_first = NeedFirstText(game);
  const std::string in_pack = InPackText(game);
  ASSERT_FALSE(in_pack.empty());
  // Objects are named per version, as a CDN keeps old versions beside new.
  const std::string tag = "_" + version;

  using publish::PublishedFile;
  std::vector<PublishedFile> files(4);
  files[0].path = L"tovy.exe";
  files[0].md5 = publish::Md5Hex(client);
  files[0].needFirst = true;
  files[0].size = files[0].originalSize = static_cast<int64_t>(client.size());
  files[0].idx = "tovy" + tag;
  files[1].path = L"data/needfirst.txt";
  files[1].md5 = publish::Md5Hex(need_first);
  files[1].needFirst = true;
  files[1].size = files[1].originalSize = static_cast<int64_t>(need_first.size());
  files[1].idx = "needfirst" + tag;
  files[2].path = L"data/ondemand.txt";
  files[2].md5 = publish::Md5Hex(on_demand_text);
  files[2].unzipType = 1;
  files[2].size = static_cast<int64_t>(on_demand.size());
  files[2].originalSize = static_cast<int64_t>(on_demand_text.size());
  files[2].idx = "ondemand" + tag;
  files[3].path = L"data/inpack.txt";
  files[3].md5 = publish::Md5Hex(in_pack);
  files[3].size = files[3].originalSize = static_cast<int64_t>(in_pack.size());
  files[3].idx = "inpack" + tag;
  if (bigSize > 0) {
    const std::string big = BigText(game, bigSize);
    PublishedFile file;
    file.path = L"data/big.bin";
    file.md5 = publish::Md5Hex(big);
    file.needFirst = true;
    file.size = file.originalSize = static_cast<int64_t>(big.size());
    file.idx = "big" + tag;
    WriteObject(root, file.idx + ".my", big);
    files.push_back(file);
  }
  for (PublishedFile& file : files) file.ctime = 1765500000;
  WriteObject(root, files[0].idx + ".my", client);
  WriteObject(root, files[1].idx + ".my", need_first);
  WriteObject(root, files[2].idx + ".my", on_demand);
  WriteObject(root, files[3].idx + ".my", in_pack);

  publish::PublishedPack pack;
  pack.finishname = "base.7z";
  pack.first = true;
  pack.allsize = static_cast<int64_t>(archive.size());
  pack.ctime = 1765500000;
  pack.files = {0, 3};
  const size_t half = archive.size() / 2;
  const std::string pieces[2] = {archive.substr(0, half), archive.substr(half)};
  for (int i = 0; i < 2; ++i) {
    publish::PublishedPiece piece;
    piece.file = version + "_base.7z.00" + std::to_string(i + 1);
    piece.size = static_cast<int64_t>(pieces[i].size());
    piece.md5 = publish::Md5Hex(pieces[i]);
    WriteObject(root, piece.file, pieces[i]);
    pack.pieces.push_back(piece);
  }

  std::string manifest;
  ASSERT_EQ(EncodeLzari(publish::VersionManifestText(files), manifest), LzariResult::kOk);
  WriteObject(root, version + "_t.qz", manifest);
  ASSERT_EQ(EncodeLzari(publish::PackManifestText({pack}, files), manifest), LzariResult::kOk);
  WriteObject(root, version + "_packs_t.qz", manifest);
}

// A UI package for the folder `version`, served by nginx as
// "<version>.res": a skin with the frames the start-up and the client's
// start select, and version.txt. Returns its size.
size_t PublishUiPackage(const std::string& version) {
  const char* served = std::getenv("LUMORA_TEST_NGINX_ROOT");
  EXPECT_NE(served, nullptr) << "run under tests/download/run_with_nginx.sh";
  if (!served) return 0;
  std::string package;
  EXPECT_TRUE(AppendUiPackageRecord(
      package, version + "/uiconfig.xml",
      "<skin><frame name=\"normal\"/><frame name=\"stretch\"/><frame name=\"gaming\"/></skin>"));
  EXPECT_TRUE(AppendUiPackageRecord(package, version + "/version.txt", version));
  EXPECT_TRUE(AppendUiPackageRecord(package, version + "/lang/en_US/qz.lang", "开始下载\nStart\n"));
  test::WriteAll(Widen(served) + L"\\" + Widen(version) + L".res", package);
  return package.size();
}

// Removes `dir` and everything below it (a test's own data directory).
void RemoveTree(const std::wstring& dir) {
  std::vector<std::wstring> files, folders;
  if (!ListDirectory(dir, &files, &folders)) return;
  for (const std::wstring& name : files) {
    SetFileAttributesW((dir + name).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW((dir + name).c_str());
  }
  for (const std::wstring& name : folders) RemoveTree(dir + name + L"\\");
  RemoveDirectoryW(dir.c_str());
}

// How many processes of `exe` run now.
int CountProcesses(const wchar_t* exe) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (lstrcmpiW(entry.szExeFile, exe) == 0) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

// One launcher installation: launch.exe and 7zra.dll in a folder of their
// own, the way an installer leaves them. Its data directory does not exist
// until the launcher makes it (a new installation), under a name of its own
// on the fixed drive the launcher picks; a second Start runs over the
// existing installation.
class LauncherRun {
 public:
  explicit LauncherRun(int port = 15151) : port_(port) {
    static int made = 0;
    apppath_ =
        L"LumoraE2E" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++made);
    CopyInto(BinDirectory() + L"launch.exe", dir_ / L"launch.exe");
    CopyInto(BinDirectory() + L"7zra.dll", dir_ / L"7zra.dll");
    PublishTestGame("1.0.0");
    config_ =
        "clientname=tovy.exe\r\nmax_game_error_time=30\r\nhearttime=20000\r\n"
        "quitdirect=true\r\napppath=" +
        ToUtf8(apppath_) + "\r\n";
  }

  ~LauncherRun() {
    Stop();
    SetEnvironmentVariableW(L"LUMORA_DEMO_SCENARIO", nullptr);
    const std::wstring data_dir = DataDir();
    if (!data_dir.empty()) {
      RemoveTree(data_dir);
      RemoveDirectoryW(DirectoryPart(data_dir.substr(0, data_dir.size() - 1)).c_str());
    }
  }

  // Earlier lines win, so these go in front of the defaults.
  void AddConfig(const std::string& lines) { config_ = lines + config_; }
  // A skin in the UI resource folder "ui1" beside launch.exe.
  void AddSkin(const std::string& xml) {
    CreateDirectoryW((dir_ / L"ui1").c_str(), nullptr);
    test::WriteAll(dir_ / L"ui1\\uiconfig.xml", xml);
    AddConfig("uiversion=ui1\r\n");
  }
  // The demo client reads its scenario from the environment it inherits.
  void SetScenario(const std::string& scenario) {
    SetEnvironmentVariableW(L"LUMORA_DEMO_SCENARIO", Widen(scenario).c_str());
  }
  void SetVersion(const std::wstring& version) { version_ = version; }
  // The data directory inside `folder` ("Z:\...\", on a fixed drive), made
  // ahead so the launcher takes it as an existing one.
  void PlaceDataDirectoryIn(const std::wstring& folder) {
    const std::wstring name = apppath_;
    apppath_ = folder.substr(3) + name;
    AddConfig("apppath=" + ToUtf8(apppath_) + "\r\n");
    ASSERT_TRUE(CreateDirectories(folder + name + L"\\" + std::to_wstring(port_) + L"\\"));
    data_dir_.clear();
    ASSERT_EQ(DataDir().substr(0, folder.size()), folder) << ToUtf8(DataDir());
  }
  // The content server's base address (nginx unless changed).
  void SetContentUrl(const std::wstring& url) { content_url_ = url; }

  // The login parameters, separated by `separator`.
  std::wstring ParamText(const std::wstring& separator) const {
    const std::wstring fields[] = {
        L"ip=127.0.0.1",        L"port=8001",     L"key=player1",           L"pwd=x",
        L"version=" + version_, L"servername=s1", L"cdnurl=" + content_url_};
    std::wstring text;
    for (const std::wstring& field : fields) text += (text.empty() ? L"" : separator) + field;
    return text;
  }

  void Start(const std::wstring& extra = L"") { StartWith(ParamText(L",") + L"," + extra); }
  // The launcher with exactly `parameters` as its command line.
  void StartWith(const std::wstring& parameters) {
    WriteConfig();
    const std::wstring path = dir_ / L"launch.exe";
    std::wstring line = L"\"" + path + L"\" " + parameters;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    HANDLE output = INVALID_HANDLE_VALUE;
    if (capture_output_) {
      SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
      output = CreateFileW(OutputPath().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(output, INVALID_HANDLE_VALUE);
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdOutput = output;
      startup.hStdError = output;
    }
    const BOOL started =
        CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, capture_output_, 0, nullptr,
                       dir_.Path().c_str(), &startup, &process_);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    ASSERT_TRUE(started);
    CloseHandle(process_.hThread);
  }
  // The launcher's standard output goes to a file from the next start on.
  void CaptureOutput() { capture_output_ = true; }
  std::string Output() const { return test::ReadAll(OutputPath()); }

  // For a launcher that another program starts (the platform host): the
  // config is written now, and Adopt takes over the process once it runs.
  void WriteConfig() {
    test::WriteAll(dir_ / L"config.ini", config_);
    if (overrides_) test::WriteAll(dir_ / L"qdconfig.ini", config_);
  }
  // The settings go to qdconfig.ini too: an upgrade replaces config.ini
  // with the shipped one, the overrides stay.
  void KeepConfigOverUpgrades() { overrides_ = true; }
  // Takes over the launcher `pid` (one that another program started, or
  // the one an upgrade brought up) in place of the current one.
  bool Adopt(DWORD pid) {
    if (process_.hProcess) CloseHandle(process_.hProcess);
    process_.hProcess = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
    process_.dwProcessId = pid;
    return process_.hProcess != nullptr;
  }

  // The data directory once the launcher has made it (empty before).
  const std::wstring& DataDir() const {
    if (data_dir_.empty()) {
      const std::wstring relative = apppath_ + L"\\" + std::to_wstring(port_) + L"\\";
      for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
        const std::wstring root = std::wstring(1, letter) + L":\\";
        if (GetDriveTypeW(root.c_str()) != DRIVE_FIXED) continue;
        if (DirectoryExists(root + relative)) {
          data_dir_ = root + relative;
          break;
        }
      }
    }
    return data_dir_;
  }

  // Everything the launcher logged so far, as UTF-8.
  std::string Log() const {
    std::string all;
    if (DataDir().empty()) return all;
    WIN32_FIND_DATAW found;
    const std::wstring pattern = DataDir() + L"log\\*";
    HANDLE find = FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return all;
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        all += test::ReadAll(DataDir() + L"log\\" + found.cFileName);
      }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return all;
  }
  std::string ClientLog() const {
    return DataDir().empty() ? std::string() : test::ReadAll(DataDir() + L"democlient.log");
  }
  std::string DataFile(const std::wstring& relative) const {
    return DataDir().empty() ? std::string() : test::ReadAll(DataDir() + relative);
  }

  static int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
      ++count;
    }
    return count;
  }

  // Waits until the launcher's log holds `what` at least `times` times.
  bool WaitForLog(const std::wstring& what, int times = 1, int timeout_ms = 30000) const {
    const std::string needle = ToUtf8(what);
    for (int waited = 0; waited < timeout_ms; waited += 100) {
      if (Count(Log(), needle) >= times) return true;
      Sleep(100);
    }
    return false;
  }
  bool WaitForClientLog(const std::string& what, int timeout_ms = 30000, int times = 1) const {
    for (int waited = 0; waited < timeout_ms; waited += 100) {
      if (Count(ClientLog(), what) >= times) return true;
      Sleep(100);
    }
    return false;
  }
  // Waits until the data directory's `relative` holds exactly `bytes`.
  bool WaitForFile(const std::wstring& relative, const std::string& bytes,
                   int timeout_ms = 60000) const {
    for (int waited = 0; waited < timeout_ms; waited += 100) {
      if (DataFile(relative) == bytes) return true;
      Sleep(100);
    }
    return false;
  }
  bool WaitForExit(int timeout_ms) {
    return WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeout_ms)) == WAIT_OBJECT_0;
  }

  HWND MainWindow() const { return FindWindowOf(process_.dwProcessId, L"Lumora"); }
  DWORD ProcessId() const { return process_.dwProcessId; }
  static HWND FindWindowOf(DWORD pid, const wchar_t* class_name) {
    WindowQuery query{pid, class_name, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&query));
    return query.found;
  }
  HWND FrameWindow() const {
    return FindWindowExW(MainWindow(), nullptr, L"Title_FrameWindow", nullptr);
  }
  // The client's window once it has been re-parented into the frame.
  HWND HostedClientWindow() const {
    return FindWindowExW(FrameWindow(), nullptr, L"LumoraDemoClient", nullptr);
  }

  void SendCommand(const std::wstring& text) {
    COPYDATASTRUCT data{0, static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)),
                        const_cast<wchar_t*>(text.c_str())};
    SendMessageW(MainWindow(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  }

  void Stop() {
    if (!process_.hProcess) return;
    if (HWND window = MainWindow()) PostMessageW(window, WM_CLOSE, 0, 0);
    if (!WaitForExit(10000)) TerminateProcess(process_.hProcess, 1);
    CloseHandle(process_.hProcess);
    process_.hProcess = nullptr;
    // The client ends with its launcher's window; let it go before the
    // folder is removed.
    for (int i = 0; i < 50 && CountProcesses(L"tovy.exe") > 0; ++i) Sleep(100);
    Sleep(200);
  }

  // As a crash or a kill -9 would: no chance to clean up. The client it
  // started goes the same way, or it would hold the installed files open.
  void Kill() {
    if (!process_.hProcess) return;
    TerminateProcess(process_.hProcess, 9);
    WaitForExit(10000);
    CloseHandle(process_.hProcess);
    process_.hProcess = nullptr;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
      if (lstrcmpiW(entry.szExeFile, L"tovy.exe") != 0) continue;
      HANDLE client = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID);
      if (!client) continue;
      TerminateProcess(client, 9);
      WaitForSingleObject(client, 5000);
      CloseHandle(client);
    }
    CloseHandle(snapshot);
    Sleep(200);
  }

  int LogCount(const std::wstring& what) const { return Count(Log(), ToUtf8(what)); }
  // The installation's folder (launch.exe, config.ini, the UI folders).
  const test::TempDir& Dir() const { return dir_; }

 private:
  std::wstring OutputPath() const { return dir_ / L"stdout.txt"; }

  test::TempDir dir_;
  bool capture_output_ = false;
  int port_;
  std::wstring apppath_;
  std::wstring version_ = L"1.0.0";
  std::wstring content_url_ = ContentUrl();
  mutable std::wstring data_dir_;
  std::string config_;
  bool overrides_ = false;
  PROCESS_INFORMATION process_{};
};

// One kill of the loop below: `milestone` is waited for (its next
// occurrence in the log), then the launcher dies a random 0..maxDelayMs
// later, a moment inside the step that follows.
struct KillPoint {
  const wchar_t* milestone;
  int maxDelayMs;
};

// Starts the launcher once per kill point and kills it as a crash would.
// A milestone a run never reaches (an earlier run got past it) ends the
// wait after a bound; the kill comes all the same.
void KillAtEach(LauncherRun& run, const std::vector<KillPoint>& points, std::mt19937& random) {
  for (const KillPoint& point : points) {
    const int seen = run.LogCount(point.milestone);
    const int delay = std::uniform_int_distribution<int>(0, point.maxDelayMs)(random);
    run.Start();
    const bool reached = run.WaitForLog(point.milestone, seen + 1, 15000);
    Sleep(static_cast<DWORD>(delay));
    run.Kill();
    std::printf("killed %s %s +%d ms\n", reached ? "at" : "without reaching",
                ToUtf8(point.milestone).c_str(), delay);
  }
}

// Killed at random moments of a new installation and of an update over it
// (fetching and unpacking the manifests, fetching the pack and files,
// unpacking the pack, writing oldver.t, starting the client, the idle
// download), each time started again: the last run ends with every file as
// published, by hash, and an oldver.t that reads back and never claims
// bytes that are not on disk. The content comes at about 300 KB/s so each
// kill lands inside the step it aims at. The seed is printed; set
// LUMORA_KILL_SEED to repeat a run's moments.
TEST(LaunchEndToEnd, KilledAtAnyMomentTheNextRunEndsWithThePublishedFiles) {
  const char* fault = std::getenv("LUMORA_TEST_FAULT_URL");
  ASSERT_NE(fault, nullptr) << "run under tests/download/run_with_nginx.sh";
  const char* given = std::getenv("LUMORA_KILL_SEED");
  const unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                              : static_cast<unsigned>(GetTickCount());
  std::printf("LUMORA_KILL_SEED=%u\n", seed);
  std::mt19937 random(seed);
  constexpr size_t kBig = 1 << 20;
  LauncherRun run;
  run.AddConfig("verifymd5=true\r\nlogdownload=true\r\n");
  run.SetScenario("normal");
  run.SetContentUrl(Widen(fault) + L"rate/300000/");

  // A new installation: the first pack's pieces (about a second at this
  // rate), then its extraction.
  KillAtEach(run,
             {{L"开始下载逻辑:local=1.0.0_base", 800},
              {L"开始下载逻辑:local=1.0.0_base", 800},
              {L"解压资源包 : base.7z", 100}},
             random);
  int started = run.LogCount(L"准备进入游戏");
  run.Start();
  ASSERT_TRUE(run.WaitForLog(L"准备进入游戏", started + 1, 60000)) << run.Log();
  run.Stop();

  // An update over it, file by file.
  PublishTestGame("2.0.0", 2, kBig);
  run.SetVersion(L"2.0.0");
  KillAtEach(run,
             {{L"进入newver.t下载", 100},
              {L"开始解压newver_t", 30},
              {L"开始比对版本信息", 100},
              {L"开始下载逻辑:local=data/big.bin", 3000},
              {L"开始下载逻辑:local=data/big.bin", 3000},
              {L"保存本地版本信息", 20},
              {L"准备进入游戏", 50},
              {L"启动客户端", 2000}},
             random);

  started = run.LogCount(L"准备进入游戏");
  run.Start();
  ASSERT_TRUE(run.WaitForLog(L"准备进入游戏", started + 1, 60000)) << run.Log();
  // The files the client does not need first come with the idle download.
  EXPECT_TRUE(run.WaitForFile(L"data\\inpack.txt", InPackText(2))) << run.Log();
  EXPECT_TRUE(run.WaitForFile(L"data\\ondemand.txt", OnDemandText(2))) << run.Log();
  run.Stop();

  const std::string client = test::ReadAll(BinDirectory() + L"democlient.exe");
  EXPECT_EQ(publish::Md5Hex(run.DataFile(L"tovy.exe")), publish::Md5Hex(client));
  EXPECT_EQ(run.DataFile(L"data\\needfirst.txt"), NeedFirstText(2));
  EXPECT_EQ(publish::Md5Hex(run.DataFile(L"data\\big.bin")), publish::Md5Hex(BigText(2, kBig)));
  const std::string installed = run.DataFile(L"oldver.t");
  const std::vector<TaskPtr> entries = ParseInstalled(installed);
  ASSERT_FALSE(entries.empty()) << installed;
  std::map<std::wstring, std::wstring> md5;
  for (const TaskPtr& entry : entries) {
    EXPECT_FALSE(entry->localPath.empty()) << installed;
    md5[entry->localPath] = entry->md5.Text();
  }
  EXPECT_EQ(md5[L"tovy.exe"], Widen(publish::Md5Hex(client))) << installed;
  EXPECT_EQ(md5[L"data/big.bin"], Widen(publish::Md5Hex(BigText(2, kBig)))) << installed;
  // The list may lag the disk (a run killed before writing it leaves an
  // older md5, and the file is fetched again some time), but it never names
  // the published md5 for bytes that are not those.
  const std::map<std::wstring, std::string> published = {
      {L"tovy.exe", client},
      {L"data/needfirst.txt", NeedFirstText(2)},
      {L"data/inpack.txt", InPackText(2)},
      {L"data/ondemand.txt", OnDemandText(2)},
      {L"data/big.bin", BigText(2, kBig)},
  };
  for (const auto& [path, bytes] : published) {
    const std::wstring current = Widen(publish::Md5Hex(bytes));
    if (md5[path] != current) continue;
    std::wstring local = path;
    std::replace(local.begin(), local.end(), L'/', L'\\');
    EXPECT_EQ(Widen(publish::Md5Hex(run.DataFile(local))), current) << ToUtf8(path);
  }
}

// Started without login data, the launcher shows the login page in its
// server browser; the page ends at ".../client_getsys.html?<login data>",
// which the launcher takes through the control's before-navigate event and
// logs in with, past the version check or through it. Nothing answers on
// 127.0.0.1:1: the control still announces the navigation.
TEST(LaunchEndToEnd, LoginPageSelectionLogsInAndHidesThePage) {
  for (const char* ignoreversion : {"true", "false"}) {
    LauncherRun run;
    run.SetScenario("normal");
    run.AddConfig("loginurl=http://127.0.0.1:1/client_getsys.html?" + ToUtf8(run.ParamText(L"&")) +
                  "\r\nviewurl=http://127.0.0.1:1/view.html\r\nignoreversion=" + ignoreversion +
                  "\r\n");
    run.StartWith(L"pf=test");
    ASSERT_TRUE(run.WaitForLog(L"缺少登录信息,显示登录页面")) << ignoreversion << run.Log();
    ASSERT_TRUE(run.WaitForLog(L"客户端启动完毕阶段")) << ignoreversion << run.Log();
    const std::string log = run.Log();
    EXPECT_NE(log.find(ToUtf8(L"参数:服务器版本号是:1.0.0")), std::string::npos) << ignoreversion;
    // The page's parameters are a returning player's: the point goes to the
    // statistics gate, which refuses it.
    EXPECT_NE(log.find(ToUtf8(L"用户不是全新用户,不允许发送打点信息,要发送的打点是:400")),
              std::string::npos)
        << ignoreversion;
    EXPECT_EQ(LauncherRun::Count(log, ToUtf8(L"获取用户id失败")), 0) << ignoreversion;
    const HWND browser = LauncherRun::FindWindowOf(run.ProcessId(), L"CServerBrowser_Window");
    ASSERT_NE(browser, nullptr) << ignoreversion;
    EXPECT_FALSE(IsWindowVisible(browser)) << ignoreversion;
  }
}

// A stand-in for the web plug-in's window, on a thread of its own that
// answers the launcher's notifications.
class PluginWindow {
 public:
  PluginWindow() {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, ready] {
      window_ = CreateWindowExW(0, L"STATIC", L"plugin", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
      thread_id_ = GetCurrentThreadId();
      SetEvent(ready);
      MSG message;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
      DestroyWindow(window_);
    });
    WaitForSingleObject(ready, 10000);
    CloseHandle(ready);
  }
  ~PluginWindow() {
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  std::wstring Handle() const {
    return std::to_wstring(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window_)));
  }

 private:
  HWND window_ = nullptr;
  DWORD thread_id_ = 0;
  std::thread thread_;
};

// In web mode without login data the login start stops; "show:" then
// brings the launcher to the desktop with its login page, whose selection
// must start the login although the first start stopped.
TEST(LaunchEndToEnd, ShowAfterAStoppedWebLoginOpensTheLoginPageThatLogsIn) {
  PluginWindow plugin;
  LauncherRun run;
  run.SetScenario("normal");
  run.AddConfig("loginurl=http://127.0.0.1:1/client_getsys.html?" + ToUtf8(run.ParamText(L"&")) +
                "\r\nignoreversion=true\r\n");
  run.StartWith(L"logintype=web,PHWND=" + plugin.Handle());
  ASSERT_TRUE(run.WaitForLog(L"OnLogin-没有用户id,禁止登录")) << run.Log();
  EXPECT_EQ(run.LogCount(L"缺少登录信息,显示登录页面"), 0);  // web mode: no page
  run.SendCommand(L"show:");
  ASSERT_TRUE(run.WaitForLog(L"客户端启动完毕阶段")) << run.Log();
  EXPECT_EQ(run.LogCount(L"参数:服务器版本号是:1.0.0"), 1);
}

TEST(LaunchEndToEnd, FreshStartHostsTheClientInTheFrameWindow) {
  LauncherRun run;
  run.SetScenario("normal");
  run.Start();
  ASSERT_TRUE(run.WaitForLog(L"onsize,")) << run.Log();
  ASSERT_TRUE(run.WaitForClientLog("recv onsize,")) << run.ClientLog();
  EXPECT_NE(run.ClientLog().find("args 22 fields ok"), std::string::npos);
  EXPECT_NE(run.ClientLog().find("connected port 15151"), std::string::npos);

  const HWND main = run.MainWindow();
  const HWND client = run.HostedClientWindow();
  ASSERT_TRUE(main && client) << main << " frame " << run.FrameWindow() << " client " << client;
  // A window re-parented from another process keeps its top-level style,
  // so GetParent does not report the frame; the ancestry does.
  const HWND frame = GetAncestor(client, GA_PARENT);
  wchar_t frame_class[64] = {};
  GetClassNameW(frame, frame_class, 64);
  EXPECT_STREQ(frame_class, L"Title_FrameWindow");
  EXPECT_EQ(GetAncestor(frame, GA_PARENT), main);
  EXPECT_TRUE(IsWindowVisible(frame));

  // The client's drawing area covers the frame exactly: its window sits at
  // (-border, -caption) inside the frame.
  RECT window_rect, client_rect, frame_rect, area;
  GetWindowRect(client, &window_rect);
  GetClientRect(client, &client_rect);
  GetWindowRect(frame, &frame_rect);
  GetClientRect(main, &area);
  POINT client_origin{0, 0};
  ClientToScreen(client, &client_origin);
  EXPECT_EQ(client_origin.x, frame_rect.left);
  EXPECT_EQ(client_origin.y, frame_rect.top);
  EXPECT_EQ(client_rect.right, area.right);
  EXPECT_EQ(client_rect.bottom, area.bottom);
  EXPECT_NE(run.Log().find(ToUtf8(L"客户端启动完毕阶段")), std::string::npos);

  // It got there through the first pack: downloaded in two pieces, joined,
  // unpacked by 7zra.dll and recorded as installed.
  const std::string log = run.Log();
  EXPECT_NE(log.find(ToUtf8(L"下载首包阶段")), std::string::npos);
  EXPECT_NE(log.find(ToUtf8(L"资源包解压完毕 : base.7z")), std::string::npos) << log;
  EXPECT_NE(log.find(ToUtf8(L"首包完毕,启动客户端")), std::string::npos);
  EXPECT_EQ(test::ReadAll(run.DataDir() + L"tovy.exe"),
            test::ReadAll(BinDirectory() + L"democlient.exe"));
  EXPECT_FALSE(FileExists(run.DataDir() + L"base.7z"));  // unpacked, then removed
}

// A client whose first map starts loading right behind its show request:
// the map load comes before the delayed show has run, and the client must
// still end up active and shown once the map is loaded.
TEST(LaunchEndToEnd, MapLoadRightBehindTheShowRequestStillShowsTheClient) {
  LauncherRun run;
  run.SetScenario("scenestart=0");
  run.Start();
  ASSERT_TRUE(run.WaitForClientLog("send load_scene_end:")) << run.ClientLog();
  ASSERT_TRUE(run.WaitForClientLog("recv onsize,")) << run.Log();
  ASSERT_TRUE(run.WaitForLog(L"点亮客户端")) << run.Log();
  const HWND client = run.HostedClientWindow();
  ASSERT_TRUE(client) << run.Log();
  const HWND frame = GetAncestor(client, GA_PARENT);
  wchar_t frame_class[64] = {};
  GetClassNameW(frame, frame_class, 64);
  EXPECT_STREQ(frame_class, L"Title_FrameWindow");
  EXPECT_TRUE(IsWindowVisible(frame));
  EXPECT_TRUE(IsWindowVisible(client));
}

TEST(LaunchEndToEnd, FileRequestIsFetchedWithProgressLines) {
  LauncherRun run;
  // No idle download: it would fetch the file before the client asks.
  run.AddConfig("recordclientrequest=true\r\n");
  run.SetScenario("request=data/ondemand.txt timeout=60");
  run.Start();
  ASSERT_TRUE(run.WaitForClientLog("request satisfied data/ondemand.txt", 90000))
      << run.ClientLog() << run.Log();
  EXPECT_NE(run.ClientLog().find("recv downloadinfo,file="), std::string::npos);
  // Fetched as an LZARI object and decoded by the unzip thread.
  EXPECT_EQ(test::ReadAll(run.DataDir() + L"data\\ondemand.txt"), kOnDemandText);
}

TEST(LaunchEndToEnd, FileOutsideTheVersionGetsItsMarker) {
  LauncherRun run;
  run.SetScenario("missing=data/not-in-version.bin timeout=20");
  run.Start();
  ASSERT_TRUE(run.WaitForClientLog("missing marker data/not-in-version.bin.temp", 60000))
      << run.ClientLog();
  EXPECT_TRUE(FileExists(run.DataDir() + L"data\\not-in-version.bin.temp"));
  EXPECT_FALSE(FileExists(run.DataDir() + L"data\\not-in-version.bin"));
}

TEST(LaunchEndToEnd, CrashedClientIsStartedAgain) {
  LauncherRun run;
  run.SetScenario("crash=1.5");
  run.Start();
  ASSERT_TRUE(run.WaitForLog(L"客户端进程异常退出,正在重启客户端")) << run.Log();
  EXPECT_TRUE(run.WaitForLog(L"启动客户端", 2)) << run.Log();
}

TEST(LaunchEndToEnd, LostHeartbeatRestartsTheClient) {
  LauncherRun run;
  run.AddConfig("hearttime=2000\r\n");
  run.SetScenario("noheart=0.5 heart=0.3");
  run.Start();
  ASSERT_TRUE(run.WaitForLog(L"客户端心跳超时,重启客户端")) << run.Log();
  // The restart goes through the update flow again, which finds the
  // version installed by the first start current.
  EXPECT_TRUE(run.WaitForLog(L"服务器最新版本和本地版本相同,启动客户端")) << run.Log();
  EXPECT_TRUE(run.WaitForLog(L"启动客户端", 2)) << run.Log();
}

TEST(LaunchEndToEnd, ClientThatNeverBecomesActiveIsKilled) {
  LauncherRun run;
  run.AddConfig("max_game_error_time=3\r\n");
  run.SetScenario("neveractive");
  run.Start();
  ASSERT_TRUE(run.WaitForLog(L"客户端进程初始化超时,正在强制关闭并且重启客户端")) << run.Log();
  EXPECT_TRUE(run.WaitForLog(L"OnTimer结束TIMER_WAIT_GAME_ACTIVE")) << run.Log();
}

TEST(LaunchEndToEnd, TakenPortMovesTheListenerAndTheDataDirectory) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  SOCKET blocker = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(15151);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  listen(blocker, 1);
  {
    LauncherRun run(15152);
    run.Start();
    // The log (and so the data directory) is the one named after port 15152.
    ASSERT_TRUE(run.WaitForLog(L"OpenLog函数:打开log文件")) << run.Log();
    ASSERT_TRUE(run.WaitForClientLog("connected port 15152")) << run.ClientLog();
  }
  closesocket(blocker);
  WSACleanup();
}

TEST(LaunchEndToEnd, AppQuitEndsTheLauncherWhenQuitDirect) {
  LauncherRun run;
  run.SetScenario("quit=1");
  run.Start();
  EXPECT_TRUE(run.WaitForExit(30000)) << run.Log();
}

TEST(LaunchEndToEnd, AppQuitReturnsToTheStartScreenOtherwise) {
  LauncherRun run;
  run.AddConfig("quitdirect=false\r\nloginurl=http://127.0.0.1:1/login.html\r\n");
  run.SetScenario("quit=1");
  run.Start();
  ASSERT_TRUE(run.WaitForLog(L"接收到客户端发送的cmd_appquite消息,退出游戏")) << run.Log();
  EXPECT_TRUE(run.WaitForLog(L"ReturnUI返回普通界面")) << run.Log();
  EXPECT_FALSE(run.WaitForExit(500));
  // The player logs in again on the login page, hidden while the game ran.
  const HWND browser = LauncherRun::FindWindowOf(run.ProcessId(), L"CServerBrowser_Window");
  ASSERT_NE(browser, nullptr);
  for (int i = 0; i < 50 && !IsWindowVisible(browser); ++i) Sleep(100);
  EXPECT_TRUE(IsWindowVisible(browser));
}

TEST(LaunchEndToEnd, SevenConnectionAttemptsGiveUpAndQuitTheClient) {
  LauncherRun run;
  run.SetScenario("neveractive");
  run.Start();
  ASSERT_TRUE(run.WaitForClientLog("connected port")) << run.ClientLog();
  for (int i = 0; i < 6; ++i) run.SendCommand(L"cmd_startconnectserver:");  // the client sent none
  ASSERT_TRUE(run.WaitForLog(L"网络繁忙，正在连接服务器...5")) << run.Log();
  run.SendCommand(L"cmd_startconnectserver:");
  ASSERT_TRUE(run.WaitForLog(L"连接不上服务器，请重新登录")) << run.Log();
  EXPECT_TRUE(run.WaitForClientLog("recv quit,0")) << run.ClientLog();
}

// A launcher started over an installation of version 1 with version 2 on
// the server compares versions: every changed file, inside the first pack
// or not, ends up with version 2's bytes, and the client never gets version
// 1's bytes for a file it asks for.
TEST(LaunchEndToEnd, UpdateOverAnExistingInstallationReplacesChangedFiles) {
  LauncherRun run;
  run.SetScenario("normal");
  run.Start();
  // Version 1: a new installation through the first pack; the idle download
  // fetches the rest.
  ASSERT_TRUE(run.WaitForClientLog("recv onsize,", 60000)) << run.Log();
  ASSERT_TRUE(run.WaitForFile(L"data\\ondemand.txt", OnDemandText(1))) << run.Log();
  ASSERT_TRUE(run.WaitForFile(L"data\\needfirst.txt", NeedFirstText(1)));
  ASSERT_EQ(run.DataFile(L"data\\inpack.txt"), InPackText(1));
  run.Stop();

  PublishTestGame("2.0.0", 2);
  run.SetVersion(L"2.0.0");
  run.SetScenario("request=data/ondemand.txt timeout=60");
  run.Start();
  // The idle download may have brought the file before the client asks;
  // either way what the client finds then is version 2.
  std::string seen;
  for (int waited = 0; waited < 90000 && seen.empty(); waited += 50) {
    const std::string client_log = run.ClientLog();
    if (client_log.find("request satisfied data/ondemand.txt") != std::string::npos ||
        client_log.find("request already present data/ondemand.txt") != std::string::npos) {
      seen = run.DataFile(L"data\\ondemand.txt");
    }
    Sleep(50);
  }
  EXPECT_EQ(seen, OnDemandText(2)) << run.ClientLog() << run.Log();
  EXPECT_EQ(run.DataFile(L"data\\needfirst.txt"), NeedFirstText(2));
  EXPECT_TRUE(run.WaitForFile(L"data\\inpack.txt", InPackText(2))) << run.Log();
  EXPECT_EQ(run.DataFile(L"tovy.exe"), test::ReadAll(BinDirectory() + L"democlient.exe"));
  const std::string log = run.Log();
  EXPECT_EQ(LauncherRun::Count(log, ToUtf8(L"开始比对版本信息")), 1) << log;
  EXPECT_EQ(LauncherRun::Count(log, ToUtf8(L"进入资源包数据库下载")), 1) << log;
}

// An update onto a disk without room for it: the launcher says the disk is
// full, no file under its final name holds anything but a published
// version, oldver.t reads back, and once room is made the waiting download
// finishes and the client starts, without a restart.
TEST(LaunchEndToEnd, UpdateOntoAFullDiskSaysSoAndFinishesOnceThereIsRoom) {
  test::SmallDisk disk;
  if (!disk.Error().empty()) GTEST_SKIP() << disk.Error();
  constexpr size_t kBig = 2 << 20;
  LauncherRun run;
  ASSERT_NO_FATAL_FAILURE(run.PlaceDataDirectoryIn(disk.Path()));
  run.SetScenario("normal");
  run.Start();
  ASSERT_TRUE(run.WaitForClientLog("recv onsize,", 60000)) << run.Log();
  ASSERT_TRUE(run.WaitForFile(L"data\\needfirst.txt", NeedFirstText(1))) << run.Log();
  run.Stop();

  PublishTestGame("2.0.0", 2, kBig);
  run.SetVersion(L"2.0.0");
  ASSERT_TRUE(disk.Fill(1 << 20));
  const int started = run.LogCount(L"启动客户端");
  run.Start();
  ASSERT_TRUE(run.WaitForLog(L"磁盘空间不足,文件下载失败,localPath=data/big.bin", 1, 60000))
      << run.Log();
  Sleep(3000);  // a few more attempts
  const std::string client = test::ReadAll(BinDirectory() + L"democlient.exe");
  const struct {
    const wchar_t* path;
    std::string v1, v2;
  } published[] = {
      {L"tovy.exe", client, client},
      {L"data\\needfirst.txt", NeedFirstText(1), NeedFirstText(2)},
      {L"data\\inpack.txt", InPackText(1), InPackText(2)},
      {L"data\\ondemand.txt", OnDemandText(1), OnDemandText(2)},
      {L"data\\big.bin", "", BigText(2, kBig)},
  };
  for (const auto& file : published) {
    if (!FileExists(run.DataDir() + file.path)) continue;
    const std::string bytes = run.DataFile(file.path);
    EXPECT_TRUE(bytes == file.v1 || bytes == file.v2) << ToUtf8(file.path);
  }
  EXPECT_FALSE(FileExists(run.DataDir() + L"data\\big.bin"));
  EXPECT_EQ(run.LogCount(L"启动客户端"), started) << run.Log();

  disk.Free();
  ASSERT_TRUE(run.WaitForLog(L"启动客户端", started + 1, 60000)) << run.Log();
  EXPECT_EQ(publish::Md5Hex(run.DataFile(L"data\\big.bin")), publish::Md5Hex(BigText(2, kBig)));
  EXPECT_EQ(run.DataFile(L"data\\needfirst.txt"), NeedFirstText(2));
  run.Stop();
  const std::string installed = run.DataFile(L"oldver.t");
  const std::vector<TaskPtr> entries = ParseInstalled(installed);
  ASSERT_FALSE(entries.empty()) << installed;
  for (const TaskPtr& entry : entries) {
    std::wstring local = entry->localPath;
    std::replace(local.begin(), local.end(), L'/', L'\\');
    const std::string bytes = run.DataFile(local);
    if (!bytes.empty()) EXPECT_EQ(entry->md5, Widen(publish::Md5Hex(bytes))) << ToUtf8(local);
  }
}

// After the client asks for a relogin the launcher is no longer on its
// first start: an update restart compares versions instead of fetching the
// first packs again.
TEST(LaunchEndToEnd, ReloginComparesVersionsInsteadOfFetchingPacks) {
  LauncherRun run;
  run.SetScenario("normal");
  run.Start();
  ASSERT_TRUE(run.WaitForClientLog("recv onsize,", 60000)) << run.Log();
  PublishTestGame("2.0.0", 2);
  run.SetVersion(L"2.0.0");
  run.SendCommand(L"cmd_client_gift_relogin:");
  run.SendCommand(L"cmd_client_restart_update:" + run.ParamText(L"&"));
  ASSERT_TRUE(run.WaitForLog(L"开始比对版本信息", 1, 60000)) << run.Log();
  EXPECT_TRUE(run.WaitForFile(L"data\\needfirst.txt", NeedFirstText(2))) << run.Log();
  EXPECT_TRUE(run.WaitForLog(L"启动客户端", 2, 60000)) << run.Log();
  EXPECT_EQ(LauncherRun::Count(run.Log(), ToUtf8(L"进入资源包数据库下载")), 1) << run.Log();
}

// "cmd_client_damage:" throws the installed list away: a damaged file is
// fetched again when the restarted client asks for it.
TEST(LaunchEndToEnd, DamagedFileIsFetchedAgainAfterTheClientReportsDamage) {
  LauncherRun run;
  run.AddConfig("recordclientrequest=true\r\n");
  run.SetScenario("request=data/ondemand.txt timeout=60");
  run.Start();
  ASSERT_TRUE(run.WaitForClientLog("request satisfied data/ondemand.txt", 90000))
      << run.ClientLog() << run.Log();
  ASSERT_EQ(run.DataFile(L"data\\ondemand.txt"), OnDemandText(1));
  test::WriteAll(run.DataDir() + L"data\\ondemand.txt", "damaged");
  run.SendCommand(L"cmd_client_damage:");
  ASSERT_TRUE(run.WaitForLog(L"客户端通知微端需要重新下载资源")) << run.Log();
  ASSERT_TRUE(run.WaitForClientLog("request satisfied data/ondemand.txt", 90000, 2))
      << run.ClientLog() << run.Log();
  EXPECT_EQ(run.DataFile(L"data\\ondemand.txt"), OnDemandText(1));
}

// A client slower to show its window than the initialisation time-out: the
// launcher restarts it, and at no moment do two clients run.
TEST(LaunchEndToEnd, TwoClientsNeverRunAtOnce) {
  LauncherRun run;
  run.AddConfig("max_game_error_time=2\r\n");
  run.SetScenario("windowdelay=6");
  run.Start();
  ASSERT_TRUE(run.WaitForLog(L"启动客户端", 1, 60000)) << run.Log();
  int most = 0;
  for (int i = 0; i < 200; ++i) {  // 20 s: several restarts
    most = std::max(most, CountProcesses(L"tovy.exe"));
    Sleep(100);
  }
  EXPECT_TRUE(run.WaitForLog(L"客户端进程初始化超时,正在强制关闭并且重启客户端")) << run.Log();
  EXPECT_TRUE(run.WaitForLog(L"启动客户端", 2)) << run.Log();
  EXPECT_EQ(most, 1) << run.Log();
}

// "cmd_appquite:" with quitdirect leaves through the shutdown sequence: the
// installed list is written and the launcher logs its end.
TEST(LaunchEndToEnd, DirectQuitRunsTheShutdownSequence) {
  LauncherRun run;
  run.SetScenario("quit=2");
  run.Start();
  ASSERT_TRUE(run.WaitForExit(60000)) << run.Log();
  EXPECT_NE(run.Log().find(ToUtf8(L"OnDestroy函数执行完毕")), std::string::npos) << run.Log();
  const std::string table = run.DataFile(L"oldver.t");
  EXPECT_NE(table.find("file=tovy.exe,"), std::string::npos) << table;
}

// An update restart leaves the running client: its heartbeat supervision
// ends with it, so the old timer cannot kill the next client while that one
// is still starting (this client is slow to show its window).
TEST(LaunchEndToEnd, HeartbeatTimerDoesNotOutliveTheClientAtAnUpdateRestart) {
  LauncherRun run;
  run.AddConfig("hearttime=2500\r\n");
  run.SetScenario("windowdelay=4 heart=0.5");
  run.Start();
  ASSERT_TRUE(run.WaitForClientLog("recv onsize,", 60000)) << run.Log();
  ASSERT_TRUE(run.WaitForClientLog("send cmd_client_heart:", 30000)) << run.ClientLog();
  run.SendCommand(L"cmd_client_restart_update:" + run.ParamText(L"&"));
  ASSERT_TRUE(run.WaitForLog(L"ClientRestartUpdateUI返回普通界面")) << run.Log();
  // The next client connects only after its window delay, well past the
  // old timer's time.
  ASSERT_TRUE(run.WaitForClientLog("connected port", 60000, 2)) << run.ClientLog();
  EXPECT_EQ(run.Log().find(ToUtf8(L"客户端心跳超时")), std::string::npos) << run.Log();
}

// Every run reads the skin beside launch.exe and starts on the "normal"
// frame; the client's start brings up the stretch frame and its showing the
// gaming frame, whose border the game area keeps free. A second run over the
// same installation picks its frames afresh.
TEST(LaunchEndToEnd, EachRunPicksTheSkinFramesAgain) {
  LauncherRun run;
  run.AddSkin(
      "<skin><frame name=\"normal\"/><frame name=\"stretch\"/>"
      "<frame name=\"gaming\" border=\"30,20,10,12\"/></skin>");
  run.SetScenario("normal");
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    run.Start();
    ASSERT_TRUE(run.WaitForLog(L"切换窗体:normal")) << run.Log();
    ASSERT_TRUE(run.WaitForLog(L"撑起客户端")) << run.Log();
    ASSERT_TRUE(run.WaitForLog(L"切换窗体:stretch")) << run.Log();
    ASSERT_TRUE(run.WaitForLog(L"切换窗体:gaming")) << run.Log();
    ASSERT_TRUE(run.WaitForLog(L"onsize,")) << run.Log();

    RECT client_area, frame_rect;
    GetClientRect(run.MainWindow(), &client_area);
    GetWindowRect(run.FrameWindow(), &frame_rect);
    POINT origin{10, 30};  // left, top of the border
    ClientToScreen(run.MainWindow(), &origin);
    EXPECT_EQ(frame_rect.left, origin.x);
    EXPECT_EQ(frame_rect.top, origin.y);
    EXPECT_EQ(frame_rect.right - frame_rect.left, client_area.right - 10 - 12);
    EXPECT_EQ(frame_rect.bottom - frame_rect.top, client_area.bottom - 30 - 20);

    run.Stop();
    // The next run's log stands alone.
    RemoveTree(run.DataDir() + L"log\\");
  }
}

// A first start without the UI folder: the launcher fetches the UI package
// from the content server in the UI update stage, decodes it beside itself,
// sets up the skin, and only then logs in; config.ini remembers the UI. The
// second start finds the folder current and fetches nothing.
TEST(LaunchEndToEnd, FirstStartFetchesTheUiPackageAndTheSecondDoesNot) {
  LauncherRun run;
  const size_t size = PublishUiPackage("ui2");
  ASSERT_GT(size, 0u);
  run.AddConfig("uiversion=ui2\r\nuiurl=" + ToUtf8(ContentUrl()) +
                "ui2.res\r\nuisize=" + std::to_string(size) + "\r\n");
  run.SetScenario("normal");
  run.Start();
  ASSERT_TRUE(run.WaitForLog(L"切换窗体:normal", 1, 60000)) << run.Log();
  ASSERT_TRUE(run.WaitForClientLog("recv onsize,", 60000)) << run.Log();
  const std::string log = run.Log();
  // In order: the check, the UI update stage, the decode, the UI set-up,
  // the skin's frame, then the login's update.
  size_t at = 0;
  for (const wchar_t* step :
       {L"未检测到ui版本目录，需要更新ui资源", L"】UI更新阶段", L"开始解析UI资源包",
        L"UI资源包解析完毕", L"】初始化阶段", L"CLang初始化", L"切换窗体:normal",
        L"正常流程,开始获取服务器版本文件"}) {
    const size_t found = log.find(ToUtf8(step), at);
    ASSERT_NE(found, std::string::npos) << ToUtf8(step) << " after byte " << at << "\n" << log;
    at = found;
  }
  EXPECT_EQ(test::ReadAll(run.Dir() / L"ui2\\version.txt"), "ui2");
  EXPECT_NE(test::ReadAll(run.Dir() / L"ui2\\uiconfig.xml").find("gaming"), std::string::npos);
  EXPECT_FALSE(FileExists(run.DataDir() + L"ui2.res"));  // decoded, then removed
  const std::string config = test::ReadAll(run.Dir() / L"config.ini");
  EXPECT_NE(config.find("uiversion=ui2"), std::string::npos) << config;
  EXPECT_NE(config.find("uisize=" + std::to_string(size)), std::string::npos) << config;
  run.Stop();

  // The second start: the folder is there with its version.
  RemoveTree(run.DataDir() + L"log\\");
  test::WriteAll(Widen(std::getenv("LUMORA_TEST_NGINX_ROOT")) + L"\\ui2.res", "gone bad");
  run.Start();
  ASSERT_TRUE(run.WaitForLog(L"切换窗体:normal", 1, 60000)) << run.Log();
  ASSERT_TRUE(run.WaitForClientLog("recv onsize,", 60000, 2)) << run.Log();
  const std::string second = run.Log();
  EXPECT_NE(second.find(ToUtf8(L"ui版本不需要更新")), std::string::npos) << second;
  EXPECT_EQ(second.find(ToUtf8(L"UI更新阶段")), std::string::npos) << second;
  EXPECT_EQ(second.find(ToUtf8(L"开始解析UI资源包")), std::string::npos) << second;
  EXPECT_EQ(test::ReadAll(run.Dir() / L"ui2\\version.txt"), "ui2");
}

// A package cut short on the server: the decode fails and writes nothing,
// the launcher stays in the UI update stage (the engine keeps retrying) and
// never logs in without a skin.
TEST(LaunchEndToEnd, DamagedUiPackageKeepsTheUiUpdateStage) {
  LauncherRun run;
  const char* served = std::getenv("LUMORA_TEST_NGINX_ROOT");
  ASSERT_NE(served, nullptr);
  std::string package;
  ASSERT_TRUE(AppendUiPackageRecord(package, "ui3/version.txt", "ui3"));
  package += std::string(104, 'x');  // a header claiming more than is left
  test::WriteAll(Widen(served) + L"\\ui3.res", package);
  run.AddConfig("uiversion=ui3\r\nuiurl=" + ToUtf8(ContentUrl()) +
                "ui3.res\r\nuisize=" + std::to_string(package.size()) + "\r\n");
  run.Start();
  ASSERT_TRUE(run.WaitForLog(L"UI资源包已损坏,未写入任何文件:", 2, 60000)) << run.Log();
  ASSERT_TRUE(run.WaitForLog(L"解码文件失败,localpath=")) << run.Log();
  const std::string log = run.Log();
  EXPECT_EQ(log.find(ToUtf8(L"CLang初始化")), std::string::npos) << log;
  EXPECT_EQ(log.find(ToUtf8(L"获取服务器版本文件")), std::string::npos) << log;
  EXPECT_FALSE(FileExists(run.Dir() / L"ui3\\version.txt"));
}

// ---- The launcher's own upgrade ----------------------------------------------------

// The version resource of the launch.exe under test: "a.b.c.d".
// The product version in the version resource of `path` (by default this
// build's launch.exe) as "a.b.c.d"; "" when it cannot be read.
std::string LauncherVersionText(const std::wstring& path = BinDirectory() + L"launch.exe") {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  std::vector<char> data(size);
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!size || !GetFileVersionInfoW(path.c_str(), 0, size, data.data()) ||
      !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info) {
    return "";
  }
  return std::to_string(HIWORD(info->dwProductVersionMS)) + "." +
         std::to_string(LOWORD(info->dwProductVersionMS)) + "." +
         std::to_string(HIWORD(info->dwProductVersionLS)) + "." +
         std::to_string(LOWORD(info->dwProductVersionLS));
}

// a.b.c.d -> a*1000 + b*100 + c*10 + d, the number the launcher reports.
int VersionNumber(const std::string& text) {
  int parts[4] = {};
  if (std::sscanf(text.c_str(), "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]) != 4) {
    return -1;
  }
  return parts[0] * 1000 + parts[1] * 100 + parts[2] * 10 + parts[3];
}

std::string Sha256Hex(const std::string& bytes) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  unsigned char digest[32] = {};
  BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
  BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                 static_cast<ULONG>(bytes.size()), 0);
  BCryptFinishHash(hash, digest, sizeof digest, 0);
  BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  std::string hex;
  for (unsigned char byte : digest) {
    static const char kHex[] = "0123456789abcdef";
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

// The version service, a static file on nginx (the query string is
// ignored), and the stand-in updater it points to.
class VersionService {
 public:
  // `updater`: the program in the build's bin folder served as the updater.
  explicit VersionService(const wchar_t* updater = L"fake_updater.exe") {
    served_ = Widen(std::getenv("LUMORA_TEST_NGINX_ROOT"));
    updater_ = test::ReadAll(BinDirectory() + updater);
    EXPECT_FALSE(updater_.empty());
    test::WriteAll(served_ + L"\\updater_v2.exe", updater_);
  }
  // Replies with `text` from now on.
  void Reply(const std::string& text) {
    test::WriteAll(served_ + L"\\launcherver.txt", text + "\r\n");
  }
  // "version=N,size=S,url=U" for the served updater, with `extra` after it.
  std::string NewLauncher(int version, const std::string& extra = "") const {
    return "version=" + std::to_string(version) + ",size=" + std::to_string(updater_.size()) +
           ",url=" + ToUtf8(ContentUrl()) + "updater_v2.exe" + extra;
  }
  std::string Digest() const { return Sha256Hex(updater_); }
  const std::string& Updater() const { return updater_; }
  static std::string ConfigLine() { return "gtnv=" + ToUtf8(ContentUrl()) + "launcherver.txt\r\n"; }

 private:
  std::wstring served_;
  std::string updater_;
};

// Polls for the launcher's main window (it exists long before any check).
HWND WaitForMainWindow(const LauncherRun& run) {
  for (int waited = 0; waited < 20000; waited += 10) {
    if (HWND window = run.MainWindow()) return window;
    Sleep(10);
  }
  return nullptr;
}

TEST(SelfUpdateEndToEnd, VersionResourceComesFromTheVersionFile) {
  std::string version = test::ReadAll(Widen(LUMORA_VERSION_FILE));
  while (!version.empty() && (version.back() == '\n' || version.back() == '\r')) version.pop_back();
  EXPECT_EQ(LauncherVersionText(), version);
  EXPECT_GT(VersionNumber(version), 0);
}

// Version N finds N+1: it downloads the updater, checks its digest, starts
// it with the parameter string and closes. The next run, told its own
// number, logs in.
TEST(SelfUpdateEndToEnd, NewerLauncherIsFetchedStartedAndTheLauncherCloses) {
  const int own = VersionNumber(LauncherVersionText());
  ASSERT_GT(own, 0);
  VersionService service;
  service.Reply(service.NewLauncher(own + 1, ",sha256=" + service.Digest()));
  LauncherRun run;
  run.AddConfig(VersionService::ConfigLine());
  run.SetScenario("normal");
  run.Start();
  const HWND window = WaitForMainWindow(run);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(run.WaitForExit(60000)) << run.Log();
  ASSERT_TRUE(
      run.WaitForFile(L"updater.exe", test::ReadAll(BinDirectory() + L"fake_updater.exe"), 1000));
  const std::string args = run.DataFile(L"updater_args.txt");
  const std::wstring folder = run.Dir() / L"";
  EXPECT_EQ(
      args,
      ToUtf8(L" gamehwnd=" +
             std::to_wstring(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window))) +
             L",,launchFolder=" + folder))
      << run.Log();
  const std::string log = run.Log();
  size_t at = 0;
  for (const wchar_t* step :
       {L"请求最新版本信息", L"】微端自更新阶段", L"开始下载最新版微端", L"】微端自更新下载阶段",
        L"更新程序sha256校验通过", L"启动更新包,自动退出", L"进入OnDestroy函数"}) {
    const size_t found = log.find(ToUtf8(step), at);
    ASSERT_NE(found, std::string::npos) << ToUtf8(step) << "\n" << log;
    at = found;
  }
  EXPECT_EQ(LauncherRun::Count(log, ToUtf8(L"客户端启动阶段")), 0);

  // The second run is the new version: nothing to fetch, the login goes on.
  RemoveTree(run.DataDir() + L"log\\");
  RemoveFile(run.DataDir() + L"updater_args.txt");
  service.Reply(service.NewLauncher(own));
  run.Start();
  ASSERT_TRUE(run.WaitForLog(L"客户端启动完毕阶段", 1, 60000)) << run.Log();
  EXPECT_EQ(run.LogCount(L"微端是最新版,无需更新"), 1);
  EXPECT_EQ(run.LogCount(L"开始下载最新版微端"), 0);
  EXPECT_FALSE(FileExists(run.DataDir() + L"updater_args.txt"));
}

// Runs that must log in without upgrading although a newer launcher is
// announced, or that have nothing new: no updater is ever started.
TEST(SelfUpdateEndToEnd, RunsThatNeverUpgrade) {
  const int own = VersionNumber(LauncherVersionText());
  ASSERT_GT(own, 0);
  VersionService service;
  const struct {
    const char* name;
    std::string reply;
    std::string config;
    bool web;
    const wchar_t* logged;
  } cases[] = {
      {"ignoreversion", service.NewLauncher(own + 1), "ignoreversion=true\r\n", false, nullptr},
      {"web mode", service.NewLauncher(own + 1), "", true, L"网页版跳过微端自更新检查"},
      {"nothing new", "0", "", false, L"微端是最新版,无需更新"},
      {"no version service", "", "gtnv=http://127.0.0.1:1/v\r\n", false, L"微端是最新版,无需更新"},
      // A newer version without its address cannot be fetched.
      {"no address", "version=" + std::to_string(own + 1) + ",size=10", "", false,
       L"获取微端最新版信息失败"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.Reply(c.reply);
    std::unique_ptr<PluginWindow> plugin;
    LauncherRun run;
    run.AddConfig(c.config + VersionService::ConfigLine());
    run.SetScenario("normal");
    if (c.web) {
      plugin = std::make_unique<PluginWindow>();
      run.Start(L"logintype=web,PHWND=" + plugin->Handle());
    } else {
      run.Start();
    }
    ASSERT_TRUE(run.WaitForLog(L"客户端启动完毕阶段", 1, 60000)) << run.Log();
    if (c.logged) EXPECT_EQ(run.LogCount(c.logged), 1) << run.Log();
    EXPECT_EQ(run.LogCount(L"开始下载最新版微端"), 0);
    EXPECT_EQ(run.LogCount(L"微端自更新下载阶段"), 0);
    EXPECT_FALSE(FileExists(run.DataDir() + L"updater.exe"));
    EXPECT_FALSE(FileExists(run.DataDir() + L"updater_args.txt"));
  }
}

// A reply whose launcher version is our own but whose UI version differs
// fetches only the UI package.
TEST(SelfUpdateEndToEnd, NewUiVersionAloneUpdatesOnlyTheUiPackage) {
  const int own = VersionNumber(LauncherVersionText());
  VersionService service;
  const size_t size = PublishUiPackage("ui7");
  ASSERT_GT(size, 0u);
  service.Reply("version=" + std::to_string(own) + ",uver=ui7,usize=" + std::to_string(size) +
                ",uurl=" + ToUtf8(ContentUrl()) + "ui7.res");
  LauncherRun run;
  run.AddConfig(VersionService::ConfigLine());
  run.SetScenario("normal");
  run.Start();
  ASSERT_TRUE(run.WaitForLog(L"客户端启动完毕阶段", 1, 60000)) << run.Log();
  EXPECT_EQ(test::ReadAll(run.Dir() / L"ui7\\version.txt"), "ui7");
  const std::string config = test::ReadAll(run.Dir() / L"config.ini");
  EXPECT_NE(config.find("uiversion=ui7"), std::string::npos) << config;
  EXPECT_EQ(run.LogCount(L"UI资源包解析完毕"), 1);
  EXPECT_EQ(run.LogCount(L"微端是最新版,无需更新"), 1);
  EXPECT_EQ(run.LogCount(L"开始下载最新版微端"), 0);
  EXPECT_FALSE(FileExists(run.DataDir() + L"updater.exe"));
}

// Updater downloads that keep failing, or whose bytes are not the announced
// ones, give the upgrade up after more than three errors; the program is
// never started, nothing sits under its name, and the login goes on.
TEST(SelfUpdateEndToEnd, FailingUpdaterDownloadsGiveUpAndNeverStartIt) {
  const int own = VersionNumber(LauncherVersionText());
  VersionService service;
  const struct {
    const char* name;
    std::string reply;
    const wchar_t* perAttempt;
  } cases[] = {
      {"missing on the server",
       "version=" + std::to_string(own + 1) + ",size=100,url=" + ToUtf8(ContentUrl()) +
           "missing_updater.exe",
       L"下载更新程序失败,错误次数:1"},
      {"digest mismatch", service.NewLauncher(own + 1, ",sha256=" + std::string(64, '0')),
       L"更新程序sha256校验失败"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.Reply(c.reply);
    LauncherRun run;
    run.AddConfig(VersionService::ConfigLine());
    run.SetScenario("normal");
    run.Start();
    ASSERT_TRUE(run.WaitForLog(L"错误次数超过最大尝试次数,放弃自更新", 1, 120000)) << run.Log();
    ASSERT_TRUE(run.WaitForLog(L"客户端启动完毕阶段", 1, 60000)) << run.Log();
    EXPECT_GE(run.LogCount(c.perAttempt), 1) << run.Log();
    EXPECT_EQ(run.LogCount(L"启动更新包,自动退出"), 0);
    EXPECT_FALSE(FileExists(run.DataDir() + L"updater.exe"));
    EXPECT_FALSE(FileExists(run.DataDir() + L"updater_args.txt"));
  }
}

// The launch.exe whose parent is `parent`, once it runs; 0 on time-out.
DWORD WaitForChildLauncher(DWORD parent, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 100) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry)) {
      if (lstrcmpiW(entry.szExeFile, L"launch.exe") == 0 && entry.th32ParentProcessID == parent) {
        found = entry.th32ProcessID;
      }
    }
    CloseHandle(snapshot);
    if (found) return found;
    Sleep(100);
  }
  return 0;
}

// Started by the platform host (demohost): the launcher connects with its
// PROCPARA, hides on the boss key, and once the updater is downloaded asks
// the host for a fresh connection, whose parameter goes to the updater in
// front of the launcher's own command line. The launcher stays: the real
// updater tells it to quit.
TEST(SelfUpdateEndToEnd, UnderThePlatformHostTheUpdaterGetsAFreshConnection) {
  const int own = VersionNumber(LauncherVersionText());
  VersionService service;
  service.Reply(service.NewLauncher(own + 1, ",sha256=" + service.Digest()));
  LauncherRun run;
  run.AddConfig(VersionService::ConfigLine());
  run.SetScenario("normal");
  run.WriteConfig();
  CopyInto(BinDirectory() + L"ZapnetProcMsgHelper.dll", run.Dir() / L"ZapnetProcMsgHelper.dll");
  const std::wstring host_log = run.Dir() / L"demohost.log";
  const std::wstring params = run.ParamText(L",") + L",";
  std::wstring line = L"\"" + BinDirectory() + L"demohost.exe\" --dll \"" +
                      (run.Dir() / L"ZapnetProcMsgHelper.dll") + L"\" --log \"" + host_log +
                      L"\" --newconn answer --max-time 120000 --params " + params +
                      L" --do \"boss hide\" --do \"wait 110000\" -- \"" +
                      (run.Dir() / L"launch.exe") + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION host{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                             nullptr, run.Dir().Path().c_str(), &startup, &host));
  CloseHandle(host.hThread);
  const DWORD launcher = WaitForChildLauncher(host.dwProcessId, 20000);
  ASSERT_NE(launcher, 0u) << test::ReadAll(host_log);
  ASSERT_TRUE(run.Adopt(launcher));

  EXPECT_TRUE(run.WaitForLog(L"老板键信息(1显示，0隐藏),0", 1, 60000)) << run.Log();
  ASSERT_TRUE(run.WaitForLog(L"收到新连接参数:_p_", 1, 60000))
      << run.Log() << test::ReadAll(host_log);
  for (int waited = 0; waited < 20000 && run.DataFile(L"updater_args.txt").empty(); waited += 100) {
    Sleep(100);
  }
  const std::string args = run.DataFile(L"updater_args.txt");
  const size_t fresh = args.find(",PROCPARA=_p_");
  ASSERT_NE(fresh, std::string::npos) << args;
  EXPECT_EQ(args.substr(0, 10), " gamehwnd=") << args;
  const size_t folder = args.find(",launchFolder=" + ToUtf8(run.Dir() / L"") + ",");
  ASSERT_NE(folder, std::string::npos) << args;
  EXPECT_LT(fresh, folder);
  // The launcher's raw command line follows, with its first PROCPARA.
  const std::string raw = args.substr(folder + 15 + ToUtf8(run.Dir() / L"").size());
  EXPECT_EQ(raw.substr(0, ToUtf8(params).size()), ToUtf8(params)) << args;
  // Every connection parameter serves one connection: the updater's is
  // not the launcher's.
  const auto value_after = [](const std::string& text, size_t at) {
    const size_t end = text.find_first_of(", \"", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  };
  const size_t own_at = raw.find("PROCPARA=_p_");
  ASSERT_NE(own_at, std::string::npos) << args;
  EXPECT_NE(value_after(args, fresh + 10), value_after(raw, own_at + 9)) << args;
  // Still running: the updater, not the launcher, decides when it goes.
  EXPECT_FALSE(run.WaitForExit(1000));
  EXPECT_FALSE(IsWindowVisible(run.MainWindow()));

  TerminateProcess(host.hProcess, 0);
  WaitForSingleObject(host.hProcess, 5000);
  CloseHandle(host.hProcess);
}

// ---- The upgrade with the real updater ------------------------------------
//
// The build makes updater_next.exe: the real updater carrying launch_next.exe,
// this launcher with the next version (one revision later) in its version
// resource. The version service announces that version and serves that
// updater; the launcher that comes up afterwards asks with the new number and
// finds nothing newer, so the upgrade happens once.

int NextVersionNumber() { return VersionNumber(LUMORA_NEXT_VERSION); }

// A launch.exe other than `pid` and `also_not`, once one runs; 0 on time-out.
DWORD WaitForAnotherLauncher(DWORD pid, int timeout_ms, DWORD also_not = 0) {
  for (int waited = 0; waited < timeout_ms; waited += 100) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry)) {
      if (lstrcmpiW(entry.szExeFile, L"launch.exe") == 0 && entry.th32ProcessID != pid &&
          entry.th32ProcessID != also_not) {
        found = entry.th32ProcessID;
      }
    }
    CloseHandle(snapshot);
    if (found) return found;
    Sleep(100);
  }
  return 0;
}

bool WaitUntilNoProcess(const wchar_t* exe, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 100) {
    if (CountProcesses(exe) == 0) return true;
    Sleep(100);
  }
  return false;
}

// What an upgraded installation holds: the next launcher (checked by its
// version resource, as Windows reads it), the old one kept as ".rn", the
// package's version.txt, and the updater's account of it.
void ExpectUpgradedInstallation(const LauncherRun& run) {
  EXPECT_EQ(LauncherVersionText(run.Dir() / L"launch.exe"), LUMORA_NEXT_VERSION);
  EXPECT_TRUE(test::ReadAll(run.Dir() / L"launch.exe.rn") ==
              test::ReadAll(BinDirectory() + L"launch.exe"))
      << "the old launcher is not kept as launch.exe.rn";
  EXPECT_EQ(test::ReadAll(run.Dir() / L"version.txt"), LUMORA_NEXT_VERSION);
  const std::string updater_log = test::ReadAll(run.Dir() / L"updater.log");
  EXPECT_NE(updater_log.find(ToUtf8(L"安装完成")), std::string::npos) << updater_log;
}

// The platform host (demohost) starting the launcher of `run` with its
// login parameters and answering requests for new connections by `policy`;
// `script` runs first once the launcher is connected.
class PlatformHost {
 public:
  PlatformHost(LauncherRun& run, const std::wstring& policy,
               const std::vector<std::wstring>& script = {})
      : run_(run) {
    run.WriteConfig();
    CopyInto(BinDirectory() + L"ZapnetProcMsgHelper.dll", run.Dir() / L"ZapnetProcMsgHelper.dll");
    log_ = run.Dir() / L"demohost.log";
    std::wstring line = L"\"" + BinDirectory() + L"demohost.exe\" --dll \"" +
                        (run.Dir() / L"ZapnetProcMsgHelper.dll") + L"\" --log \"" + log_ +
                        L"\" --newconn " + policy + L" --max-time 170000 --params " +
                        run.ParamText(L",") + L",";
    for (const std::wstring& command : script) line += L" --do \"" + command + L"\"";
    line += L" --do \"wait 160000\" -- \"" + (run.Dir() / L"launch.exe") + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                              nullptr, run.Dir().Path().c_str(), &startup, &process_) != 0;
    if (started_) CloseHandle(process_.hThread);
  }
  ~PlatformHost() {
    if (!started_) return;
    TerminateProcess(process_.hProcess, 0);
    WaitForSingleObject(process_.hProcess, 5000);
    CloseHandle(process_.hProcess);
  }

  // The launcher the host started, taken over by the run.
  DWORD AdoptLauncher() {
    if (!started_) return 0;
    const DWORD launcher = WaitForChildLauncher(process_.dwProcessId, 20000);
    if (launcher) run_.Adopt(launcher);
    return launcher;
  }
  std::string Log() const { return test::ReadAll(log_); }
  bool WaitForLog(const std::string& what, int timeout_ms = 60000) const {
    for (int waited = 0; waited < timeout_ms; waited += 100) {
      if (Log().find(what) != std::string::npos) return true;
      Sleep(100);
    }
    return false;
  }

 private:
  LauncherRun& run_;
  std::wstring log_;
  bool started_ = false;
  PROCESS_INFORMATION process_{};
};

// No platform host: the launcher downloads the real updater, checks it and
// starts it; the updater has it close, installs the next launcher in its
// folder, starts it and ends. The new launcher reports the new number.
TEST(UpgradeEndToEnd, TheRealUpdaterInstallsTheNextLauncherWhichComesUp) {
  ASSERT_EQ(NextVersionNumber(), VersionNumber(LauncherVersionText()) + 1);
  VersionService service(L"updater_next.exe");
  service.Reply(service.NewLauncher(NextVersionNumber(), ",sha256=" + service.Digest()));
  LauncherRun run;
  run.AddConfig(VersionService::ConfigLine());
  run.KeepConfigOverUpgrades();
  run.SetScenario("normal");
  run.Start();
  ASSERT_NE(WaitForMainWindow(run), nullptr);
  const DWORD old_launcher = run.ProcessId();
  ASSERT_TRUE(run.WaitForExit(90000)) << run.Log();
  EXPECT_TRUE(run.DataFile(L"updater.exe") == service.Updater());
  EXPECT_EQ(run.LogCount(L"更新程序sha256校验通过"), 1) << run.Log();

  const DWORD next_launcher = WaitForAnotherLauncher(old_launcher, 60000);
  ASSERT_NE(next_launcher, 0u) << test::ReadAll(run.Dir() / L"updater.log");
  ASSERT_TRUE(run.Adopt(next_launcher));
  ExpectUpgradedInstallation(run);
  // The updater had no host connection to keep: it ended after the start.
  EXPECT_TRUE(WaitUntilNoProcess(L"updater.exe", 30000));
  // The new launcher asks with its own number, now the newest one.
  ASSERT_TRUE(run.WaitForLog(L"微端是最新版,无需更新", 1, 60000)) << run.Log();
  EXPECT_EQ(run.LogCount(L"开始下载最新版微端"), 1);  // the old launcher's only
  EXPECT_NE(run.MainWindow(), nullptr);
}

// Under the platform host the upgrade runs over three connections: the old
// launcher's asks for the updater's, the updater's asks for the new
// launcher's, and the new launcher, started with it and with the old
// command line, logs in and hosts the client; then the updater ends.
TEST(UpgradeEndToEnd, UnderThePlatformHostTheUpgradeRunsOverThreeConnections) {
  VersionService service(L"updater_next.exe");
  service.Reply(service.NewLauncher(NextVersionNumber(), ",sha256=" + service.Digest()));
  LauncherRun run;
  run.AddConfig(VersionService::ConfigLine());
  run.KeepConfigOverUpgrades();
  run.SetScenario("normal");
  PlatformHost host(run, L"answer");
  const DWORD old_launcher = host.AdoptLauncher();
  ASSERT_NE(old_launcher, 0u) << host.Log();

  ASSERT_TRUE(host.WaitForLog("conn 3 connected", 120000)) << host.Log() << run.Log();
  const DWORD next_launcher = WaitForAnotherLauncher(old_launcher, 10000);
  ASSERT_NE(next_launcher, 0u) << host.Log();
  ASSERT_TRUE(run.Adopt(next_launcher));
  ExpectUpgradedInstallation(run);
  ASSERT_TRUE(run.WaitForLog(L"客户端启动完毕阶段", 1, 90000)) << run.Log();
  // The new launcher's goodbye ends the updater, and with it its connection.
  EXPECT_TRUE(WaitUntilNoProcess(L"updater.exe", 30000));
  EXPECT_TRUE(host.WaitForLog("conn 2 broken", 10000)) << host.Log();
  EXPECT_TRUE(host.WaitForLog("conn 1 broken", 10000)) << host.Log();

  const std::string log = host.Log();
  size_t at = 0;
  for (const char* step : {"conn 1 connected", "conn 1 received CS_REQUEST_NEWCONN",
                           "conn 1 answered CS_REQUEST_NEWCONN with conn 2", "conn 2 connected",
                           "conn 2 received CS_REQUEST_NEWCONN",
                           "conn 2 answered CS_REQUEST_NEWCONN with conn 3", "conn 3 connected"}) {
    const size_t found = log.find(step, at);
    ASSERT_NE(found, std::string::npos) << step << "\n" << log;
    at = found;
  }
  EXPECT_EQ(log.find("conn 4"), std::string::npos) << log;
  const std::string updater_log = test::ReadAll(run.Dir() / L"updater.log");
  EXPECT_NE(updater_log.find(ToUtf8(L"收到新连接参数")), std::string::npos) << updater_log;
  EXPECT_EQ(updater_log.find(ToUtf8(L"不带新连接参数")), std::string::npos) << updater_log;
}

// A host that refuses the old launcher a new connection (message 12): the
// launcher starts the updater without one and closes; the updater finds no
// host to talk to, installs and starts the next launcher, which logs in with
// the old command line.
TEST(UpgradeEndToEnd, AHostThatRefusesANewConnectionStillGetsTheUpgrade) {
  VersionService service(L"updater_next.exe");
  service.Reply(service.NewLauncher(NextVersionNumber(), ",sha256=" + service.Digest()));
  LauncherRun run;
  run.AddConfig(VersionService::ConfigLine());
  run.KeepConfigOverUpgrades();
  run.SetScenario("normal");
  PlatformHost host(run, L"refuse");
  const DWORD old_launcher = host.AdoptLauncher();
  ASSERT_NE(old_launcher, 0u) << host.Log();

  ASSERT_TRUE(host.WaitForLog("conn 1 refused CS_REQUEST_NEWCONN", 90000)) << host.Log();
  ASSERT_TRUE(run.WaitForExit(60000)) << run.Log();
  EXPECT_EQ(run.LogCount(L"SC_RESPONSE_NEWCONN_RUFUSE，拒绝新连接"), 1) << run.Log();
  EXPECT_EQ(run.LogCount(L"启动更新包,自动退出"), 1) << run.Log();
  const DWORD next_launcher = WaitForAnotherLauncher(old_launcher, 60000);
  ASSERT_NE(next_launcher, 0u) << test::ReadAll(run.Dir() / L"updater.log");
  ASSERT_TRUE(run.Adopt(next_launcher));
  ExpectUpgradedInstallation(run);
  ASSERT_TRUE(run.WaitForLog(L"客户端启动完毕阶段", 1, 90000)) << run.Log();
  EXPECT_TRUE(WaitUntilNoProcess(L"updater.exe", 30000));
  EXPECT_EQ(host.Log().find("conn 2 connected"), std::string::npos) << host.Log();
}

// A host that answers the launcher but never the updater: the updater gives
// the host a bounded time, then installs without a fresh connection; the
// next launcher, which cannot reach the host, says goodbye all the same and
// logs in with the old command line.
TEST(UpgradeEndToEnd, AHostThatNeverAnswersTheUpdaterDoesNotHoldTheUpgrade) {
  VersionService service(L"updater_next.exe");
  service.Reply(service.NewLauncher(NextVersionNumber(), ",sha256=" + service.Digest()));
  LauncherRun run;
  run.AddConfig(VersionService::ConfigLine());
  run.KeepConfigOverUpgrades();
  run.SetScenario("normal");
  // The launcher's request is answered at once; after it, none is.
  PlatformHost host(run, L"answer", {L"waitfor message 11 120000", L"newconn ignore"});
  const DWORD old_launcher = host.AdoptLauncher();
  ASSERT_NE(old_launcher, 0u) << host.Log();

  ASSERT_TRUE(host.WaitForLog("conn 2 ignored CS_REQUEST_NEWCONN", 120000)) << host.Log();
  const DWORD next_launcher = WaitForAnotherLauncher(old_launcher, 60000);
  ASSERT_NE(next_launcher, 0u) << test::ReadAll(run.Dir() / L"updater.log");
  ASSERT_TRUE(run.Adopt(next_launcher));
  ExpectUpgradedInstallation(run);
  const std::string updater_log = test::ReadAll(run.Dir() / L"updater.log");
  EXPECT_NE(updater_log.find(ToUtf8(L"秒内没有回复新连接参数,不带新连接参数直接安装")),
            std::string::npos)
      << updater_log;
  EXPECT_TRUE(WaitUntilNoProcess(L"updater.exe", 30000));
  ASSERT_TRUE(run.WaitForLog(L"客户端启动完毕阶段", 1, 90000)) << run.Log();
  EXPECT_EQ(host.Log().find("conn 3 connected"), std::string::npos) << host.Log();
}

// The check after the server choice (web mode skips the one at start-up)
// finds a newer launcher: the login waits, the updater is fetched, checked
// and started, and the launcher closes.
TEST(UpgradeEndToEnd, CheckAfterTheServerChoiceFindsTheNewerLauncher) {
  const int own = VersionNumber(LauncherVersionText());
  VersionService service;
  service.Reply(service.NewLauncher(own + 1, ",sha256=" + service.Digest()));
  PluginWindow plugin;
  LauncherRun run;
  run.AddConfig(VersionService::ConfigLine() + "loginurl=http://127.0.0.1:1/client_getsys.html?" +
                ToUtf8(run.ParamText(L"&")) + "\r\n");
  run.SetScenario("normal");
  run.StartWith(L"logintype=web,PHWND=" + plugin.Handle());
  const HWND window = WaitForMainWindow(run);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(run.WaitForLog(L"网页版跳过微端自更新检查")) << run.Log();
  ASSERT_TRUE(run.WaitForLog(L"OnLogin-没有用户id,禁止登录")) << run.Log();
  run.SendCommand(L"show:");
  ASSERT_TRUE(run.WaitForExit(60000)) << run.Log();
  const std::string args = run.DataFile(L"updater_args.txt");
  EXPECT_EQ(args.substr(0, 10), " gamehwnd=") << args;
  EXPECT_NE(args.find(",,launchFolder=" + ToUtf8(run.Dir() / L"")), std::string::npos) << args;
  const std::string log = run.Log();
  size_t at = 0;
  for (const wchar_t* step :
       {L"选择服务器后开始检测微端是否是最新版", L"检测到微端有新版本，正在更新",
        L"开始下载最新版微端", L"更新程序sha256校验通过", L"启动更新包,自动退出"}) {
    const size_t found = log.find(ToUtf8(step), at);
    ASSERT_NE(found, std::string::npos) << ToUtf8(step) << "\n" << log;
    at = found;
  }
  EXPECT_EQ(LauncherRun::Count(log, ToUtf8(L"客户端启动阶段")), 0);
}

// ---- Statistics reporting, seen from the statistics service ---------------

// tests/services/stats_server.py, started by run_with_nginx.sh.
std::string StatsUrl() {
  const char* url = std::getenv("LUMORA_TEST_STATS_URL");
  return url ? url : "";
}

size_t AppendBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The targets the service has received, in arrival order.
std::vector<std::string> StatsRequests() {
  std::string body;
  CURL* curl = curl_easy_init();
  const std::string url = StatsUrl() + "__requests";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = body.find('\n'); end != std::string::npos; end = body.find('\n', start)) {
    lines.push_back(body.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> StartingWith(const std::vector<std::string>& lines,
                                      const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line.substr(prefix.size()));
  }
  return found;
}

// The codes of the point messages "<code>=..." that follow `prefix`.
std::vector<int> PointCodes(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<int> codes;
  for (const std::string& rest : StartingWith(lines, prefix)) {
    if (!rest.empty() && (isdigit(static_cast<unsigned char>(rest[0])) || rest[0] == '-')) {
      codes.push_back(std::atoi(rest.c_str()));
    }
  }
  return codes;
}

std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t end = text.find('='); end != std::string::npos; end = text.find('=', start)) {
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  fields.push_back(text.substr(start));
  return fields;
}

// A tag of its own per run, so earlier runs' requests never count.
std::string StatsTag(const char* name) {
  static int made = 0;
  return std::string(name) + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++made);
}

// A new desktop player from download to role creation: every milestone
// reaches the service once, in table order, with the catch-up points in
// front; the client's own point goes as it is; the hardware report, the
// request record and the stored-file report arrive in their forms; the
// window's end sends 9998.
TEST(LaunchEndToEnd, StatisticsReachTheServiceInTheirForms) {
  ASSERT_FALSE(StatsUrl().empty()) << "run under tests/download/run_with_nginx.sh";
  const std::string tag = StatsTag("desk");
  LauncherRun run;
  run.AddConfig("pointurl=" + StatsUrl() + tag + "/p?str=\r\nrecordclientrequest=true\r\n" +
                "urlRecord=" + StatsUrl() + tag + "/rec?f=\r\nurlSaveInfo=" + StatsUrl() + tag +
                "/save?f=\r\n");
  run.SetScenario("request=data/ondemand.txt timeout=60");
  run.Start(L"isNewAccount=1,pf=pfx,rectid=3,wb=w1,isie=0,os=7");
  ASSERT_TRUE(run.WaitForClientLog("request satisfied data/ondemand.txt", 90000))
      << run.ClientLog() << run.Log();
  run.SendCommand(L"cmd_startlogin:");
  run.SendCommand(L"cmd_client_send_point:7777");
  run.SendCommand(L"cmd_startlogin:");  // delivered already: nothing more
  run.SendCommand(L"cmd_createrolesuccess:");
  run.Stop();

  const std::vector<std::string> requests = StatsRequests();
  const std::string points = "/" + tag + "/p?str=player1_pfx_3=";
  const std::vector<int> expected = {1,    2,    200,  300,  350,  400,  500,  600,  700,  800,
                                     801,  802,  803,  804,  900,  950,  1000, 1100, 1200, 1300,
                                     1400, 7777, 1500, 1600, 1700, 1800, 1900, 9998};
  EXPECT_EQ(PointCodes(requests, points), expected) << run.Log();
  // A newly placed data directory ("0"), outside web mode ("desk").
  const std::vector<std::string> forms = StartingWith(requests, points);
  ASSERT_FALSE(forms.empty());
  EXPECT_EQ(forms.front(), "1=pfx=3=w1=0=-1=7=0=desk=-1=1=");

  // The hardware report: one request, escaped as a whole.
  const std::vector<std::string> reports =
      StartingWith(requests, "/" + tag + "/p?str=player1_pfx_3%3D123456%3D");
  ASSERT_EQ(reports.size(), 1u) << run.Log();
  int length = 0;
  char* raw = curl_easy_unescape(nullptr, reports[0].c_str(), 0, &length);
  const std::vector<std::string> fields = SplitFields(std::string(raw, length));
  curl_free(raw);
  ASSERT_EQ(fields.size(), 11u) << reports[0];
  EXPECT_EQ(fields[0], "pfx");
  EXPECT_EQ(fields[1], "3");
  EXPECT_FALSE(fields[3].empty());  // wine's video adapter
  EXPECT_EQ(fields[4], std::to_string(std::atoi(fields[4].c_str())));
  EXPECT_EQ(fields[5], "Microsoft Windows 7");
  EXPECT_EQ(fields[6].size() >= 4 ? fields[6].substr(fields[6].size() - 3) : "", ".00");
  EXPECT_EQ(fields[7], "desk");
  EXPECT_EQ(fields[8], "-1");
  EXPECT_EQ(fields[9], "1");
  EXPECT_EQ(fields[10], "");

  // The file the client asked for before any role existed, by its Base64 path.
  const std::vector<std::string> records = StartingWith(requests, "/" + tag + "/rec?f=");
  ASSERT_EQ(records.size(), 1u) << run.Log();
  EXPECT_EQ(records[0].substr(0, 40), "ZGF0YS9vbmRlbWFuZC50eHQ=&second=-1&size=");
  EXPECT_GE(StartingWith(requests, "/" + tag + "/save?f=ZGF0YS9vbmRlbWFuZC50eHQ=").size(), 1u);
  EXPECT_EQ(run.LogCount(L"客户端请求发送打点:7777"), 1);
}

// A web player: the desktop installation's first steps are never reported,
// and every message carries the "web" marker.
TEST(LaunchEndToEnd, StatisticsInWebModeSkipTheDesktopSteps) {
  ASSERT_FALSE(StatsUrl().empty());
  const std::string tag = StatsTag("web");
  PluginWindow plugin;
  LauncherRun run;
  run.SetScenario("normal");
  run.AddConfig("pointurl=" + StatsUrl() + tag + "/p?str=\r\n");
  run.StartWith(run.ParamText(L",") + L",isNewAccount=1,logintype=web,PHWND=" + plugin.Handle());
  const std::string points = "/" + tag + "/p?str=player1_pavex_=";
  bool reached = false;
  for (int waited = 0; waited < 90000 && !reached; waited += 200) {
    const std::vector<int> codes = PointCodes(StatsRequests(), points);
    reached = std::find(codes.begin(), codes.end(), 1300) != codes.end();
    if (!reached) Sleep(200);
  }
  ASSERT_TRUE(reached) << run.Log();
  run.Stop();
  const std::vector<std::string> requests = StatsRequests();
  const std::vector<int> expected = {350, 400, 500, 600,  700,  800,  801,  802, 803,
                                     804, 900, 950, 1000, 1100, 1200, 1300, 9998};
  EXPECT_EQ(PointCodes(requests, points), expected);
  for (const std::string& form : StartingWith(requests, points)) {
    EXPECT_NE(form.find("=web=-1=1="), std::string::npos) << form;
  }
}

// The gate: a returning player sends nothing and the log says why; a
// service that answers 301 gets each request six times.
TEST(LaunchEndToEnd, StatisticsGateAndRetries) {
  ASSERT_FALSE(StatsUrl().empty());
  const std::string old_tag = StatsTag("old");
  {
    LauncherRun run;
    run.AddConfig("pointurl=" + StatsUrl() + old_tag + "/p?str=\r\n");
    run.Start();
    ASSERT_TRUE(run.WaitForLog(L"用户不是全新用户,不允许发送打点信息,要发送的打点是:500"))
        << run.Log();
    run.Stop();
    EXPECT_EQ(run.LogCount(L"用户不是全新用户,不允许发送打点信息,要发送的打点是:9998"), 1);
    EXPECT_TRUE(StartingWith(StatsRequests(), "/" + old_tag).empty());
  }
  {
    LauncherRun run;
    run.AddConfig("pointurl=\r\n");
    run.Start(L"isNewAccount=1");
    ASSERT_TRUE(run.WaitForLog(L"打点地址异常,不允许打点,地址是:", 2)) << run.Log();
  }
  const std::string moved_tag = StatsTag("moved");
  LauncherRun run;
  run.AddConfig("pointurl=" + StatsUrl() + "status/301/" + moved_tag + "/p?str=\r\n");
  run.Start(L"isNewAccount=1");
  const std::string first = "/status/301/" + moved_tag + "/p?str=player1_pavex_=1=";
  size_t seen = 0;
  for (int waited = 0; waited < 30000 && seen < 6; waited += 200) {
    seen = StartingWith(StatsRequests(), first).size();
    if (seen < 6) Sleep(200);
  }
  EXPECT_EQ(seen, 6u);
  ASSERT_TRUE(run.WaitForLog(L"访问网址失败:" + Widen(StatsUrl()) + L"status/301/", 6))
      << run.Log();
  // The next point follows only after the sixth failure of the first.
  const std::vector<std::string> requests = StatsRequests();
  const std::vector<std::string> moved = StartingWith(requests, "/status/301/" + moved_tag + "/");
  ASSERT_GE(moved.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(moved[i].substr(0, 22), "p?str=player1_pavex_=1") << i;
  run.Stop();
}

// The links a run leaves on the prefix's desktop, under names of the test's
// own; removed at the end.
class DesktopLinks {
 public:
  explicit DesktopLinks(const std::wstring& stem)
      : name_(stem + std::to_wstring(GetCurrentProcessId())), desktop_(DesktopFolder()) {
    Remove();
  }
  ~DesktopLinks() { Remove(); }
  std::string Config(bool shortcut, bool webLink) const {
    return "shortcutname=" + ToUtf8(name_) + "\r\nweblnkname=" + ToUtf8(name_) +
           "(web).url\r\nlnkurl=" + ToUtf8(Url()) + "\r\n" +
           (shortcut ? "createShortcut=true\r\n" : "") + (webLink ? "createUrlLnk=true\r\n" : "");
  }
  std::wstring Url() const { return L"http://game.example/" + name_; }
  std::wstring Shortcut() const { return desktop_ + name_ + L".lnk"; }
  std::wstring WebLink() const { return desktop_ + name_ + L"(web).url"; }
  static bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  bool WaitFor(const std::wstring& path) const {
    for (int waited = 0; waited < 60000; waited += 100) {
      if (Exists(path)) return true;
      Sleep(100);
    }
    return false;
  }
  void Remove() const {
    DeleteFileW(Shortcut().c_str());
    DeleteFileW(WebLink().c_str());
  }

 private:
  std::wstring name_;
  std::wstring desktop_;
};

// Reads a link back through the shell (COM on this thread for the call).
struct ShellLinkFacts {
  std::wstring target, icon, url;
  int index = -1;
};
ShellLinkFacts ReadLinks(const DesktopLinks& links) {
  ShellLinkFacts facts;
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ReadShellLink(links.Shortcut(), &facts.target, &facts.icon, &facts.index);
  ReadWebLinkUrl(links.WebLink(), &facts.url);
  if (SUCCEEDED(com)) CoUninitialize();
  return facts;
}

bool WaitForText(const std::function<std::string()>& read, const std::string& what) {
  for (int waited = 0; waited < 60000; waited += 100) {
    if (read().find(what) != std::string::npos) return true;
    Sleep(100);
  }
  return false;
}

// A web player with every link allowed: the web link right after the log
// opens, the desktop shortcut with the UI folder's icon once the skin is
// up, both executables offered to the firewall (wine's stub takes them)
// with the lines on the standard output, and the pin tried at exit. The
// second start over the same installation keeps the web link that already
// opens the address, and no longer offers the client (not a first run).
TEST(LaunchEndToEnd, DesktopLinksAndFirewallOnAWebStartAndTheSecondStart) {
  PluginWindow plugin;
  DesktopLinks links(L"LumoraE2ELinks");
  LauncherRun run;
  run.SetScenario("normal");
  run.AddSkin(
      "<skin><frame name=\"normal\"/><frame name=\"stretch_web\"/>"
      "<frame name=\"gaming\"/></skin>");
  test::WriteAll(run.Dir() / L"ui1\\icon.ico", std::string("\0\0\1\0", 4));
  run.AddConfig(links.Config(true, true) + "createTaskBar=true\r\n");
  run.CaptureOutput();
  const std::wstring params = run.ParamText(L",") + L",logintype=web,PHWND=" + plugin.Handle();
  run.StartWith(params);
  const std::string launcher_line =
      "Authorized application " + ToOem(run.Dir() / L"launch.exe") + " is ";
  ASSERT_TRUE(WaitForText([&] { return run.Output(); }, launcher_line)) << run.Output();
  ASSERT_TRUE(links.WaitFor(links.Shortcut())) << run.Log();
  ASSERT_TRUE(run.WaitForLog(L"客户端启动完毕阶段", 1, 60000)) << run.Log();
  const std::string client_line = "Authorized application " + ToOem(run.DataDir()) + "tovy.exe is ";
  EXPECT_TRUE(WaitForText([&] { return run.Output(); }, client_line)) << run.Output();
  run.Stop();

  // The standard output is in text mode: each line ends in CR LF there.
  std::string output = run.Output();
  output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
  EXPECT_NE(output.find(launcher_line + "disabled in the firewall.\n" + launcher_line +
                        "now enabled in the firewall.\n"),
            std::string::npos)
      << output;
  ShellLinkFacts facts = ReadLinks(links);
  EXPECT_EQ(AsciiLower(facts.target), AsciiLower(run.Dir() / L"launch.exe"));
  EXPECT_EQ(AsciiLower(facts.icon), AsciiLower(run.Dir() / L"ui1\\icon.ico"));
  EXPECT_EQ(facts.index, 0);
  EXPECT_EQ(facts.url, links.Url());
  wchar_t icon_file[MAX_PATH] = {};
  GetPrivateProfileStringW(L"InternetShortcut", L"IconFile", L"", icon_file, MAX_PATH,
                           links.WebLink().c_str());
  EXPECT_EQ(AsciiLower(icon_file), AsciiLower(run.Dir() / L"launch.exe"));
  // Wine's shell has no taskbar verb: the pin fails cleanly and says so.
  const std::string log = run.Log();
  EXPECT_EQ(LauncherRun::Count(log, ToUtf8(L"开始创建任务栏快捷方式")), 1) << log;
  EXPECT_EQ(LauncherRun::Count(
                log, ToUtf8(L"固定到任务栏失败:" + links.Shortcut() + L",错误码:0x80070483")),
            1)
      << log;
  EXPECT_EQ(LauncherRun::Count(log, ToUtf8(L"创建任务栏快捷方式完毕")), 1) << log;

  // Second start: a mark in the web link shows whether it was rewritten.
  ASSERT_TRUE(WritePrivateProfileStringW(L"Mark", L"kept", L"1", links.WebLink().c_str()));
  DeleteFileW(links.Shortcut().c_str());
  run.StartWith(params);
  ASSERT_TRUE(links.WaitFor(links.Shortcut())) << run.Log();
  ASSERT_TRUE(run.WaitForLog(L"客户端启动完毕阶段", 2, 60000)) << run.Log();
  run.Stop();
  EXPECT_NE(test::ReadAll(links.WebLink()).find("[Mark]"), std::string::npos);
  EXPECT_NE(run.Output().find(launcher_line), std::string::npos) << run.Output();
  EXPECT_EQ(run.Output().find(client_line), std::string::npos) << run.Output();
}

// A desktop start with canshortcut=false on the command line makes no
// shortcut, and a desk start never makes the web link; the client's
// relogin then makes both, whatever the settings say. Nothing is pinned at
// exit without createTaskBar.
TEST(LaunchEndToEnd, ReloginMakesTheLinksAStartForbade) {
  DesktopLinks links(L"LumoraE2ERelogin");
  LauncherRun run;
  run.SetScenario("normal");
  run.AddConfig(links.Config(true, true));
  run.Start(L"canshortcut=false");
  ASSERT_TRUE(run.WaitForLog(L"客户端启动完毕阶段", 1, 60000)) << run.Log();
  EXPECT_FALSE(DesktopLinks::Exists(links.Shortcut()));
  EXPECT_FALSE(DesktopLinks::Exists(links.WebLink()));
  run.SendCommand(L"cmd_client_gift_relogin:");
  // The command is handled before SendMessage returns.
  EXPECT_TRUE(DesktopLinks::Exists(links.Shortcut())) << run.Log();
  EXPECT_TRUE(DesktopLinks::Exists(links.WebLink())) << run.Log();
  run.Stop();
  const ShellLinkFacts facts = ReadLinks(links);
  EXPECT_EQ(AsciiLower(facts.target), AsciiLower(run.Dir() / L"launch.exe"));
  EXPECT_EQ(facts.url, links.Url());
  // createTaskBar is off: the exit's taskbar step only logs its two lines.
  const std::string log = run.Log();
  EXPECT_EQ(LauncherRun::Count(log, ToUtf8(L"创建任务栏快捷方式完毕")), 1) << log;
  EXPECT_EQ(LauncherRun::Count(log, ToUtf8(L"固定到任务栏")), 0) << log;
}

}  // namespace
}  // namespace lumora
