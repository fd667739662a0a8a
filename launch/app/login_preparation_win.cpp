/*
 * Turns the command line into launch parameters at start-up. The text passes through the prepare
 * library and is parsed with comma separators under the statistics hooks. Then the platform client
 * starts and the updater, if any, is told to quit.
 */
#include "login_preparation_win.h"

#include <windows.h>

#include <cwchar>

#include "config_store.h"
#include "launcher_app_win.h"
#include "log.h"
#include "platform_client_win.h"
#include "prepare_library.h"
#include "statistics_access_win.h"

namespace lumora {
namespace {}  // namespace

void StatisticsParamsHooks::ReportNewAccount(const LaunchParams&) { StartHardwareReport(); }

void SendCopyData(void* window, const wchar_t* text) {
  COPYDATASTRUCT data{};
  data.dwData = 0;
  // The byte count includes the terminator: L"ab" is three wide characters, six bytes.
  data.cbData = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t));
  data.lpData = const_cast<wchar_t*>(text);
  // The main window is named as the sender. The wait ends if the receiver hangs or after five
  // seconds.
  SendMessageTimeoutW(static_cast<HWND>(window), WM_COPYDATA,
                      reinterpret_cast<WPARAM>(App().main_window), reinterpret_cast<LPARAM>(&data),
                      SMTO_ABORTIFHUNG, 5000, nullptr);
}

void PrepareLogin() {
  LauncherApp& app = App();
  // Without a command line nothing is parsed and the platform client never starts; in web mode
  // only point 501 is reported.
  if (app.params.commandLine.empty()) {
    if (app.params.webMode == 1) SendSingleStatisticsPoint(501);
    return;
  }
  // The prepare library may change whether a command line is needed, so the flag goes in and is
  // read back.
  bool need_command_line = app.params.NeedCommandLine;
  const std::wstring text = ApplyPrepareLibrary(LauncherDirectory(), app.settings.ui_version,
                                                app.params.commandLine, &need_command_line);
  app.params.NeedCommandLine = need_command_line;
  StatisticsParamsHooks hooks;
  ParseStartupParams(app.params, text, L",", hooks);
  SendStatisticsPoint(400);
  SendStatisticsPoint(500);
  Config().SetForceLoginUrlSource([] { return App().params.forceLoginUrl; });
  StartPlatformClient();
  if (app.params.updaterHWND != 0) {
    // The updater that started us waits for this before it ends.
    SendCopyData(reinterpret_cast<void*>(static_cast<intptr_t>(app.params.updaterHWND)),
                 L"launch_tell_quit");
  }
}

}  // namespace lumora
