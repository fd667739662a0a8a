// launch.exe: the program entry.
#include <windows.h>

#include "config_store.h"
#include "launcher_app_win.h"
#include "main_window_win.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR command_line, int) {
  using namespace lumora;
  InitConfig(LauncherDirectory());
  App().params.commandLine = command_line ? command_line : L"";
  if (!CreateMainWindow(instance)) return 0;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
