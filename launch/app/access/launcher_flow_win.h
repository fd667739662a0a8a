// The application's flow operations: login start, return to the start
// screen, client-requested update restart, self-restart. Main thread.
#pragma once

#include <string>

namespace lumora {

void StartLogin();
void ReturnUI(bool restart);
void ClientRestartUpdateUI();
void RestartSelf();
// Sends a text to the hosting plug-in window (web mode).
void NotifyPlugin(const std::wstring& text);
// The server browser owned by the main window, with the server-selection
// hook (a second call while it exists is logged and ignored).
void CreateLoginBrowser();
// The login page (BuildLoginUrl) or the server-list page (config "viewurl")
// in the server browser, which is created if needed, shown and placed.
void ShowLoginPage();
void ShowServerListPage();
// The end of start-up: the login when the parameters carry a user id and a
// server version, otherwise the login page (outside web mode).
void StartLoginOrShowLoginPage();
// After a server was chosen in the page and "ignoreversion" is not "true":
// the launcher's version check, then the login.
void LauncherCheckAfterServerChoice();
// Selects a skin frame ("normal", "stretch", "gaming" and the "_web" ones).
void SelectFrame(const std::wstring& name);

}  // namespace lumora
