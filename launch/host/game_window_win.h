// The client window inside the launcher: the frame window, binding and
// placement, showing and hiding, size reports. Main thread only.
#pragma once

#include <windows.h>

namespace lumora {

void CreateFrameWindow();
void ShowGame(bool show);
void BindGameWindow();
void BrightClient(bool force);
void TellGameSizeChange();
void RefreshClient(bool force);
void BeginGameLoading();
void EndGameLoading();

// Main-window client coordinates of the game area.
RECT GameArea();
// The primary screen without the taskbar.
SIZE MaxGameSize();

// WM_USER+6 from the client.
void OnResizeRequest(int width, int height);
// WM_SIZE of the main window.
void OnMainWindowSize(WPARAM type);

}  // namespace lumora
