// The main window's size on Windows: the work area, maximise and restore,
// and the sizes written to the data directory's config.ini ("ScreenSize"
// and "TextScreenSize", key "size"). Main thread.
#pragma once

#include <windows.h>

namespace lumora {

// The primary screen less the taskbar (its height when it lies at the top
// or bottom, its width otherwise).
SIZE WorkAreaSize();
// Moves the main window to `width` x `height`, centred in the work area.
void MoveMainWindowCentred(int width, int height);

// Skipped in web mode. Writes "WxH"; a side of 300 or less is logged, and
// the window goes to the work area and the text size to the screen size.
void SaveWindowSize(int width, int height);
// Writes "WxH" in every mode.
void SaveTextScreenSize(int width, int height);

// SC_MAXIMIZE / SC_RESTORE, then both sizes saved with the new outer size.
void MaximiseMainWindow();
void RestoreMainWindow();

}  // namespace lumora
