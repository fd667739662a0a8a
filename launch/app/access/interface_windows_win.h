// What the host's Win32 files reach of the interface's own small windows:
// the debug window and the boss key. The interface room implements these.
// Main thread only.
#pragma once

namespace lumora {

// Opens the debug window, or brings an open one up.
void ShowDebugWindow();
// Unregisters the boss key and registers it again from hotkey.ini.
void RegisterBossKeyAgain();
// Redraws the boss key's settings window when it is open and visible.
void RefreshBossKeySettings();

}  // namespace lumora
