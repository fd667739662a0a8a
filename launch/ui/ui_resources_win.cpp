/*
 * Runs the UI resource step of start-up. CheckUiResources logs the folder check and then, on the
 * main thread, either sets up the UI and continues at once, or parks the continuation and starts
 * the package download in the UI update stage. FinishUiUpdate later resumes the parked
 * continuation; InitUi saves the UI settings and loads the language table and the skin.
 */
#include "ui_resources_win.h"

#include <windows.h>

#include <string>
#include <utility>

#include "config_store.h"
#include "language_table.h"
#include "launch_stage.h"
#include "launcher_app_win.h"
#include "loading_screen_win.h"
#include "log.h"
#include "ui_resource_check.h"
#include "ui_update_progress.h"

namespace lumora {
namespace {

// What runs once the fetched package is in place; main thread.
std::function<void()>& PendingStartup() {
  static auto* pending = new std::function<void()>;
  return *pending;
}

// "zh_CN": the system default locale's ISO 639 language and ISO 3166
// country names.
std::wstring SystemLocaleCode() {
  // The buffers start zeroed, so a failed lookup leaves that part empty; if both fail the result
  // is "_".
  wchar_t language[16] = {};
  wchar_t country[16] = {};
  GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_SISO639LANGNAME, language, 16);
  GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_SISO3166CTRYNAME, country, 16);
  return std::wstring(language) + L"_" + country;
}

void FetchUiPackage() {
  LauncherApp& app = App();
  // The counter is reset and the stage is set before the download starts, so the update screen
  // starts from zero.
  SetUiPackageBytesDownloaded(0);
  SetStage(kStageUiUpdate);
  // Without an update component nothing is downloaded, and the stage stays at UI update.
  if (app.update) {
    app.update->FetchUiPackage(app.settings.ui_url, app.settings.ui_version + L".res",
                               app.settings.ui_size);
  }
}

}  // namespace

void CheckUiResources(std::function<void()> continueStartup) {
  const AppSettings& settings = App().settings;
  const UiResourceCheck check =
      CheckUiResourceFolder(LauncherDirectory(), settings.ui_version, settings.ui_url);
  if (!check.log.empty()) {
    if (check.logIsError) {
      LogError(check.log);
    } else {
      LogDebug(check.log);
    }
  }
  // The decision is carried to the main thread, where PendingStartup and the UI are used.
  PostToMain([fetch = check.action == UiResourceAction::kFetch,
              next = std::move(continueStartup)]() mutable {
    if (fetch) {
      PendingStartup() = std::move(next);
      FetchUiPackage();
      return;
    }
    InitUi();
    if (next) next();
  });
}

void FinishUiUpdate() {
  if (App().stage != kStageUiUpdate || !PendingStartup()) return;
  // The continuation is moved out and cleared before it runs, so a repeated call finds nothing
  // pending and returns.
  std::function<void()> next = std::move(PendingStartup());
  PendingStartup() = nullptr;
  SetStage(kStageInit);
  InitUi();
  next();
}

void InitUi() {
  LauncherApp& app = App();
  const AppSettings& settings = app.settings;
  if (!settings.ui_version.empty()) {
    // The folder now holds this version: later starts compare against it,
    // also when the values came from an override or the version service.
    ConfigStore& config = Config();
    if (!config.SetConfigValue(L"uiversion", settings.ui_version) ||
        !config.SetConfigValue(L"uisize", std::to_wstring(settings.ui_size)) ||
        !config.SetConfigValue(L"uiurl", settings.ui_url)) {
      LogError(L"写入ui配置失败");
    }
  }
  LogDebug(L"CLang初始化");
  TheLang().Load(SystemLocaleCode(), LauncherDirectory() + settings.ui_version + L"\\");
  SetUpSkin();
}

}  // namespace lumora
