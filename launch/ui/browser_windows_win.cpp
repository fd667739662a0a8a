#include "browser_windows_win.h"

#include <ole2.h>

#include <memory>

#include "ax_host_win.h"
#include "browser_rules.h"
#include "config_store.h"
#include "launcher_app_win.h"
#include "log.h"
#include "window_size_win.h"

namespace lumora {
namespace {

// One browser window slot: the browser (none until created), its title and
// its window class name (the title followed by "_Window").
struct BrowserSlot {
  explicit BrowserSlot(const wchar_t* title_) : title(title_), className(title + L"_Window") {}

  // A browser whose window is gone (the player closed the small browser,
  // or its owner was destroyed) counts as absent and is let go here.
  bool Exists() {
    if (browser && !IsWindow(browser->window)) Discard();
    return browser != nullptr;
  }
  void Discard() {
    if (!browser) return;
    // Deleting the browser inside one of its own events would pull the
    // object out from under the control's call: hide it now, finish later.
    if (browser->site.InEvent()) {
      ShowWindow(browser->window, SW_HIDE);
      CBrowser* raw = browser.release();
      PostToMain([raw] { delete raw; });
      return;
    }
    browser.reset();
  }

  std::unique_ptr<CBrowser> browser;
  std::wstring title;
  std::wstring className;
};

BrowserSlot& ServerSlot() {
  static BrowserSlot slot(kServerBrowserTitle);
  return slot;
}

BrowserSlot& SmallSlot() {
  static BrowserSlot slot(kSmallBrowserTitle);
  return slot;
}

// PlaceServerBrowser waits for the first page (timer 17).
bool placement_enabled = false;
ServerBrowserGeometry geometry;

bool ole_initialised = false;

// The control needs OLE (not only COM) for its in-place window, focus and
// clipboard; start-up initialised COM for the main thread already.
void EnsureOle() {
  if (ole_initialised) return;
  ole_initialised = SUCCEEDED(OleInitialize(nullptr));
}

void MoveBrowser(CBrowser& browser, const AreaRect& rect) {
  MoveWindow(browser.window, rect.left, rect.top, rect.Width(), rect.Height(), TRUE);
  RECT area;
  GetClientRect(browser.window, &area);
  if (HWND host = browser.site.HostWindow()) MoveWindow(host, 0, 0, area.right, area.bottom, TRUE);
}

HWND WindowOf(BrowserSlot& slot) { return slot.Exists() ? slot.browser->window : nullptr; }

// Inside `browser` (the window or a descendant)?
bool Inside(HWND browser, HWND window) {
  return window && (window == browser || IsChild(browser, window));
}

// The direct child of `browser` that holds `window`.
HWND TopChild(HWND browser, HWND window) {
  HWND child = window;
  while (child && GetParent(child) != browser) child = GetParent(child);
  return child;
}

bool IsRightButton(UINT message) {
  return message == WM_RBUTTONDOWN || message == WM_RBUTTONUP || message == WM_RBUTTONDBLCLK;
}

bool IsInput(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

bool IsAltF4(const MSG& message) {
  return message.message == WM_SYSKEYDOWN && message.wParam == VK_F4;
}

}  // namespace

void CreateServerBrowser(HWND parent, HINSTANCE instance, BrowserHandler beforeNavigate) {
  BrowserSlot& slot = ServerSlot();
  if (slot.Exists()) {
    LogError(L"不允许重复初始化CServerBrowser");
    return;
  }
  EnsureOle();
  geometry = ReadServerBrowserGeometry(Config());
  placement_enabled = false;
  slot.browser = CreateBrowserWindow(slot.title, slot.className, WS_POPUP, parent, instance);
  if (!slot.browser) return;
  slot.browser->beforeNavigate = std::move(beforeNavigate);
  slot.browser->documentComplete = [](const std::wstring&) {
    SetTimer(App().main_window, kTimerBrowserReady, 30, nullptr);
  };
  RECT owner{};
  if (parent) GetWindowRect(parent, &owner);
  MoveBrowser(*slot.browser, ServerBrowserStartRect(owner.left, owner.top, geometry));
  ShowWindow(slot.browser->window, SW_SHOW);
}

void OnServerBrowserReadyTimer() {
  KillTimer(App().main_window, kTimerBrowserReady);
  placement_enabled = true;
  PlaceServerBrowser();
}

bool ServerBrowserExists() { return ServerSlot().Exists(); }

void NavigateServerBrowser(const std::wstring& address) {
  BrowserSlot& slot = ServerSlot();
  if (!slot.Exists()) {
    LogError(L"没有ServerBrowser指针,无法Navigate,地址是:" + address);
    return;
  }
  slot.browser->site.Navigate(address);
}

void ShowServerBrowser() {
  if (HWND window = WindowOf(ServerSlot())) ShowWindow(window, SW_SHOW);
}

void HideServerBrowser() {
  if (HWND window = WindowOf(ServerSlot())) ShowWindow(window, SW_HIDE);
}

void PlaceServerBrowser() {
  BrowserSlot& slot = ServerSlot();
  if (!placement_enabled || !slot.Exists()) return;
  RECT owner{};
  if (App().main_window) GetWindowRect(App().main_window, &owner);
  MoveBrowser(*slot.browser, ServerBrowserPlacedRect(owner.left, owner.top, geometry));
}

void CloseServerBrowser() {
  KillTimer(App().main_window, kTimerBrowserReady);
  placement_enabled = false;
  ServerSlot().Discard();
}

HWND ServerBrowserWindow() { return WindowOf(ServerSlot()); }
HWND SmallBrowserWindow() { return WindowOf(SmallSlot()); }

void ShowUrlWindow(int width, int height, const std::wstring& title, const std::wstring& address) {
  BrowserSlot& slot = SmallSlot();
  if (!slot.Exists()) {
    EnsureOle();
    slot.browser = CreateBrowserWindow(slot.title, slot.className,
                                       WS_POPUP | WS_CAPTION | WS_SYSMENU, App().main_window,
                                       App().instance ? App().instance : GetModuleHandleW(nullptr));
  }
  if (!slot.browser) {
    LogError(L"没有SmallBrowser指针,无法Navigate,地址是:" + address);
    return;
  }
  CBrowser& browser = *slot.browser;
  ShowWindow(browser.window, SW_SHOW);
  browser.site.Navigate(address);
  SetWindowTextW(browser.window, title.c_str());
  const SIZE work = WorkAreaSize();
  MoveBrowser(browser, SmallBrowserRect(work.cx, work.cy, width, height));
}

void HideSmallBrowser() {
  if (HWND window = WindowOf(SmallSlot())) ShowWindow(window, SW_HIDE);
}

void CloseSmallBrowser() { SmallSlot().Discard(); }

bool PreTranslate(const MSG& message) {
  const HWND focus = GetFocus();
  if (HWND server = WindowOf(ServerSlot()); server && Inside(server, focus)) {
    if (IsAltF4(message)) return true;
    // No context menu in the login pages.
    if (IsRightButton(message.message) && Inside(server, message.hwnd)) return true;
    // Only input means anything to the control's accelerators.
    if (!IsInput(message.message)) return false;
    const HWND child = TopChild(server, focus);
    if (!child) return false;
    return SendMessageW(child, kMsgForwardMsg, 0,
                        reinterpret_cast<LPARAM>(const_cast<MSG*>(&message))) != 0;
  }
  // A page in the small browser must not close it with Alt+F4 either: the
  // key reaches the control's own window, whose default handling would
  // close the top-level window.
  if (HWND small_browser = WindowOf(SmallSlot()); small_browser && Inside(small_browser, focus))
    return IsAltF4(message);
  return false;
}

void ReleaseBrowserOle() {
  if (!ole_initialised) return;
  ole_initialised = false;
  OleUninitialize();
}

}  // namespace lumora
