// The launcher's main window: a borderless 980 x 650 layered window whose
// procedure routes messages to named handlers. Main thread only.
#pragma once

#include <windows.h>

namespace lumora {

constexpr int kMainWidth = 980;
constexpr int kMainHeight = 650;

// Registers the class and creates the window; null on failure.
HWND CreateMainWindow(HINSTANCE instance);

// Repaints the placeholder surface now.
void PresentMainSurface();

// The start-up sequence (timer 2).
void RunStartupSequence();

// Shutdown sequence (WM_DESTROY).
void RunShutdownSequence();

}  // namespace lumora
