// launch.exe end to end under wine: a real launcher process hosting the
// demo client, checked through the launcher's log, the client's log and the
// windows both create.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "file_io.h"
#include "lzari_encoder.h"
#include "md5_digest.h"
#include "publish_manifests.h"
#include "test_support.h"
#include "text.h"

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
// "tovy.exe" in the first pack "base" (two pieces), one file the client
// needs first, and one LZARI-compressed file fetched only on request.
constexpr char kOnDemandText[] =
    "on-demand resource: fetched when the client asks for it\r\n"
    "on-demand resource: fetched when the client asks for it\r\n";

std::wstring ContentUrl() {
  const char* url = std::getenv("LUMORA_TEST_NGINX_URL");
  return url ? Widen(url) : std::wstring();
}

void WriteObject(const std::wstring& root, const std::string& name, const std::string& bytes) {
  test::WriteAll(root + Widen(name), bytes);
}

void PublishTestGame(const std::string& version) {
  const char* served = std::getenv("LUMORA_TEST_NGINX_ROOT");
  ASSERT_NE(served, nullptr) << "run under tests/download/run_with_nginx.sh";
  std::wstring root = Widen(served);
  if (root.back() != L'\\') root += L'\\';

  const std::string client = test::ReadAll(BinDirectory() + L"democlient.exe");
  const std::string archive = test::ReadAll(Widen(LUMORA_E2E_PACK));
  ASSERT_FALSE(client.empty());
  ASSERT_FALSE(archive.empty());
  std::string on_demand;
  ASSERT_EQ(EncodeLzari(kOnDemandText, on_demand), LzariResult::kOk);
  const std::string need_first = "needed before the client starts\r\n";

  using publish::PublishedFile;
  std::vector<PublishedFile> files(3);
  files[0].path = L"tovy.exe";
  files[0].md5 = publish::Md5Hex(client);
  files[0].size = files[0].originalSize = static_cast<int64_t>(client.size());
  files[0].idx = "tovy";
  files[1].path = L"data/needfirst.txt";
  files[1].md5 = publish::Md5Hex(need_first);
  files[1].needFirst = true;
  files[1].size = files[1].originalSize = static_cast<int64_t>(need_first.size());
  files[1].idx = "needfirst";
  files[2].path = L"data/ondemand.txt";
  files[2].md5 = publish::Md5Hex(kOnDemandText);
  files[2].unzipType = 1;
  files[2].size = static_cast<int64_t>(on_demand.size());
  files[2].originalSize = static_cast<int64_t>(sizeof kOnDemandText - 1);
  files[2].idx = "ondemand";
  for (PublishedFile& file : files) file.ctime = 1765500000;
  WriteObject(root, "tovy.my", client);
  WriteObject(root, "needfirst.my", need_first);
  WriteObject(root, "ondemand.my", on_demand);

  publish::PublishedPack pack;
  pack.finishname = "base.7z";
  pack.first = true;
  pack.allsize = static_cast<int64_t>(archive.size());
  pack.ctime = 1765500000;
  pack.files = {0};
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

class LauncherRun {
 public:
  explicit LauncherRun(int port = 15151) : port_(port) {
    data_dir_ = dir_ / (L"TOVY\\" + std::to_wstring(port) + L"\\");
    CreateDirectories(data_dir_);
    CopyInto(BinDirectory() + L"launch.exe", dir_ / L"launch.exe");
    CopyInto(BinDirectory() + L"7zra.dll", dir_ / L"7zra.dll");
    PublishTestGame("1.0.0");
    config_ =
        "clientname=tovy.exe\r\nmax_game_error_time=30\r\nhearttime=20000\r\n"
        "quitdirect=true\r\n";
  }

  ~LauncherRun() { Stop(); }

  // Earlier lines win, so these go in front of the defaults.
  void AddConfig(const std::string& lines) { config_ = lines + config_; }
  void SetScenario(const std::string& scenario) {
    test::WriteAll(data_dir_ + L"democlient.scenario", scenario);
  }

  void Start(const std::wstring& extra = L"") {
    const std::wstring parameters =
        L"ip=127.0.0.1,port=8001,key=player1,pwd=x,version=1.0.0,"
        L"servername=s1,cdnurl=" +
        ContentUrl() + L"," + extra;
    test::WriteAll(dir_ / L"config.ini", config_);
    const std::wstring path = dir_ / L"launch.exe";
    std::wstring line = L"\"" + path + L"\" " + parameters;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               dir_.Path().c_str(), &startup, &process_));
    CloseHandle(process_.hThread);
  }

  // Everything the launcher logged so far, as UTF-8.
  std::string Log() const {
    std::string all;
    WIN32_FIND_DATAW found;
    const std::wstring pattern = data_dir_ + L"log\\*";
    HANDLE find = FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return all;
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        all += test::ReadAll(data_dir_ + L"log\\" + found.cFileName);
      }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return all;
  }
  std::string ClientLog() const { return test::ReadAll(data_dir_ + L"democlient.log"); }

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
  bool WaitForClientLog(const std::string& what, int timeout_ms = 30000) const {
    for (int waited = 0; waited < timeout_ms; waited += 100) {
      if (ClientLog().find(what) != std::string::npos) return true;
      Sleep(100);
    }
    return false;
  }
  bool WaitForExit(int timeout_ms) {
    return WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeout_ms)) == WAIT_OBJECT_0;
  }

  HWND MainWindow() const { return FindWindowOf(process_.dwProcessId, L"Lumora"); }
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
    for (int i = 0; i < 50 && ClientLog().find("] exit ") == std::string::npos; ++i) Sleep(100);
    Sleep(200);
  }

  const std::wstring& DataDir() const { return data_dir_; }

 private:
  test::TempDir dir_;
  int port_;
  std::wstring data_dir_;
  std::string config_;
  PROCESS_INFORMATION process_{};
};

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
  run.AddConfig("quitdirect=false\r\n");
  run.SetScenario("quit=1");
  run.Start();
  ASSERT_TRUE(run.WaitForLog(L"接收到客户端发送的cmd_appquite消息,退出游戏")) << run.Log();
  EXPECT_TRUE(run.WaitForLog(L"ReturnUI返回普通界面")) << run.Log();
  EXPECT_FALSE(run.WaitForExit(500));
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

}  // namespace
}  // namespace lumora
