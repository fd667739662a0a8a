// The two browser windows of the launcher: the server browser (a borderless
// pop-up over the main window with the login and server-list pages) and the
// small browser (a captioned pop-up the game client opens). Each exists at
// most once. Main thread only.
#pragma once

#include <windows.h>

#include <string>

#include "browser_access_win.h"
#include "browser_win.h"

namespace lumora {

constexpr wchar_t kServerBrowserTitle[] = L"CServerBrowser";
constexpr wchar_t kSmallBrowserTitle[] = L"CSmallBrowser";

// Creates the server browser owned by `parent`, at the parent's top-left
// corner plus the configured offset, 0 x 0, shown. `beforeNavigate` sees
// every address the page moves to (the server-selection hook); the first
// document complete starts main-window timer 17. A second call while the
// window exists logs "不允许重复初始化CServerBrowser" and does nothing.
void CreateServerBrowser(HWND parent, HINSTANCE instance, BrowserHandler beforeNavigate);

// Main-window timer 17: stops itself, enables placement and places.
void OnServerBrowserReadyTimer();

// The outer windows (null when absent), for tests and the boss key.
HWND ServerBrowserWindow();
HWND SmallBrowserWindow();

// Called by the main message loop before translation: true when the
// message is consumed. With the keyboard focus inside the server browser:
// Alt+F4 and the right button (down, up, double click) on its windows are
// consumed, other keyboard and mouse messages go to the focus's top child
// as WM_FORWARDMSG (non-zero: consumed). With the focus inside the small
// browser only Alt+F4 is consumed.
bool PreTranslate(const MSG& message);

// Lets go of OLE at shutdown, once both browsers are closed.
void ReleaseBrowserOle();

}  // namespace lumora
