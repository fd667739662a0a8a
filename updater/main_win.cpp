// updater.exe: installs the launcher package it carries and starts the
// launcher. It never shows its window.
#include <windows.h>

#include "updater_window_win.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR command_line, int) {
  using namespace lumora::updater;
  HWND window = CreateUpdaterWindow(instance, command_line);
  if (!window) {
    MessageBoxW(nullptr, L"create failed", L"Build_Updater", MB_OK);
    MessageBoxW(nullptr, L"init failed", L"Build_Updater", MB_OK);
    return 0;
  }
  HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(kAcceleratorResource));
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (!TranslateAcceleratorW(window, accelerators, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return static_cast<int>(message.wParam);
}
