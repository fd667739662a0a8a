// launch.exe: the program entry.
#include <windows.h>

#include "browser_windows_win.h"
#include "config_store.h"
#include "crash_handler_win.h"
#include "launcher_app_win.h"
#include "main_window_win.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR command_line, int) {
  using namespace lumora;
  App().params.commandLine = command_line ? command_line : L"";
  // After a crash the new launcher starts before the old one has ended:
  // the port, the data directory and config.ini are its once it has.
  WaitForCrashedLauncher(App().params.commandLine);
  InitConfig(LauncherDirectory());
  if (!CreateMainWindow(instance)) return 0;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // The login page sees its keys first (tab, accelerators) and loses
    // Alt+F4 and its context menu.
    if (PreTranslate(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
