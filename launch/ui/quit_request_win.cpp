#include "quit_request_win.h"

#include <windows.h>

#include "browser_access_win.h"
#include "client_channel.h"
#include "config_store.h"
#include "launcher_app_win.h"
#include "loading_screen.h"
#include "log.h"
#include "translate.h"

namespace lumora {
namespace {

HWND FindQuitDialog() { return FindWindowW(L"#32770", QuitDialogCaption().c_str()); }

}  // namespace

std::wstring QuitDialogCaption() { return Config().GetConfigValue(L"shortcutname") + L"关闭确认"; }

void RequestQuit() {
  const LoadingScreen& loading = TheLoadingScreen();
  const bool starting =
      loading.Phase() == kPhaseClientStarting || loading.Phase() == kPhaseGameLoading;
  if (loading.GameView() && starting) {
    // The box runs its own message loop: a second press meanwhile finds it
    // and does nothing.
    if (FindQuitDialog()) return;
    const std::wstring caption = QuitDialogCaption();
    const int answer = MessageBoxW(App().main_window, Translate(L"确认退出微端?").c_str(),
                                   caption.c_str(), MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND);
    if (answer == IDYES) {
      CloseServerBrowser();
      SendMessageW(App().main_window, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    return;
  }
  TheClientChannel().SendToClient(App().game_playing ? L"e,0" : L"quit,0");
}

void DestroyQuitDialog() {
  // A Yes/No box ignores WM_CLOSE; No ends it the way the player would.
  if (HWND dialog = FindQuitDialog()) {
    LogDebug(L"关闭退出确认框");
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
  }
}

}  // namespace lumora
