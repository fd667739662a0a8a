// Runs the real democlient.exe (built beside this test) against a fake
// launcher made here: a hidden window that takes the client's WM_COPYDATA
// commands and a loopback listener that sends it frames.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "file_io.h"
#include "scene.h"
#include "test_support.h"
#include "text.h"

namespace lumora {
namespace {

// Default limit for each wait in these tests, in milliseconds; only the crash cases use a longer
// one.
constexpr DWORD kWaitMs = 15000;
constexpr wchar_t kFakeLauncherClass[] = L"LumoraFakeLauncher";

// Directory of the running test executable, so democlient.exe can be found beside it whatever the
// working directory is.
std::wstring ExecutableDir() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return DirectoryPart(path);
}

// Builds one frame for the client: six decimal digits giving the text length plus its terminator,
// then the text and a NUL. For example, "hide,1" has 6 characters and becomes "000007hide,1"
// followed by '\0'.
std::string Frame(const std::string& text) {
  char header[16];
  std::snprintf(header, sizeof(header), "%06u", static_cast<unsigned>(text.size() + 1));
  return header + text + std::string(1, '\0');
}

// Converts to the OEM code page with the usual two calls: first to get the byte count, then to
// fill the buffer. An empty input gives size 0 and an empty string.
std::string ToOem(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_OEMCP, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

// The launcher's side of the conversation, with democlient.exe copied into
// a folder of its own (its log and scenario file live beside it).
class FakeLauncher {
 public:
  // Each instance gets its own Winsock startup, hidden window, free loopback port and temp folder.
  // It is paired with the cleanup in the destructor.
  FakeLauncher() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    // The window class is registered once per process. Later instances, such as the second
    // launcher in one test, reuse it.
    static bool registered = [] {
      WNDCLASSEXW window_class = {};
      window_class.cbSize = sizeof(window_class);
      window_class.lpfnWndProc = &FakeLauncher::WindowProc;
      window_class.hInstance = GetModuleHandleW(nullptr);
      window_class.lpszClassName = kFakeLauncherClass;
      return RegisterClassExW(&window_class) != 0;
    }();
    EXPECT_TRUE(registered);
    window_ = CreateWindowExW(0, kFakeLauncherClass, L"fake launcher", WS_OVERLAPPEDWINDOW, 0, 0,
                              400, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // WindowProc finds the instance through this pointer. Messages sent while CreateWindowExW runs
    // see no pointer yet and go to DefWindowProcW.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    port_ = Listen(0);
    // Cleared so a value left by another test is not inherited by the child, which gets this
    // process's environment.
    SetEnvironmentVariableW(L"LUMORA_DEMO_SCENARIO", nullptr);
  }

  // Tries a polite shutdown first: a quit frame if the client still runs and is connected, then
  // five seconds of pumping. Only after that does it kill the process. The handles are closed
  // before dir_ is destroyed, because dir_ is destroyed last as the first member.
  ~FakeLauncher() {
    if (process_.hProcess) {
      // WaitExit(0) still pumps once before checking, so pending messages and connections are
      // handled here.
      if (WaitExit(0) == STILL_ACTIVE && client_ != INVALID_SOCKET) SendRaw(Frame("quit,0"));
      if (WaitExit(5000) == STILL_ACTIVE) {
        ADD_FAILURE() << "democlient did not end; killing it";
        TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, 5000);
      }
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    CloseClient();
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
    DestroyWindow(window_);
    SetEnvironmentVariableW(L"LUMORA_DEMO_SCENARIO", nullptr);
    WSACleanup();
  }

  // Listens on 127.0.0.1:port (0: any free port); returns the port.
  int Listen(int port) {
    // Replaces listener_, so Listen can be called again after StopListening.
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(listen(listener_, 10), 0);
    int size = sizeof(address);
    // With port 0 the system picks a free port, and getsockname reads back which one it chose.
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
  }
  // Closing the listener makes Pump stop polling for new connections. A connection already
  // accepted stays open.
  void StopListening() {
    closesocket(listener_);
    listener_ = INVALID_SOCKET;
  }

  std::wstring CommandLine() const {
    // The launcher window handle goes in as a decimal number and the listening port as its own
    // field. The second field is checked elsewhere so that it never reaches the client's log.
    return L"-popupwindow key1;pwd1;" + std::to_wstring(reinterpret_cast<uintptr_t>(window_)) +
           L";127.0.0.1;8001;3;" + std::to_wstring(port_) +
           L";2210;一区 双线;pf;win7;wb;desk;0;exts;sign;1700000000;pfkey;1;0;2211;";
  }

  void WriteScenarioFile(const std::string& text) {
    test::WriteAll(dir_ / L"democlient.scenario", text);
  }

  // Starts the copy in dir_ the way the launcher starts its client.
  void Start(const std::string& scenario, WORD show = SW_HIDE,
             const std::wstring& command_line = std::wstring()) {
    // The copy lives in the temp folder, so its log and scenario file end up there and are removed
    // with dir_.
    const std::wstring exe = dir_ / L"democlient.exe";
    ASSERT_TRUE(CopyFileW((ExecutableDir() + L"democlient.exe").c_str(), exe.c_str(), FALSE))
        << "democlient.exe is built beside this test";
    // An empty scenario writes no file, leaving the client to its defaults or the environment.
    if (!scenario.empty()) WriteScenarioFile(scenario);
    // CreateProcessW may write into the command line buffer, so it gets a writable local copy.
    std::wstring line = command_line.empty() ? CommandLine() : command_line;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = show;
    // An ASSERT failure here returns from Start only, so callers check success through their later
    // waits.
    ASSERT_TRUE(CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               dir_.Path().c_str(), &startup, &process_));
  }

  // Handles window messages and connections until done() or the time-out.
  bool WaitFor(const std::function<bool()>& done, DWORD timeout_ms) {
    // done() is checked once after the first pump even when timeout_ms is 0. WaitExit(0) relies on
    // this.
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
      Pump();
      if (done()) return true;
      if (GetTickCount64() >= deadline) return false;
      // Sleeps at most 10 ms or until input arrives. Socket readiness is not a wait condition, so
      // new connections are noticed within about 10 ms.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
  }
  void PumpFor(DWORD ms) {
    // A condition that is never true makes this pump for the whole period. Messages and
    // connections still get handled.
    WaitFor([] { return false; }, ms);
  }

  // Commands are compared as whole strings, including the trailing colon and any arguments.
  bool HasCommand(const std::wstring& command) const {
    for (const auto& seen : commands_) {
      if (seen == command) return true;
    }
    return false;
  }
  int CountCommand(const std::wstring& command) const {
    int count = 0;
    for (const auto& seen : commands_) count += seen == command;
    return count;
  }
  bool WaitForCommand(const std::wstring& command, DWORD timeout_ms = kWaitMs) {
    return WaitFor([&] { return HasCommand(command); }, timeout_ms);
  }

  std::string Log() const { return test::ReadAll(dir_ / L"democlient.log"); }
  // Events are whole lines after the "[pid] " stamp.
  bool LogHas(const std::string& event) const {
    // Requiring "] " before the event and a newline after it matches whole lines only.
    // LogHas("recv ") therefore matches only a frame with empty text, not every received frame.
    return Log().find("] " + event + "\n") != std::string::npos;
  }
  bool WaitForLog(const std::string& event, DWORD timeout_ms = kWaitMs) {
    return WaitFor([&] { return LogHas(event); }, timeout_ms);
  }

  bool WaitForClient() {
    // client_ is set only by Pump's accept, so this pumps until the client has connected.
    return WaitFor([&] { return client_ != INVALID_SOCKET; }, kWaitMs);
  }
  void SendRaw(const std::string& bytes) {
    // A short send counts as a failure. As with Start, the ASSERTs end only this helper.
    ASSERT_NE(client_, INVALID_SOCKET);
    ASSERT_EQ(send(client_, bytes.data(), static_cast<int>(bytes.size()), 0),
              static_cast<int>(bytes.size()));
  }
  void CloseClient() {
    if (client_ != INVALID_SOCKET) closesocket(client_);
    client_ = INVALID_SOCKET;
  }

  // The exit code, or STILL_ACTIVE when it runs on after timeout_ms.
  DWORD WaitExit(DWORD timeout_ms) {
    // Pumps while waiting so the client's WM_COPYDATA calls, which block the client until handled,
    // do not stall it.
    WaitFor([&] { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; }, timeout_ms);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

  HWND ClientWindow() const {
    // Searches top-level windows for the client's process and the scene window class. It returns
    // null when none exists yet.
    ClientSearch search = {process_.dwProcessId, nullptr};
    EnumWindows(&FakeLauncher::MatchClient, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  HWND window() const { return window_; }
  int port() const { return port_; }
  const test::TempDir& dir() const { return dir_; }
  const std::vector<std::wstring>& commands() const { return commands_; }
  const std::vector<std::wstring>& malformed() const { return malformed_; }

 private:
  struct ClientSearch {
    DWORD pid;
    HWND found;
  };
  // Returning TRUE continues EnumWindows; returning FALSE stops it at the first match.
  static BOOL CALLBACK MatchClient(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<ClientSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    if (pid != search->pid || std::wstring(name) != democlient::kSceneWindowClass) return TRUE;
    search->found = hwnd;
    return FALSE;
  }

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<FakeLauncher*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_COPYDATA && self) {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      // An odd byte count is rounded down here. The odd count itself is caught by the check below.
      const size_t chars = data->cbData / sizeof(wchar_t);
      const auto* text = static_cast<const wchar_t*>(data->lpData);
      // Drops the last character, which should be the terminator. For "cmd_clientenable:" the
      // client sends 36 bytes: 18 characters with the NUL, and 17 are kept.
      std::wstring command(text, chars ? chars - 1 : 0);
      // The launcher's contract: identifier 0, the text and its terminator.
      if (data->dwData != 0 || data->cbData % 2 || chars == 0 || text[chars - 1] != L'\0' ||
          command.find(L'\0') != std::wstring::npos) {
        // A malformed command is still recorded in commands_ as well, so ordering checks see
        // everything that arrived.
        self->malformed_.push_back(command);
      }
      self->commands_.push_back(command);
      return TRUE;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  // PeekMessageW also delivers messages sent from other processes, which is how the client's
  // WM_COPYDATA reaches WindowProc. Only the listener is polled; nothing is ever read from
  // client_.
  void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (listener_ == INVALID_SOCKET) return;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener_, &readable);
    timeval none = {0, 0};
    // A zero timeout makes select a poll. Its first argument is ignored by Winsock.
    if (select(0, &readable, nullptr, nullptr, &none) == 1) {
      CloseClient();  // a new client replaces the old one, as in the launcher
      client_ = accept(listener_, nullptr, nullptr);
    }
  }

  // Members are destroyed in reverse order, so the folder is removed after everything else.
  test::TempDir dir_;  // first member: removed after the process has ended
  HWND window_ = nullptr;
  SOCKET listener_ = INVALID_SOCKET;
  SOCKET client_ = INVALID_SOCKET;
  int port_ = 0;
  PROCESS_INFORMATION process_ = {};
  // Every WM_COPYDATA text in arrival order. malformed_ holds the subset that broke the launcher's
  // contract.
  std::vector<std::wstring> commands_;
  std::vector<std::wstring> malformed_;
};

// Whether expected occurs in seen in this order (other entries between).
bool InOrder(const std::vector<std::wstring>& seen, const std::vector<std::wstring>& expected) {
  // Greedy subsequence match: each seen entry can advance through expected at most once. An empty
  // expected list always matches.
  size_t next = 0;
  for (const auto& command : seen) {
    if (next < expected.size() && command == expected[next]) ++next;
  }
  return next == expected.size();
}

TEST(DemoClientProcess, HiddenStartNormalRunAndQuit) {
  FakeLauncher launcher;
  // Pumping happens only inside the waits, so commands queue in the client until WaitForClient
  // starts pumping.
  launcher.Start("normal heart=0.2\n", SW_HIDE);
  ASSERT_TRUE(launcher.WaitForClient());
  ASSERT_TRUE(launcher.WaitForCommand(L"load_scene_end:")) << launcher.Log();
  EXPECT_TRUE(InOrder(
      launcher.commands(),
      {L"cmd_clientenable:", L"cmd_startconnectserver:", L"cmd_connectserversuccess:",
       L"cmd_brightclient:", L"client_heart_init:", L"cmd_client_heart:", L"load_scene_start:",
       L"load_scene_up:20,正在加载场景", L"load_scene_up:100,正在加载场景", L"load_scene_end:"}));
  EXPECT_TRUE(launcher.malformed().empty());
  // The heartbeat must keep coming: at least three more in one second of pumping.
  const int beats = launcher.CountCommand(L"cmd_client_heart:");
  launcher.PumpFor(1000);
  EXPECT_GE(launcher.CountCommand(L"cmd_client_heart:"), beats + 3);

  // Started hidden, it stays hidden: showing it is the launcher's business.
  const HWND client = launcher.ClientWindow();
  ASSERT_NE(client, nullptr);
  EXPECT_FALSE(IsWindowVisible(client));
  wchar_t title[64] = {};
  GetWindowTextW(client, title, 64);
  EXPECT_STREQ(title, L"Lumora Demo Client");

  // Two frames in one send, then one frame split across two sends, then a
  // message in the OEM code page.
  launcher.SendRaw(Frame("hide,1") + Frame("onsize,800-600"));
  // "0000" plus the later "07hide,0" and NUL together form the frame "000007hide,0" with its
  // terminator. The pause between the two sends makes the client see the header in two reads.
  launcher.SendRaw("0000");
  launcher.PumpFor(200);
  launcher.SendRaw("07hide,0" + std::string(1, '\0'));
  // The Chinese text goes out OEM-encoded, and the log must show it converted back to the same
  // characters.
  launcher.SendRaw(Frame(ToOem(L"downloadinfo,file=数据/图.bin#fullsize=2#cursize=1")));
  EXPECT_TRUE(launcher.WaitForLog("recv downloadinfo,file=数据/图.bin#fullsize=2#cursize=1"))
      << launcher.Log();
  EXPECT_TRUE(launcher.LogHas("recv hide,1"));
  EXPECT_TRUE(launcher.LogHas("recv onsize,800-600"));
  EXPECT_TRUE(launcher.LogHas("recv hide,0"));

  launcher.SendRaw(Frame("quit,0"));
  EXPECT_EQ(launcher.WaitExit(kWaitMs), 0u);
  // These log checks come after the exit, when the client has written everything.
  EXPECT_TRUE(launcher.LogHas("args 22 fields ok"));
  EXPECT_TRUE(launcher.LogHas("connected port " + std::to_string(launcher.port())));
  EXPECT_TRUE(launcher.LogHas("send cmd_clientenable:"));
  EXPECT_TRUE(launcher.LogHas("quit by launcher quit,0"));
  EXPECT_TRUE(launcher.LogHas("exit 0"));
  EXPECT_NE(launcher.Log().find(" servername=一区 双线 "), std::string::npos) << launcher.Log();
  // The second command line field must never be written to the log.
  EXPECT_EQ(launcher.Log().find("pwd1"), std::string::npos);
}

TEST(DemoClientProcess, ShownStartReparentedAndMoved) {
  FakeLauncher launcher;
  // neveractive keeps the client from sending any WM_COPYDATA, which is checked at the end.
  launcher.Start("neveractive\n", SW_SHOWNORMAL);
  ASSERT_TRUE(launcher.WaitForClient());
  ASSERT_TRUE(launcher.WaitForLog("connected port " + std::to_string(launcher.port())));
  const HWND client = launcher.ClientWindow();
  ASSERT_NE(client, nullptr);
  EXPECT_TRUE(IsWindowVisible(client));

  // What the launcher does to bind the game: a frame window of its own
  // becomes the parent, the caption and borders move outside it.
  HWND frame = CreateWindowExW(0, L"STATIC", L"frame", WS_CHILD | WS_VISIBLE, 0, 0, 960, 540,
                               launcher.window(), nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(frame, nullptr);
  SetParent(client, frame);
  // Negative offsets and a size larger than the frame put the client's caption and borders outside
  // the frame's area.
  MoveWindow(client, -3, -26, 966, 569, FALSE);
  launcher.PumpFor(300);
  // The client keeps its top-level style, so GetParent says NULL; the
  // window tree has the frame as parent all the same.
  EXPECT_EQ(GetAncestor(client, GA_PARENT), frame);
  // Only the width is checked; the 966 comes from the MoveWindow call above.
  RECT rect;
  GetWindowRect(client, &rect);
  EXPECT_EQ(rect.right - rect.left, 966);

  // Still alive and reading after all that.
  launcher.SendRaw(Frame("onsize,960-540"));
  EXPECT_TRUE(launcher.WaitForLog("recv onsize,960-540")) << launcher.Log();
  // The client accepts "e,0" as a quit as well as "quit,0".
  launcher.SendRaw(Frame("e,0"));
  EXPECT_EQ(launcher.WaitExit(kWaitMs), 0u);
  EXPECT_TRUE(launcher.LogHas("quit by launcher e,0"));
  EXPECT_TRUE(launcher.commands().empty());  // neveractive
  // The frame is a child of the launcher window and would otherwise go when that window is
  // destroyed.
  DestroyWindow(frame);
}

TEST(DemoClientProcess, BrokenFramesAreSkipped) {
  FakeLauncher launcher;
  launcher.Start("neveractive\n");
  ASSERT_TRUE(launcher.WaitForClient());
  ASSERT_TRUE(launcher.WaitForLog("connected port " + std::to_string(launcher.port())));
  // The header of a 100000-character text reads 100001, which the client must skip whole before
  // reading the next frame.
  launcher.SendRaw(Frame(std::string(100000, 'x')) + Frame("hide,1"));
  EXPECT_TRUE(launcher.WaitForLog("recv hide,1")) << launcher.Log();
  EXPECT_TRUE(launcher.LogHas("frame too long 100001 skipped"));
  // "12345x" is not six digits. The client drops the rest of that read, including the "lost" frame
  // sent with it, as checked at the end.
  launcher.SendRaw("12345x" + Frame("lost"));
  ASSERT_TRUE(launcher.WaitForLog("frame bad header 12345x rest of read dropped"));
  // A frame with empty text, header "000001", must be logged as a line "recv " with nothing after
  // it.
  launcher.SendRaw(Frame(""));
  EXPECT_TRUE(launcher.WaitForLog("recv ")) << launcher.Log();
  launcher.SendRaw(Frame("quit,0"));
  EXPECT_EQ(launcher.WaitExit(kWaitMs), 0u);
  EXPECT_EQ(launcher.Log().find("recv lost"), std::string::npos);
}

TEST(DemoClientProcess, Crashes) {
  struct Case {
    const char* scenario;
    DWORD exit_code;
    const char* event;
  } cases[] = {
      {"crash=0.3\n", 3, "crash now mode=exit"},
      {"neveractive crash=0.3 crashmode=av\n", EXCEPTION_ACCESS_VIOLATION, "crash now mode=av"},
  };
  // A fresh launcher per case; its destructor ends and cleans up before the next case starts.
  for (const Case& c : cases) {
    FakeLauncher launcher;
    launcher.Start(c.scenario);
    ASSERT_TRUE(launcher.WaitForClient());
    // An unhandled access violation makes the exception code the process exit code.
    EXPECT_EQ(launcher.WaitExit(30000), c.exit_code) << c.scenario << launcher.Log();
    EXPECT_TRUE(launcher.LogHas(c.event)) << launcher.Log();
    // Neither crash may reach the client's normal exit path.
    EXPECT_FALSE(launcher.LogHas("exit 0"));
  }
}

TEST(DemoClientProcess, NeverActiveAndHeartbeatStop) {
  FakeLauncher launcher;
  launcher.Start("noheart=0.5 heart=0.1\n");
  ASSERT_TRUE(launcher.WaitForClient());
  ASSERT_TRUE(launcher.WaitForLog("heartbeat stopped")) << launcher.Log();
  // A short pump collects heartbeats already on their way before the count is taken.
  launcher.PumpFor(100);
  const int beats = launcher.CountCommand(L"cmd_client_heart:");
  EXPECT_GE(beats, 2);
  launcher.PumpFor(700);
  // No new heartbeats may arrive after the stop.
  EXPECT_EQ(launcher.CountCommand(L"cmd_client_heart:"), beats);

  // A second launcher next to the first, with its own window, port and folder.
  FakeLauncher idle;
  idle.Start("neveractive");
  ASSERT_TRUE(idle.WaitForClient());
  idle.PumpFor(1000);
  EXPECT_TRUE(idle.commands().empty());
  EXPECT_TRUE(idle.LogHas("connected port " + std::to_string(idle.port())));
}

TEST(DemoClientProcess, AppQuitThenLauncherDropsTheConnection) {
  FakeLauncher launcher;
  launcher.Start("neveractive quit=0.3\n");
  ASSERT_TRUE(launcher.WaitForClient());
  ASSERT_TRUE(launcher.WaitForCommand(L"cmd_appquite:"));
  // Dropping the connection, not a quit frame, is what ends the client after it asks to quit.
  launcher.CloseClient();
  EXPECT_EQ(launcher.WaitExit(kWaitMs), 0u);
  EXPECT_TRUE(launcher.LogHas("disconnected")) << launcher.Log();
  EXPECT_TRUE(launcher.LogHas("leaving after disconnect"));
  EXPECT_TRUE(launcher.LogHas("exit 0"));
}

TEST(DemoClientProcess, LauncherWindowGoneEndsTheClient) {
  FakeLauncher launcher;
  launcher.Start("neveractive\n");
  ASSERT_TRUE(launcher.WaitForClient());
  // The destructor's quit frame is not needed here because the client has already gone.
  DestroyWindow(launcher.window());
  EXPECT_EQ(launcher.WaitExit(kWaitMs), 0u);
  EXPECT_TRUE(launcher.LogHas("launcher window gone")) << launcher.Log();
}

TEST(DemoClientProcess, RequestedFileArrives) {
  FakeLauncher launcher;
  launcher.Start("request=data/x.bin timeout=30\nheart=1\n");
  ASSERT_TRUE(launcher.WaitForClient());
  ASSERT_TRUE(launcher.WaitForCommand(L"cmd_downloadfile:data/x.bin,sendback=true"))
      << launcher.Log();
  // The launcher reports the path under its resource root, in lower case.
  const std::string root = "c:/users/p/tovy/15151/";
  // The reported path carries a prefix before the requested relative path. The client must still
  // match it to data/x.bin.
  launcher.SendRaw(Frame("downloadinfo,file=" + root + "data/x.bin#fullsize=10#cursize=4"));
  launcher.SendRaw(Frame("downloadinfo,file=" + root + "data/x.bin#fullsize=10#cursize=10"));
  ASSERT_TRUE(launcher.WaitForLog("request complete data/x.bin")) << launcher.Log();
  launcher.PumpFor(300);
  // A completion report alone is not enough: the file must also exist under the client's folder.
  EXPECT_FALSE(launcher.LogHas("request satisfied data/x.bin"));  // not on disk yet
  ASSERT_TRUE(CreateDirectories(launcher.dir() / L"data"));
  test::WriteAll(launcher.dir() / L"data\\x.bin", "0123456789");
  EXPECT_TRUE(launcher.WaitForLog("request satisfied data/x.bin")) << launcher.Log();
}

TEST(DemoClientProcess, MissingAndLateFilesTimeOut) {
  FakeLauncher launcher;
  launcher.Start("neveractive missing=data/none.bin request=data/late.bin timeout=1.5\n");
  ASSERT_TRUE(launcher.WaitForClient());
  ASSERT_TRUE(launcher.WaitForCommand(L"cmd_downloadfile:data/none.bin,sendback=true"));
  // What the launcher leaves for a file outside the version.
  ASSERT_TRUE(CreateDirectories(launcher.dir() / L"data"));
  // A file with the .temp suffix beside the requested name is what the client takes as the missing
  // marker.
  test::WriteAll(launcher.dir() / L"data\\none.bin.temp", "20240101");
  EXPECT_TRUE(launcher.WaitForLog("missing marker data/none.bin.temp")) << launcher.Log();
  EXPECT_TRUE(launcher.WaitForLog("missing no completion data/none.bin")) << launcher.Log();
  EXPECT_TRUE(launcher.WaitForLog("request timeout data/late.bin")) << launcher.Log();
}

TEST(DemoClientProcess, EnvironmentWinsOverTheFile) {
  FakeLauncher launcher;
  // Set after the constructor, which clears it, and before Start, so the child inherits it. The
  // file's crash setting must then be ignored.
  SetEnvironmentVariableW(L"LUMORA_DEMO_SCENARIO", L"neveractive;quit=0.2;bogus");
  launcher.Start("crash=0.2\n");
  ASSERT_TRUE(launcher.WaitForClient());
  ASSERT_TRUE(launcher.WaitForCommand(L"cmd_appquite:"));
  EXPECT_TRUE(launcher.LogHas("scenario source=env neveractive heart=2 quit=0.2"))
      << launcher.Log();
  EXPECT_TRUE(launcher.LogHas("scenario unknown bogus"));
  launcher.PumpFor(500);
  // Still running after the quit request, because the file's crash setting was not used and
  // nothing ended the process.
  EXPECT_EQ(launcher.WaitExit(0), static_cast<DWORD>(STILL_ACTIVE));
}

TEST(DemoClientProcess, ConnectRetriesUntilTheLauncherListens) {
  FakeLauncher launcher;
  // The port picked by the constructor is kept so the same number can be bound again after the
  // client has started.
  const int port = launcher.port();
  launcher.StopListening();
  launcher.Start("neveractive\n");
  // The first attempt follows the window at once; let a few fail.
  ASSERT_TRUE(launcher.WaitFor(
      [&] { return launcher.Log().find("] window created") != std::string::npos; }, kWaitMs));
  // Gives the client time for more connect attempts while nothing is listening.
  launcher.PumpFor(800);
  launcher.Listen(port);
  ASSERT_TRUE(launcher.WaitForClient());
  EXPECT_TRUE(launcher.WaitForLog("connected port " + std::to_string(port))) << launcher.Log();
  EXPECT_NE(launcher.Log().find("] connect attempts "), std::string::npos);
}

TEST(DemoClientProcess, IncompleteCommandLine) {
  FakeLauncher launcher;
  // A two-field command line gives the client no launcher window and no port, so it ends by
  // itself. No WaitForClient is used.
  launcher.Start("neveractive crash=0.5\n", SW_HIDE, L"-popupwindow a;b");
  EXPECT_EQ(launcher.WaitExit(kWaitMs), 3u);
  EXPECT_TRUE(launcher.LogHas("args 2 fields, expected 22")) << launcher.Log();
  EXPECT_TRUE(launcher.LogHas("launcher window invalid 0"));
  EXPECT_TRUE(launcher.LogHas("connect skipped no port"));
}

}  // namespace
}  // namespace lumora
