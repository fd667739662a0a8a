// What the host's Win32 files and the boss key reach of the two browser
// windows (the server browser with the login and server-list pages, and the
// small browser the game client opens). The interface room implements
// these (launch/ui/browser_windows_win.cpp). Main thread only.
#pragma once

#include <string>

namespace lumora {

// The server browser: each does nothing while it does not exist, except
// Navigate, which logs "没有ServerBrowser指针,无法Navigate,地址是:" + address.
bool ServerBrowserExists();
void NavigateServerBrowser(const std::wstring& address);
void ShowServerBrowser();
void HideServerBrowser();
// Over the main window at the configured offset and size; nothing until the
// first page has loaded (timer 17).
void PlaceServerBrowser();
// Destroys the control and both windows.
void CloseServerBrowser();

// "openUrlWindow:": the small browser, made on first use and reused, shown,
// navigated, titled and centred in the work area at `width` x `height`.
void ShowUrlWindow(int width, int height, const std::wstring& title, const std::wstring& address);
void HideSmallBrowser();
void CloseSmallBrowser();

}  // namespace lumora
