// The debug window: the launcher's stage, the download power, whether the
// engine downloads in idle time, and one of the engine's lists (download,
// unzip, wait), refreshed every 500 ms by a worker that copies the engine's
// state and hands it to the window on the main thread.
//
// Main thread: ShowDebugWindow (interface_windows_win.h), CloseDebugWindow.
#pragma once

#include <windows.h>

#include "interface_windows_win.h"

namespace lumora {

enum DebugControl : int {
  kDebugRadioDownload = 1,
  kDebugRadioUnzip = 2,
  kDebugRadioWait = 3,
  kDebugIdleText = 4,
  kDebugList = 5,
  kDebugValue1 = 6,
  kDebugValue2 = 7,
  kDebugValue3 = 8,
  kDebugRefreshButton = 9,
  kDebugValue4 = 10,
};

// Closes the window and ends its refresh worker (shutdown; tests).
void CloseDebugWindow();
// The open window, or null.
HWND DebugWindowHandle();

}  // namespace lumora
