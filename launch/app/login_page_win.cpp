// The login and server-list pages in the server browser, and the
// server-selection hook bound to the application.
#include <windows.h>

#include "browser_access_win.h"
#include "browser_rules.h"
#include "browser_windows_win.h"
#include "config_store.h"
#include "launcher_app_win.h"
#include "launcher_flow_win.h"
#include "log.h"
#include "login_preparation_win.h"
#include "statistics_access_win.h"
#include "server_selection.h"

namespace lumora {
namespace {

class AppServerSelection : public ServerSelectionHost {
 public:
  LaunchParams& Params() override { return App().params; }
  ParamsHooks& Hooks() override { return hooks_; }
  std::wstring ConfigValue(const std::wstring& name) override {
    return Config().GetConfigValue(name);
  }
  void NavigateServerBrowser(const std::wstring& address) override {
    lumora::NavigateServerBrowser(address);
  }
  void HideServerBrowser() override { lumora::HideServerBrowser(); }
  void SendStatisticsPoint(int point) override { lumora::SendStatisticsPoint(point); }
  // Both run after the control's event has returned: the login starts
  // threads and may close windows, which does not belong inside the
  // control's own call.
  void ContinueLogin() override {
    PostToMain([] { StartLogin(); });
  }
  void CheckLauncherVersionThenLogin() override {
    PostToMain([] { LauncherCheckAfterServerChoice(); });
  }

 private:
  StatisticsParamsHooks hooks_;
};

void OnServerBrowserNavigate(const std::wstring& address) {
  AppServerSelection host;
  HandleServerSelection(address, host);
}

}  // namespace

void CreateLoginBrowser() {
  const LauncherApp& app = App();
  CreateServerBrowser(app.main_window, app.instance, OnServerBrowserNavigate);
}

void ShowLoginPage() {
  if (!ServerBrowserExists()) CreateLoginBrowser();
  NavigateServerBrowser(BuildLoginUrl(Config(), App().params));
  ShowServerBrowser();
  PlaceServerBrowser();
}

void ShowServerListPage() {
  if (!ServerBrowserExists()) CreateLoginBrowser();
  NavigateServerBrowser(Config().GetConfigValue(L"viewurl"));
  ShowServerBrowser();
  PlaceServerBrowser();
}

void StartLoginOrShowLoginPage() {
  const LauncherApp& app = App();
  const bool must_log_in = app.params.key.empty() || app.params.version.empty();
  // In web mode the plug-in brings the login data and the window is hidden;
  // without a login address there is no page to show. The login start then
  // reports what is missing.
  if (must_log_in && app.params.webMode != 1 && !BuildLoginUrl(Config(), app.params).empty()) {
    LogDebug(L"缺少登录信息,显示登录页面");
    ShowLoginPage();
    return;
  }
  StartLogin();
}

}  // namespace lumora
