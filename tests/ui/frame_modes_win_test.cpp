// The frame modes against real windows under wine: the quit request over a
// real loopback connection and through the confirmation box, and the window
// size saved to the data directory's config.ini.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "client_channel.h"
#include "data_dir.h"
#include "file_io.h"
#include "launcher_app_win.h"
#include "loading_screen.h"
#include "log_capture.h"
#include "profile_file.h"
#include "quit_request_win.h"
#include "socket_api.h"
#include "test_support.h"
#include "window_size_win.h"

namespace lumora {
namespace {

// Posted from the helper thread so that the second RequestQuit runs on the main window's own
// thread, dispatched while the confirmation box's message loop is running.
constexpr UINT kMsgQuitAgain = WM_APP + 40;
// Posted so that DestroyQuitDialog runs on the thread that owns the box, standing in for a return
// to the start screen.
constexpr UINT kMsgDestroyBox = WM_APP + 41;

// The stand-in main window: it notes a close command instead of closing,
// and runs the requests the helper thread posts while a box is open.
struct MainWindowLog {
  // Set where a real window would close, so each case can compare it with whether its answer
  // should close.
  bool closeRequested = false;
  // Set only after the nested RequestQuit has returned; the helper waits on it to tell whether the
  // second request was ignored or is stuck in a second box.
  bool secondRequestReturned = false;
};
// Global because the window procedure is a plain callback with nowhere else to keep state; SetUp
// and every confirmation case reset it.
MainWindowLog main_log;

// WM_SYSCOMMAND keeps system bits in the low four bits of wparam, so the command is masked with
// 0xFFF0 before it is compared with SC_CLOSE.
LRESULT CALLBACK TestMainProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_CLOSE) {
    main_log.closeRequested = true;
    return 0;
  }
  if (message == kMsgQuitAgain) {
    RequestQuit();
    main_log.secondRequestReturned = true;
    return 0;
  }
  if (message == kMsgDestroyBox) {
    DestroyQuitDialog();
    return 0;
  }
  // Every other message gets default handling, so the window behaves normally apart from close.
  return DefWindowProcW(window, message, wparam, lparam);
}

// Each test gets a fresh 300x500 window that acts as the application's main window, in non-web
// mode, with no game playing and a loading screen without game view.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = TestMainProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"FrameModesTestMain";
    RegisterClassW(&window_class);
    window_ = CreateWindowExW(0, L"FrameModesTestMain", L"main", WS_OVERLAPPEDWINDOW, 10, 10, 300,
                              500, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    // The code under test addresses the main window through App(), so this points it at the test
    // window.
    App().main_window = window_;
    App().params.webMode = 0;
    App().game_playing = false;
    // Clears the window log and the loading-screen phase so nothing from an earlier test leaks in.
    main_log = {};
    TheLoadingScreen().Reset(nullptr, false);
  }
  void TearDown() override {
    // Cleared before the window is destroyed so App() never holds a dead handle.
    App().main_window = nullptr;
    DestroyWindow(window_);
  }

  HWND window_ = nullptr;
};

// ---- The quit request to a running client ----

std::string ReadFrame(net::Socket socket, size_t size) {
  // Reads until size bytes have arrived or Receive reports end or error, asking for at most 256
  // bytes at a time and never more than is still missing. For example, 300 bytes come as 256 then
  // 44, and a short read returns what arrived so the comparison fails.
  std::string data;
  char buffer[256];
  while (data.size() < size) {
    const long got = net::Receive(socket, buffer, std::min(sizeof buffer, size - data.size()));
    if (got <= 0) break;
    data.append(buffer, static_cast<size_t>(got));
  }
  return data;
}

// A loopback client is connected to the channel, so RequestQuit must send a frame to it instead of
// closing the window.
TEST_F(MainWindowTest, CloseAsksARunningClientToQuit) {
  ClientChannel& channel = TheClientChannel();
  ASSERT_EQ(channel.OpenListener(25171), ClientChannel::OpenResult::kListening);
  const net::Socket client = net::ConnectLoopback(channel.Port());
  ASSERT_NE(client, net::kNoSocket);
  // The channel accepts in the background, so this polls for up to 5 seconds (500 times 10 ms).
  for (int i = 0; i < 500 && !channel.HasClient(); ++i) Sleep(10);
  ASSERT_TRUE(channel.HasClient());

  // The launcher screen and the stretch frame before the client starts send "quit,0"; a playing
  // game sends "e,0". Without the game view even the starting phase sends at once, with no
  // confirmation box.
  const struct {
    const char* what;
    bool gameView;
    int phase;
    bool playing;
    std::wstring message;
  } cases[] = {
      {"launcher screen", false, kPhaseReset, false, L"quit,0"},
      {"stretch frame, client not yet starting", true, kPhaseStretched, false, L"quit,0"},
      {"the game plays", true, kPhaseStretched, true, L"e,0"},
      {"starting phase without the game view", false, kPhaseClientStarting, true, L"e,0"},
  };
  for (const auto& c : cases) {
    LoadingScreen& loading = TheLoadingScreen();
    loading.Reset(nullptr, c.gameView);
    loading.SetPhase(c.phase);
    App().game_playing = c.playing;
    RequestQuit();
    const std::string expected = BuildClientFrame(c.message);
    // Reading exactly the expected size consumes each case's frame before the next case writes its
    // own.
    EXPECT_EQ(ReadFrame(client, expected.size()), expected) << c.what;
    EXPECT_FALSE(main_log.closeRequested) << c.what;
  }
  // Closing both ends frees the port for later runs.
  net::Close(client);
  channel.CloseListener();
}

// ---- The confirmation box while the client starts or loads ----

enum class Answer { kYes, kNo, kDestroyedByReturnUI };

// Waits for the box, asks for a second quit while it is open, then answers.
void AnswerBox(HWND main, Answer answer, std::atomic<bool>* found,
               std::atomic<bool>* secondIgnored) {
  // The box is found by caption among standard dialog windows ("#32770"), polling for up to 10
  // seconds.
  const std::wstring caption = QuitDialogCaption();
  HWND box = nullptr;
  for (int i = 0; i < 1000 && !box; ++i) {
    box = FindWindowW(L"#32770", caption.c_str());
    if (!box) Sleep(10);
  }
  *found = box != nullptr;
  if (!box) return;
  PostMessageW(main, kMsgQuitAgain, 0, 0);
  // A return within 10 seconds means the open box made the second request do nothing.
  for (int i = 0; i < 1000 && !main_log.secondRequestReturned; ++i) Sleep(10);
  *secondIgnored = main_log.secondRequestReturned;
  // Yes and No are sent as the button clicks the box would get; the destroy case goes through the
  // main window instead.
  switch (answer) {
    case Answer::kYes:
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
      break;
    case Answer::kNo:
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
      break;
    case Answer::kDestroyedByReturnUI:
      PostMessageW(main, kMsgDestroyBox, 0, 0);
      break;
  }
  // A second box, had one opened, must not keep the test waiting.
  if (*secondIgnored) return;
  // For about a second any box with the caption is answered No, so a second box can't block the
  // join below.
  for (int i = 0; i < 100; ++i) {
    Sleep(10);
    if (HWND other = FindWindowW(L"#32770", caption.c_str())) {
      PostMessageW(other, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
    }
  }
}

// Yes closes the window, No doesn't, and destroying the box from outside leaves the window open.
// Each case also checks that a second quit while the box is open returns without a second box.
TEST_F(MainWindowTest, CloseWhileTheClientStartsAsksForConfirmation) {
  const struct {
    const char* what;
    int phase;
    Answer answer;
    bool closes;
  } cases[] = {
      {"starting, yes", kPhaseClientStarting, Answer::kYes, true},
      {"starting, no", kPhaseClientStarting, Answer::kNo, false},
      {"game loading, yes", kPhaseGameLoading, Answer::kYes, true},
      {"return to the start screen ends the box", kPhaseClientStarting,
       Answer::kDestroyedByReturnUI, false},
  };
  for (const auto& c : cases) {
    main_log = {};
    // The box appears only in the game view with a starting or loading phase, so each case enters
    // it again.
    TheLoadingScreen().EnterGameView();
    TheLoadingScreen().SetPhase(c.phase);
    App().game_playing = true;  // the box still comes first
    std::atomic<bool> found{false}, second_ignored{false};
    // Started before RequestQuit because RequestQuit blocks inside the box until the helper
    // answers it.
    std::thread helper(AnswerBox, window_, c.answer, &found, &second_ignored);
    RequestQuit();
    helper.join();
    EXPECT_TRUE(found) << c.what;
    EXPECT_TRUE(second_ignored) << c.what;
    EXPECT_EQ(main_log.closeRequested, c.closes) << c.what;
  }
}

// ---- The window size in the data directory's config.ini ----

// The data directory goes into a scratch folder.
class ScratchDataDir : public DataDirSystem {
 public:
  // The only directory it offers is the scratch user directory. With creatable false, directory
  // creation fails, which the stray-config test relies on to get an empty GetDataDir.
  explicit ScratchDataDir(std::wstring user, bool creatable = true)
      : user_(std::move(user)), creatable_(creatable) {}
  bool DirectoryExists(const std::wstring& path) override { return lumora::DirectoryExists(path); }
  std::wstring UserDirectory() override { return user_; }
  std::vector<FixedDrive> FixedDrives() override { return {}; }
  bool CanCreateTestFile(const std::wstring&) override { return false; }
  bool CreateDirectories(const std::wstring& path) override {
    return creatable_ && lumora::CreateDirectories(path);
  }

 private:
  std::wstring user_;
  bool creatable_;
};

// A fitting size is saved as is. A too-small one is still saved as given, but TextScreenSize gets
// the screen size, the window is resized to the work area and a warning is logged. Web mode saves
// neither key.
TEST_F(MainWindowTest, SavedSizeIsWrittenAndATooSmallOneCorrected) {
  const SIZE screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // The expected text is the primary screen size, such as 1920x1080.
  const std::wstring screen_text = std::to_wstring(screen.cx) + L"x" + std::to_wstring(screen.cy);
  const struct {
    const char* what;
    bool webMode;
    int width, height;
    std::wstring screenSize, textScreenSize;
    bool corrected;
  } cases[] = {
      {"fits", false, 980, 650, L"980x650", L"", false},
      {"too narrow", false, 300, 500, L"300x500", screen_text, true},
      {"web mode", true, 300, 500, L"", L"", false},
  };
  for (const auto& c : cases) {
    // A fresh scratch directory per case means config.ini starts out absent.
    test::TempDir scratch;
    ResetDataDirForTesting(std::make_unique<ScratchDataDir>(scratch.Path()));
    test::LogCapture log;
    App().params.webMode = c.webMode ? 1 : 0;
    // The window gets the case's size first, so the uncorrected cases can compare its width after
    // saving.
    MoveWindow(window_, 10, 10, c.width, c.height, FALSE);

    SaveWindowSize(c.width, c.height);

    const std::wstring config = GetDataDir() + L"config.ini";
    ASSERT_FALSE(GetDataDir().empty());
    EXPECT_EQ(ReadProfileValue(config, L"ScreenSize", L"size"), c.screenSize) << c.what;
    EXPECT_EQ(ReadProfileValue(config, L"TextScreenSize", L"size"), c.textScreenSize) << c.what;
    // The warning names the width and height passed in; it must appear only in the corrected case.
    const std::wstring warning = L"检测到需要保存的窗体大小过小,宽度:" + std::to_wstring(c.width) +
                                 L",高度:" + std::to_wstring(c.height) + L",修正为全屏大小";
    EXPECT_EQ(log.Text().find(warning) != std::wstring::npos, c.corrected) << c.what;
    RECT rect;
    GetWindowRect(window_, &rect);
    // A corrected window is compared with the work area, not with the screen size written to
    // TextScreenSize.
    const SIZE work = WorkAreaSize();
    if (c.corrected) {
      EXPECT_EQ(rect.right - rect.left, work.cx) << c.what;
      EXPECT_EQ(rect.bottom - rect.top, work.cy) << c.what;
    } else {
      EXPECT_EQ(rect.right - rect.left, c.width) << c.what;
    }

    // The text size is written in every mode.
    SaveTextScreenSize(1280, 720);
    EXPECT_EQ(ReadProfileValue(config, L"TextScreenSize", L"size"), L"1280x720") << c.what;
  }
  // Drops the scratch data directory so later tests don't write into a deleted folder.
  ResetDataDirForTesting(nullptr);
}

// Without a data directory the size has nowhere to go: a bare "config.ini"
// would be written wherever a relative name lands (the Windows folder for
// the profile functions), so nothing is written and the log says why.
TEST_F(MainWindowTest, NoDataDirectoryWritesNoStrayConfig) {
  test::TempDir scratch;
  // Creatable false makes every directory creation fail, so there is no data directory.
  ResetDataDirForTesting(std::make_unique<ScratchDataDir>(scratch.Path(), false));
  ASSERT_TRUE(GetDataDir().empty());
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring stray = std::wstring(windows) + L"\\config.ini";
  // Removes any stray file from an earlier run so the check below sees only what this test writes.
  DeleteFileW(stray.c_str());
  test::LogCapture log;

  SaveWindowSize(980, 650);
  SaveTextScreenSize(1280, 720);

  EXPECT_FALSE(FileExists(stray));
  // Each refusal is logged with the key and the value it could not save.
  EXPECT_NE(log.Text().find(L"没有数据目录,无法保存ScreenSize:980x650"), std::wstring::npos);
  EXPECT_NE(log.Text().find(L"没有数据目录,无法保存TextScreenSize:1280x720"), std::wstring::npos);
  ResetDataDirForTesting(nullptr);
}

}  // namespace
}  // namespace lumora
