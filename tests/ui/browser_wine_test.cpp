// The browser windows with the real web browser control under wine: it
// creates and navigates and fires BeforeNavigate2, then NavigateError, since
// nothing answers on 127.0.0.1:1 (so no DocumentComplete). A plain window
// stands in for the main window.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "browser_windows_win.h"
#include "config_store.h"
#include "launcher_app_win.h"
#include "log_capture.h"
#include "server_selection.h"
#include "test_support.h"
#include "text.h"
#include "window_size_win.h"

namespace lumora {
namespace {

// The servername value is percent-encoded UTF-8, and the hook decodes it, as the servername check
// below expects.
constexpr wchar_t kSelection[] =
    L"http://127.0.0.1:1/client_getsys.html?ip=1.2.3.4&port=99&servername=%E4%B8%80%E5%8C%BA"
    L"&key=u1&version=1.0.7";
// This is the viewurl from config.ini, which the hook navigates to after a selection.
constexpr wchar_t kViewUrl[] = L"http://127.0.0.1:1/view.html";

// Runs the tasks posted to the main window when kMsgRunTasks arrives, so Pump also drives that
// work.
LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kMsgRunTasks) {
    RunPostedTasks();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// The hook's host as the launcher binds it, with its own parameters and a
// record of how the login would go on.
class TestSelectionHost : public ServerSelectionHost {
 public:
  // The parameters live on the host, so a test can read what the hook wrote into them.
  LaunchParams& Params() override { return params; }
  ParamsHooks& Hooks() override { return hooks; }
  // Reads the global configuration that SetUp loads with InitConfig.
  std::wstring ConfigValue(const std::wstring& name) override {
    return Config().GetConfigValue(name);
  }
  // Forwards to the real server browser, so the hook's own navigation goes through the control.
  void NavigateServerBrowser(const std::wstring& address) override {
    lumora::NavigateServerBrowser(address);
  }
  void HideServerBrowser() override { lumora::HideServerBrowser(); }
  void SendStatisticsPoint(int point) override { points.push_back(point); }
  // Each of the two ways to continue records a word in next, which the tests poll.
  void ContinueLogin() override { next = L"login"; }
  void CheckLauncherVersionThenLogin() override { next = L"version-check"; }

  LaunchParams params;
  DefaultParamsHooks hooks;
  std::vector<int> points;
  std::wstring next;
};

class BrowserWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    // The browser control needs COM on this thread, in a single-threaded apartment, before it is
    // created.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // viewurl is the page the hook goes to after a selection. The geometry puts the server browser
    // at 30, 40 from the main window's corner, at 500 by 300.
    test::WriteAll(dir_ / L"config.ini",
                   "viewurl=http://127.0.0.1:1/view.html\r\n"
                   "serverdlg_x=30\r\nserverdlg_y=40\r\n"
                   "serverdlg_width=500\r\nserverdlg_height=300\r\n");
    InitConfig(dir_.Path());
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = MainProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"LumoraBrowserTestMain";
    RegisterClassExW(&window_class);
    // The window sits at 100, 80, so the server browser's origin is 130, 120.
    main_ = CreateWindowExW(0, L"LumoraBrowserTestMain", L"main", WS_POPUP | WS_VISIBLE, 100, 80,
                            980, 650, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(main_, nullptr);
    App().main_window = main_;
    App().instance = GetModuleHandleW(nullptr);
  }
  void TearDown() override {
    // The browsers close first, then messages run for 50 ms so deferred deletions finish. All of
    // this happens before the main window, the OLE state and COM go away.
    CloseServerBrowser();
    CloseSmallBrowser();
    Pump([] { return false; }, 50);  // deferred deletions
    DestroyWindow(main_);
    App().main_window = nullptr;
    ReleaseBrowserOle();
    CoUninitialize();
  }

  void CreateWithHook() {
    // Every address reaching the hook is recorded before selection handling sees it, so Seen also
    // works for addresses that handling ignores.
    CreateServerBrowser(main_, GetModuleHandleW(nullptr), [this](const std::wstring& address) {
      seen_.push_back(address);
      HandleServerSelection(address, host_);
    });
    ASSERT_NE(ServerBrowserWindow(), nullptr);
  }

  // Runs the message loop until `done` or `ms` milliseconds have passed.
  static bool Pump(const std::function<bool()>& done, DWORD ms = 15000) {
    // GetTickCount differences are unsigned, so the timeout holds across the counter's wraparound.
    // With done always false, Pump just runs messages for ms and returns false.
    const DWORD start = GetTickCount();
    while (!done()) {
      if (GetTickCount() - start > ms) return false;
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      Sleep(5);
    }
    return true;
  }

  bool Seen(const std::wstring& address) const {
    for (const auto& s : seen_) {
      if (s == address) return true;
    }
    return false;
  }

  // Builds a message for PreTranslate with only the window, message id and wParam filled in; every
  // other field is zero.
  static MSG Message(HWND window, UINT id, WPARAM wparam) {
    MSG message{};
    message.hwnd = window;
    message.message = id;
    message.wParam = wparam;
    return message;
  }

  static RECT WindowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
  }

  test::LogCapture log_;
  test::TempDir dir_;
  HWND main_ = nullptr;
  TestSelectionHost host_;
  std::vector<std::wstring> seen_;
};

TEST_F(BrowserWindows, SelectionAddressFiresTheHookThroughTheControlAndHidesTheBrowser) {
  CreateWithHook();
  const HWND browser = ServerBrowserWindow();
  EXPECT_TRUE(IsWindowVisible(browser));
  NavigateServerBrowser(kSelection);
  // The hook runs from BeforeNavigate2 even though nothing answers on port 1.
  ASSERT_TRUE(Pump([this] { return !host_.next.empty(); })) << "the hook never fired";
  EXPECT_TRUE(Seen(kSelection));
  EXPECT_EQ(host_.params.ip, L"1.2.3.4");
  EXPECT_EQ(host_.params.port, L"99");
  EXPECT_EQ(host_.params.servername, L"\u4E00\u533A");
  EXPECT_EQ(host_.params.key, L"u1");
  EXPECT_EQ(host_.params.version, L"1.0.7");
  // These are the statistics points the hook sent, in order.
  EXPECT_EQ(host_.points, (std::vector<int>{400, 500}));
  EXPECT_EQ(host_.next, L"version-check");
  // The hook hid the browser after taking the selection.
  EXPECT_FALSE(IsWindowVisible(browser));
  // The hook sent the browser on to the server-list page, which it does not
  // intercept.
  ASSERT_TRUE(Pump([this] { return Seen(kViewUrl); })) << "viewurl never navigated";
  // The count is still two after the viewurl load.
  EXPECT_EQ(host_.points.size(), 2u);
}

TEST_F(BrowserWindows, PlainAddressIsNotIntercepted) {
  CreateWithHook();
  const std::wstring plain = L"http://127.0.0.1:1/login.html?ip=9.9.9.9";
  NavigateServerBrowser(plain);
  ASSERT_TRUE(Pump([&] { return Seen(plain); })) << "BeforeNavigate2 never came";
  // Another 200 ms lets any late hook work show up before the checks that nothing changed.
  Pump([] { return false; }, 200);
  EXPECT_EQ(host_.params.ip, L"");
  EXPECT_TRUE(host_.points.empty());
  EXPECT_EQ(host_.next, L"");
  EXPECT_TRUE(IsWindowVisible(ServerBrowserWindow()));
}

TEST_F(BrowserWindows, ServerBrowserStaysEmptyUntilReadyThenFollowsTheMainWindow) {
  CreateWithHook();
  const HWND browser = ServerBrowserWindow();
  // The main window at 100, 80 plus the offsets 30, 40 gives 130, 120, at zero size until the
  // first page is ready.
  const RECT start = WindowRect(browser);
  EXPECT_EQ(start.left, 130);
  EXPECT_EQ(start.top, 120);
  EXPECT_EQ(start.right - start.left, 0);
  EXPECT_EQ(start.bottom - start.top, 0);
  PlaceServerBrowser();  // before the first page: nothing
  EXPECT_EQ(WindowRect(browser).right - WindowRect(browser).left, 0);

  // The ready timer gives the browser the configured 500 by 300, and its child host window gets
  // the same left edge and size.
  OnServerBrowserReadyTimer();
  RECT placed = WindowRect(browser);
  EXPECT_EQ(placed.left, 130);
  EXPECT_EQ(placed.top, 120);
  EXPECT_EQ(placed.right - placed.left, 500);
  EXPECT_EQ(placed.bottom - placed.top, 300);
  const HWND host = GetWindow(browser, GW_CHILD);
  ASSERT_NE(host, nullptr);
  RECT host_rect = WindowRect(host);
  EXPECT_EQ(host_rect.left, 130);
  EXPECT_EQ(host_rect.right - host_rect.left, 500);
  EXPECT_EQ(host_rect.bottom - host_rect.top, 300);

  // Moving the main window to 10, 20 and placing again gives 10 + 30 = 40 and 20 + 40 = 60.
  MoveWindow(main_, 10, 20, 980, 650, TRUE);
  PlaceServerBrowser();
  placed = WindowRect(browser);
  EXPECT_EQ(placed.left, 40);
  EXPECT_EQ(placed.top, 60);
}

TEST_F(BrowserWindows, SecondCreationAndMissingBrowserAreLogged) {
  CreateWithHook();
  const HWND first = ServerBrowserWindow();
  // A second creation is ignored: the window stays the first one and the refusal is logged once.
  CreateServerBrowser(main_, GetModuleHandleW(nullptr), nullptr);
  EXPECT_EQ(ServerBrowserWindow(), first);
  EXPECT_EQ(log_.Count(L"不允许重复初始化CServerBrowser"), 1);

  CloseServerBrowser();
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(ServerBrowserWindow(), nullptr);
  NavigateServerBrowser(L"http://x/");
  // With no browser, Navigate only logs, including the address.
  EXPECT_EQ(log_.Count(L"没有ServerBrowser指针,无法Navigate,地址是:http://x/"), 1);
  ShowServerBrowser();  // nothing to show, nothing to break
  HideServerBrowser();
  // Closed, it may be made again (the web page's "show:" does so).
  CreateWithHook();
  // Recreating after a close is not counted as a repeat.
  EXPECT_EQ(log_.Count(L"不允许重复初始化CServerBrowser"), 1);
}

TEST_F(BrowserWindows, AltF4ClosesNeitherWindow) {
  CreateWithHook();
  ShowUrlWindow(400, 300, L"small", L"http://127.0.0.1:1/a");
  for (HWND window : {ServerBrowserWindow(), SmallBrowserWindow()}) {
    ASSERT_NE(window, nullptr);
    // A return of 1 shows the window handled Alt+F4 itself (the lparam has the Alt context bit).
    // The posted copy, which goes through the message loop, leaves it open as well.
    EXPECT_EQ(SendMessageW(window, WM_SYSKEYDOWN, VK_F4, 0x20000001), 1);
    PostMessageW(window, WM_SYSKEYDOWN, VK_F4, 0x20000001);
    Pump([] { return false; }, 100);
    EXPECT_TRUE(IsWindow(window));
  }
  // With the focus in the page, the key reaches the control's window, not
  // ours: the main loop takes it first.
  const HWND small_browser = SmallBrowserWindow();
  SetForegroundWindow(small_browser);
  SetFocus(GetWindow(small_browser, GW_CHILD));
  Pump([] { return false; }, 100);
  const HWND focus = GetFocus();
  ASSERT_TRUE(focus == small_browser || IsChild(small_browser, focus)) << "focus did not move in";
  // PreTranslate takes Alt+F4 aimed at a window inside the small browser.
  EXPECT_TRUE(PreTranslate(Message(focus, WM_SYSKEYDOWN, VK_F4)));
  EXPECT_FALSE(PreTranslate(Message(focus, WM_RBUTTONDOWN, MK_RBUTTON)));  // only the login page
  // The windows' procedure keeps WM_DESTROY to itself and paints nothing.
  EXPECT_EQ(BrowserWindowProc(ServerBrowserWindow(), WM_DESTROY, 0, 0), 0);
  EXPECT_TRUE(IsWindow(ServerBrowserWindow()));
}

TEST_F(BrowserWindows, SmallBrowserIsMadeOnceReusedTitledAndCentred) {
  // Centring uses the work area, not the whole screen.
  const SIZE work = WorkAreaSize();
  const struct {
    int width, height;
    const wchar_t* title;
  } requests[] = {{400, 300, L"活动"}, {640, 200, L"second"}};
  HWND first = nullptr;
  for (const auto& r : requests) {
    ShowUrlWindow(r.width, r.height, r.title, L"http://127.0.0.1:1/page");
    const HWND window = SmallBrowserWindow();
    ASSERT_NE(window, nullptr);
    // The first window is kept, and each later request must reuse it, retitled and resized.
    if (!first) first = window;
    EXPECT_EQ(window, first) << "a second small browser was made";
    EXPECT_TRUE(IsWindowVisible(window));
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_EQ(std::wstring(title), r.title);
    const RECT rect = WindowRect(window);
    EXPECT_EQ(rect.right - rect.left, r.width);
    EXPECT_EQ(rect.bottom - rect.top, r.height);
    // Centred means (work.cx - width) / 2 and (work.cy - height) / 2, with integer division.
    EXPECT_EQ(rect.left, (work.cx - r.width) / 2);
    EXPECT_EQ(rect.top, (work.cy - r.height) / 2);
    // The control fills the client area below the caption.
    RECT client{};
    GetClientRect(window, &client);
    const RECT host = WindowRect(GetWindow(window, GW_CHILD));
    EXPECT_EQ(host.right - host.left, client.right);
    EXPECT_EQ(host.bottom - host.top, client.bottom);
  }
  wchar_t class_name[64] = {};
  GetClassNameW(first, class_name, 64);
  EXPECT_EQ(std::wstring(class_name), L"CSmallBrowser_Window");
  GetClassNameW(GetWindow(first, GW_CHILD), class_name, 64);
  // The small browser's child has the control's host window class.
  EXPECT_EQ(std::wstring(class_name), L"AtlAxWin100");

  // The player closes it with its caption button: the next request makes a
  // new one instead of showing a window that is gone.
  SendMessageW(first, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(first));
  ShowUrlWindow(300, 200, L"again", L"http://127.0.0.1:1/page");
  ASSERT_NE(SmallBrowserWindow(), nullptr);
  EXPECT_TRUE(IsWindowVisible(SmallBrowserWindow()));
}

TEST_F(BrowserWindows, PreTranslateTakesRightButtonsOnlyWithTheFocusInside) {
  CreateWithHook();
  OnServerBrowserReadyTimer();
  const HWND browser = ServerBrowserWindow();
  const HWND host = GetWindow(browser, GW_CHILD);
  ASSERT_NE(host, nullptr);
  SetForegroundWindow(browser);
  SetFocus(host);
  Pump([] { return false; }, 100);
  const HWND focus = GetFocus();
  // The focus may land on the browser window or on any child, such as the control's inner windows.
  ASSERT_TRUE(focus == browser || IsChild(browser, focus)) << "focus did not move in";
  const struct {
    UINT message;
    WPARAM wparam;
    bool consumed;
  } cases[] = {
      {WM_RBUTTONDOWN, MK_RBUTTON, true},
      {WM_RBUTTONUP, 0, true},
      {WM_RBUTTONDBLCLK, MK_RBUTTON, true},
      {WM_SYSKEYDOWN, VK_F4, true},
      {WM_TIMER, 1, false},
  };
  // With the focus inside, the right-button messages and Alt+F4 are taken, while WM_TIMER passes
  // through.
  for (const auto& c : cases) {
    EXPECT_EQ(PreTranslate(Message(focus, c.message, c.wparam)), c.consumed) << c.message;
  }
  // The focus elsewhere: nothing is taken.
  SetForegroundWindow(main_);
  SetFocus(main_);
  Pump([] { return false; }, 100);
  ASSERT_EQ(GetFocus(), main_);
  // With the focus on the main window, none of the same messages is taken.
  for (const auto& c : cases) {
    EXPECT_FALSE(PreTranslate(Message(main_, c.message, c.wparam))) << c.message;
  }
}

}  // namespace
}  // namespace lumora
