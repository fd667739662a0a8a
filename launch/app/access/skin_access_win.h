// What the host's Win32 files reach of the skinned interface: the loading
// screen's client-start progress and the client's loading reports, and the
// game area inside the current frame. The interface room implements these.
// Main thread only.
#pragma once

#include <windows.h>

#include <string>

namespace lumora {

// The client launch begins: client-start value 0, timer 6 at 200 ms.
void BeginClientStart();
// Ends the progress of a failed or finished start (the flag keeps the game
// view up).
void ResetLoadingScreen(bool keepGameView);
// "load_scene_up:": the step value and its status text.
void ShowLoadingStep(double value, const std::wstring& text);
// "load_scene_down:": the client's own loading progress (0..1).
void ShowGameLoadingValue(double value);
// The game window's rectangle in the main window's client area `client`.
RECT SkinGameArea(const RECT& client);
// The main window's size to the data directory's config.ini (skipped in
// web mode; a side of 300 or less is corrected to the work area).
void SaveWindowSize(int width, int height);

}  // namespace lumora
