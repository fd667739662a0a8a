/*
 * Receives text commands that arrive as WM_COPYDATA and hands them to DispatchClientCommand,
 * together with a ClientCommandHost that maps each request onto the launcher. OnCopyData bounds
 * the text by the byte count and the first terminator, then dispatches it through one static host
 * object. The host keeps no state of its own. Each override either reads or writes a field of
 * App(), or forwards to the launcher function of the same or a similar name. A command's effect is
 * therefore whatever that callee does, and it runs on the thread that calls OnCopyData.
 */
#include "command_host_win.h"

#include <ctime>

#include "browser_access_win.h"
#include "client_channel.h"
#include "client_command.h"
#include "client_process_win.h"
#include "config_store.h"
#include "data_dir.h"
#include "game_window_win.h"
#include "interface_windows_win.h"
#include "launch_stage.h"
#include "launcher_app_win.h"
#include "launcher_flow_win.h"
#include "log.h"
#include "percent_decode.h"
#include "profile_file.h"
#include "shell_access_win.h"
#include "skin_access_win.h"
#include "statistics_access_win.h"

namespace lumora {
namespace {

class LauncherCommandHost : public ClientCommandHost {
 public:
  bool IsClientActive() override { return App().client_active; }
  bool IsWebMode() override { return App().params.webMode == 1; }
  bool IsFirstRun() override { return App().first_run; }
  bool IsNewAccount() override { return App().params.isNewAccount; }
  bool ClientWindowExists() override {
    // The handle is read atomically but may outlive the client, so IsWindow confirms it still
    // names a window.
    const HWND window = App().client_window.load();
    return window && IsWindow(window);
  }
  std::wstring ConfigValue(const std::wstring& name) override {
    return Config().GetConfigValue(name);
  }
  // Returned by reference, so the dispatcher counts and resets the launcher's connection errors in
  // place.
  int& ConnectionErrorCount() override { return App().error_count; }

  void SendToClient(const std::wstring& text) override { TheClientChannel().SendToClient(text); }
  void NotifyPlugin(const std::wstring& text) override { lumora::NotifyPlugin(text); }
  void SendStatisticsPoint(int point) override { lumora::SendStatisticsPoint(point); }
  void SendSingleStatisticsPoint(int point) override { lumora::SendSingleStatisticsPoint(point); }
  void ShowStatusMessage(const std::wstring& text) override { lumora::ShowStatusMessage(text); }

  void RequestFile(const std::wstring& path, bool notify) override {
    // Without an update object the request is dropped with no error.
    if (App().update) App().update->RequestFile(path, notify);
  }
  void ReportFileError(const std::wstring& path, bool notify) override {
    if (App().update) App().update->ReportFileError(path, notify);
  }

  void ClearLoginKeyAndPassword() override {
    App().params.key.clear();
    App().params.pwd.clear();
  }
  void StartSingleLaunch() override {
    // Starts launch.exe from the launcher directory with an empty command line and no window. Both
    // handles are closed at once because nothing waits on or tracks that process.
    const std::wstring path = LauncherDirectory() + L"launch.exe";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring line;
    if (CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                       nullptr, nullptr, &startup, &info)) {
      CloseHandle(info.hThread);
      CloseHandle(info.hProcess);
    }
  }
  void ShowFromWebMode() override {
    LauncherApp& app = App();
    app.params.webMode = 0;
    // Detaching from the web host's parent makes the main window top-level again before it is
    // moved and shown.
    SetParent(app.main_window, nullptr);
    if (!ServerBrowserExists()) CreateLoginBrowser();
    // Once the client has started, only the server browser is hidden, and the window keeps its
    // place and size.
    if (app.client_started) {
      HideServerBrowser();
      return;
    }
    // Centres on the primary screen: a 1920-pixel screen with a 1000-pixel kMainWidth gives x =
    // 460.
    const int x = (GetSystemMetrics(SM_CXSCREEN) - kMainWidth) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - kMainHeight) / 2;
    MoveWindow(app.main_window, x, y, kMainWidth, kMainHeight, TRUE);
    ShowWindow(app.main_window, SW_SHOW);
    UpdateWindow(app.main_window);
    // Only the initial stage returns to the login page; any later stage shows the server list.
    if (app.stage == kStageInit) {
      ShowLoginPage();
    } else {
      ShowServerListPage();
    }
    RECT rect;
    GetWindowRect(app.main_window, &rect);
    LogDebug(L"窗体大小:" + std::to_wstring(rect.right - rect.left) + L"x" +
             std::to_wstring(rect.bottom - rect.top));
  }
  void MoveClientWindow(int x, int y, int width, int height) override {
    if (HWND client = App().client_window.load()) MoveWindow(client, x, y, width, height, TRUE);
  }
  // Through the window's destruction, so the shutdown sequence runs (the
  // installed list is written, workers stop) before the loop ends.
  void QuitNow() override { DestroyWindow(App().main_window); }
  void ReturnUI(bool restart) override { lumora::ReturnUI(restart); }
  void SetGamePlaying(bool playing) override { App().game_playing = playing; }
  void ScheduleBrightClient(bool new_account) override {
    // For a new account the stage changes and the main surface is redrawn at once. In every case a
    // 1 ms kTimerDelayBright timer does the showing on a later timer pass. bright_pending lets
    // BeginGameLoading keep that request.
    if (new_account) {
      SetStage(kStageBrightPending);
      PresentMainSurface();
    }
    App().bright_pending = true;
    SetTimer(App().main_window, kTimerDelayBright, 1, nullptr);
  }
  void SetRequestedClientSize(int width, int height) override {
    App().requested_client_width = width;
    App().requested_client_height = height;
    // Saved in the data directory under TextScreenSize as well, so the size persists beyond this
    // run.
    SaveScreenSize(GetDataDir(), L"TextScreenSize", width, height);
  }
  void OnClientEnabled() override {
    // The client reported itself enabled, so the not-active-in-time timer is stopped before it can
    // fire.
    KillTimer(App().main_window, kTimerWaitGameActive);
    App().client_enabled = true;
  }
  void ScheduleRebind() override { SetTimer(App().main_window, kTimerRebind, 1, nullptr); }
  void WebUninit() override {
    // With a live, active client, the client is only asked to quit. Otherwise the browser closes
    // and SC_CLOSE is sent synchronously to the main window.
    if (ClientWindowExists() && App().client_active) {
      TheClientChannel().SendToClient(L"quit,0");
      return;
    }
    CloseServerBrowser();
    SendMessageW(App().main_window, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  void OpenDebugView() override { ShowDebugWindow(); }
  void BrightClient(bool force) override { lumora::BrightClient(force); }
  void BeginGameLoading() override { lumora::BeginGameLoading(); }
  void EndGameLoading() override { lumora::EndGameLoading(); }
  void SetLoadingStep(double value, const std::wstring& text) override {
    ShowLoadingStep(value, text);
  }
  void SetGameLoadingValue(double value) override { ShowGameLoadingValue(value); }
  void OnClientHeartbeat() override { lumora::OnClientHeartbeat(); }
  void StartHeartbeatSupervision() override { lumora::StartHeartbeatSupervision(); }
  void LeaveWebModeForGood() override {
    LauncherApp& app = App();
    SetParent(app.main_window, nullptr);
    if (app.params.webMode == 1) lumora::NotifyPlugin(L"GameOver");
    app.params.webMode = 0;
    app.first_run = false;
    // Statistics keep calling this player a web player until the start screen.
    app.relogin = true;
    // A relogin: the next login goes through the unpack gate and the
    // engine's reset, and the update compares versions.
    app.first_start = false;
    // A desktop player from now on: the desktop gets both links.
    MakeDesktopShortcut(true);
    MakeWebLink(true);
    // Raising to topmost and then dropping it brings the window to the front without leaving it
    // always on top.
    SetWindowPos(app.main_window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(app.main_window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    AddMainWindowToTaskbar();
    // Now on the desktop, where the boss key works (web mode never
    // registered it).
    RegisterBossKeyAgain();
    // The client learns it now runs under a desktop login.
    TheClientChannel().SendToClient(L"ChangeLoginType,desk");
    SelectFrame(L"gaming");
    ShowWindow(app.main_window, SW_MAXIMIZE);
  }
  void RedownloadResources() override { lumora::RedownloadResources(); }
  void RestartForUpdate(const std::wstring& parameter_text) override {
    LogDebug(L"客户端通知需要重启进行版本更新");
    // The client is asked to quit and then terminated. The percent-decoded text, split on '&',
    // then overwrites App().params before the restart UI shows.
    TheClientChannel().SendToClient(L"quit,0");
    TerminateClient();
    DefaultParamsHooks hooks;
    ParseStartupParams(App().params, PercentDecode(parameter_text), L"&", hooks);
    ClientRestartUpdateUI();
  }
  void SetLeadText(const std::wstring& text) override { App().lead_text = text; }
  void RefreshClient(bool force) override { lumora::RefreshClient(force); }
  void OpenUrlWindow(const std::wstring& title, const std::wstring& url, int width,
                     int height) override {
    ShowUrlWindow(width, height, title, url);
  }
  void CloseMainWindow() override { PostMessageW(App().main_window, WM_CLOSE, 0, 0); }
  void OnRoleCreated() override {
    // Seconds since the epoch, as std::time gives them.
    App().role_created_time = static_cast<long long>(std::time(nullptr));
    App().role_created = true;
    // role_created_second stays set until ClearSecondRoleFlag clears it, independently of
    // role_created.
    App().role_created_second = true;
  }
  void ClearSecondRoleFlag() override { App().role_created_second = false; }
};

}  // namespace

void OnCopyData(const COPYDATASTRUCT* data) {
  // Rejects data too short to hold even one wide character.
  if (!data || !data->lpData || data->cbData < sizeof(wchar_t)) return;
  // The text is meant to be terminated; never read past the bytes given.
  const auto* chars = static_cast<const wchar_t*>(data->lpData);
  // Counts whole wide characters only. For example, cbData 7 gives 3 characters, and a terminator
  // at index 1 cuts the text to 1.
  size_t length = data->cbData / sizeof(wchar_t);
  for (size_t i = 0; i < length; ++i) {
    if (chars[i] == L'\0') {
      length = i;
      break;
    }
  }
  // Built on first use and shared by every message. It has no fields, so nothing carries over
  // between commands.
  static LauncherCommandHost host;
  DispatchClientCommand(host, std::wstring(chars, length));
}

}  // namespace lumora
