/*
 * Binds the portable loading screen to the launcher's state on Windows. SetUpSkin loads the skin
 * folder named by the uiversion setting, picks the starting frame, sets the tip duration and
 * registers UpdateLoading as the before-paint hook. Each paint copies the launcher's stage,
 * download progress, versions and current tip into a LoadingInputs and hands it to the shared
 * LoadingScreen. It writes the status line only when it has changed. Two timers drive the screen:
 * one advances the client-start value, and the other steps the animation and the tips clock.
 */
#include "loading_screen_win.h"

#include <windows.h>

#include <ctime>
#include <random>

#include "config_store.h"
#include "file_io.h"
#include "frame_modes_win.h"
#include "launcher_app_win.h"
#include "loading_screen.h"
#include "loading_tips.h"
#include "log.h"
#include "parse_integer.h"
#include "skin_access_win.h"
#include "skin_loader.h"
#include "skin_window_win.h"
#include "update_service.h"
#include "window_rules.h"

namespace lumora {
namespace {

// Used when helpInfoDuration is absent, not positive, or not below 0x7FFFFFFF.
constexpr int kDefaultTipDurationMs = 5000;

// Seeded once from the wall clock on first use, so the tip order and the animation differ between
// runs. The tips and the stage animation draw from this one generator.
std::minstd_rand& Random() {
  static std::minstd_rand random(static_cast<unsigned>(std::time(nullptr)));
  return random;
}

LoadingTips& Tips() {
  static LoadingTips tips;
  return tips;
}

// Starts empty, so the first non-empty status is always written.
std::wstring last_status;  // the status text shown last; main thread

// The download and unzip fields keep LoadingInputs' defaults while no update service exists.
LoadingInputs GatherInputs() {
  LauncherApp& app = App();
  LoadingInputs in;
  in.webMode = app.params.webMode == 1;
  in.launchStage = app.stage;
  in.isNewAccount = app.params.isNewAccount;
  if (app.update) {
    const DownloadProgress progress = app.update->Progress();
    in.downloadActive = progress.active;
    in.downloadTasks = progress.tasks;
    in.downloadTotal = progress.total;
    in.downloadDone = progress.received;
    in.speedText = progress.speed;
    in.unzipTotal = progress.unzipTotal;
    in.unzipDone = progress.unzipDone;
  }
  in.localVersion = app.local_version;
  in.serverVersion = app.params.version;
  in.clientLit = app.client_active;
  in.leadText = app.lead_text;
  in.tip = Tips().Current();
  return in;
}

}  // namespace

void SetUpSkin() {
  LauncherApp& app = App();
  if (app.settings.ui_version.empty()) {
    LogError(L"没有配置uiversion,不加载皮肤");
  } else {
    const std::wstring ui_dir = LauncherDirectory() + app.settings.ui_version + L"\\";
    if (!DirectoryExists(ui_dir)) LogError(L"界面资源目录不存在:" + ui_dir);
    LoadSkin(ui_dir, MainSkinEnvironment());
  }
  SetCurrentFrame(app.params.webMode == 1 ? L"stretch_web" : L"normal");

  const long long duration = ParseInteger(Config().GetConfigValue(L"helpInfoDuration"));
  // An absent or zero duration would change the tip on every tick.
  Tips().SetDuration(duration > 0 && duration < 0x7FFFFFFF ? static_cast<int>(duration)
                                                           : kDefaultTipDurationMs);
  // Picks a tip right away, so one is shown before the first stage tick.
  Tips().NextTip(static_cast<uint32_t>(Random()()));

  SetBeforePaint(UpdateLoading);
  SetAboutTextSource([] { return AboutText(App().params.key); });
}

void UpdateLoading() {
  UIFrame* frame = CurrentFrame();
  if (!frame) return;
  LoadingScreen& screen = TheLoadingScreen();
  // The flow's status line goes to "msg" when it changes; the steps below
  // may write over it.
  const std::wstring status = App().Status();
  // Comparing first means a message that a later step wrote into "msg" stays until the flow's
  // status itself changes.
  if (status != last_status) {
    last_status = status;
    screen.SetMessage(frame, status);
  }
  screen.Update(frame, GatherInputs());
}

void ResetLoading(bool keepGameView) { TheLoadingScreen().Reset(CurrentFrame(), keepGameView); }

void OnClientProgressTimer() { TheLoadingScreen().TickClientStart(); }

void OnLoadingStageTimer() {
  TheLoadingScreen().StepAnimation(static_cast<uint32_t>(Random()()));
  Tips().Tick(static_cast<uint32_t>(Random()()));
}

// ---- What the host reaches through the application's accessor ----

void BeginClientStart() {
  TheLoadingScreen().BeginClientStart();
  // A repeating 200 ms timer on the main window. It keeps firing until it is killed.
  SetTimer(App().main_window, kTimerClientProgress, 200, nullptr);
}

void ResetLoadingScreen(bool keepGameView) { ResetLoading(keepGameView); }

void ShowLoadingStep(double value, const std::wstring& text) {
  // The step value is stored before the status text is shown, so the next paint has both.
  TheLoadingScreen().SetStep(static_cast<float>(value));
  ShowStatusMessage(text);
}

void ShowGameLoadingValue(double value) {
  TheLoadingScreen().SetGameLoading(static_cast<float>(value));
}

RECT SkinGameArea(const RECT& client) {
  // Converts between the Win32 RECT and the portable AreaRect. The game area then depends only on
  // the current frame and on web mode.
  const AreaRect area = GameAreaIn({client.left, client.top, client.right, client.bottom},
                                   CurrentFrame(), App().params.webMode == 1);
  return RECT{area.left, area.top, area.right, area.bottom};
}

}  // namespace lumora
