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
// Selects a skin frame ("normal", "stretch", "gaming" and the "_web" ones).
void SelectFrame(const std::wstring& name);

}  // namespace lumora
