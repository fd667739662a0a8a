/*
 * Carries out the platform host's messages on the main window. Each message becomes a reaction: a
 * rejected one is only logged, and the rest show, hide or raise the window or hand over to the
 * updater. Showing or hiding also moves the login page, but only on the initialisation screen. The
 * handler is created once and never deleted, so the pointer the helper holds stays valid.
 */
#include "platform_client_win.h"

#include <windows.h>

#include "browser_access_win.h"
#include "launch_stage.h"
#include "launcher_app_win.h"
#include "log.h"
#include "platform_helper.h"
#include "platform_helper_win.h"
#include "self_update_win.h"

namespace lumora {
namespace {

class LauncherPlatformProgram : public PlatformProgram {
 public:
  void OnMessage(const uint8_t* data, uint32_t length) override {
    const PlatformReaction reaction = LauncherPlatformReaction(data, length);
    if (reaction.rejected) {
      LogError(reaction.trace);
      return;
    }
    if (!reaction.trace.empty()) LogDebug(reaction.trace);
    const LauncherApp& app = App();
    // The login page belongs to the initialisation screen only.
    const bool initialising = app.stage == kStageInit && ServerBrowserExists();
    switch (reaction.action) {
      case PlatformAction::kShow:
        ShowWindow(app.main_window, SW_SHOW);
        if (initialising) {
          ShowServerBrowser();
          PlaceServerBrowser();
        }
        break;
      case PlatformAction::kHide:
        ShowWindow(app.main_window, SW_HIDE);
        if (initialising) HideServerBrowser();
        break;
      case PlatformAction::kBringToTop:
        BringWindowToTop(app.main_window);
        break;
      case PlatformAction::kRestartWith:
        // The updater, connected with this parameter, asks us to close.
        StartUpdater(false, L"PROCPARA=" + reaction.parameter);
        break;
      case PlatformAction::kRestartRefused:
        StartUpdater(true, L"");
        break;
      case PlatformAction::kNone:
        break;
    }
  }
};

LauncherPlatformProgram& Program() {
  static auto* program = new LauncherPlatformProgram;
  return *program;
}

}  // namespace

// The helper needs PROCPARA as parsed from the command line, so this must run after
// ParseStartupParams.
void StartPlatformClient() { X5Helper::Instance().Start(App().params.PROCPARA, &Program()); }

void StopPlatformClient() { X5Helper::Instance().Detach(); }

}  // namespace lumora
