// The launcher's main window: a borderless 980 x 650 layered window whose
// procedure routes messages to named handlers. Main thread only.
#pragma once

#include <windows.h>

#include "launcher_app_win.h"

namespace lumora {

// Registers the class and creates the window; null on failure.
HWND CreateMainWindow(HINSTANCE instance);

// The start-up sequence (timer 2).
void RunStartupSequence();

// Shutdown sequence (WM_DESTROY).
void RunShutdownSequence();

}  // namespace lumora
