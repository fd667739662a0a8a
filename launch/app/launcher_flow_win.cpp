/*
 * Moves the launcher between its login, update and client stages. A login checks the user key and
 * server version, saves the recent server and starts the engine update. Both return paths close
 * the client connection and go through a shared reset before choosing the next frame. The reset
 * stops the client timers, advances the client generation, ends the client process and clears
 * every client flag. A restart of the launcher itself relaunches this executable hidden with the
 * current parameters and then closes the main window.
 */
#include "launcher_flow_win.h"

#include <windows.h>

#include "browser_access_win.h"
#include "client_channel.h"
#include "client_process_win.h"
#include "config_store.h"
#include "data_dir.h"
#include "frame_modes_win.h"
#include "launch_stage.h"
#include "launcher_app_win.h"
#include "loading_screen_win.h"
#include "log.h"
#include "login_preparation_win.h"
#include "profile_file.h"
#include "quit_request_win.h"

namespace lumora {
namespace {

void ResetClientState(bool show_give_up) {
  LauncherApp& app = App();
  // Whatever left the running client, its supervision ends here: a heartbeat
  // or initialisation timer still set would kill the next client.
  KillTimer(app.main_window, kTimerHeartbeat);
  KillTimer(app.main_window, kTimerWaitGameActive);
  KillTimer(app.main_window, kTimerClientProgress);
  ++app.client_generation;
  TerminateClient();
  // The give-up message needs all three conditions: it was asked for, the launcher is not in web
  // mode, and there were more than five errors. For example six errors show it and five do not;
  // error_count is cleared either way.
  if (show_give_up && app.params.webMode != 1 && app.error_count > 5) {
    ShowStatusMessage(L"连接不上服务器，请重新登录");
  }
  app.error_count = 0;
  app.client_active = false;
  app.client_enabled = false;
  app.first_run = false;
  app.client_started = false;
  app.game_loading = false;
  app.bright_pending = false;
  app.bright_deferred = false;
  app.hidden_reported = false;
  app.client_window = nullptr;
  app.login_in_progress = false;
  app.heartbeat_running = false;
  // The request clock restarts with the next role creation.
  app.role_created = false;
  app.role_created_second = false;
  SetStage(kStageInit);
}

void HideFrameWindow() {
  LauncherApp& app = App();
  if (app.frame_window) ShowWindow(app.frame_window, SW_HIDE);
}

void StartUpdateThread(bool client_failed) {
  LauncherApp& app = App();
  // exchange(false) reads and clears a pending forced comparison in one step, so it counts for one
  // update start only.
  const bool compare = app.force_compare.exchange(false);
  if (app.update) app.update->StartUpdate(client_failed || compare);
}

}  // namespace

void NotifyPlugin(const std::wstring& text) {
  // The plug-in window arrives as an integer parameter. Zero, or a handle that no longer names a
  // window, only logs the text that would have been sent.
  const HWND plugin = reinterpret_cast<HWND>(static_cast<intptr_t>(App().params.pluginWindow));
  if (!plugin || !IsWindow(plugin)) {
    LogError(L"插件句柄无效,无法发送消息,要发送的消息是:" + text);
    return;
  }
  SendCopyData(plugin, text.c_str());
}

void SelectFrame(const std::wstring& name) { SetCurrentFrame(name); }

void StartLogin() {
  LauncherApp& app = App();
  // A call made while a login is in progress returns at once; the flag is read and set in the same
  // step.
  if (app.login_in_progress.exchange(true)) return;
  // A login that stops for missing data is not in progress: the next one
  // (from the login page) must not be ignored.
  if (app.params.key.empty()) {
    ShowStatusMessage(L"获取用户id失败,请重新登录");
    LogError(L"OnLogin-没有用户id,禁止登录");
    app.login_in_progress = false;
    return;
  }
  if (app.params.version.empty()) {
    ShowStatusMessage(L"获取服务器版本失败,请重新登录");
    LogError(L"OnLogin-没有服务器版本信息,禁止登录");
    app.login_in_progress = false;
    return;
  }
  HideServerBrowser();
  SaveRecentServer(GetDataDir(), RecentServer{app.params.ip, app.params.port, app.params.servername,
                                              app.params.rectid});
  ShowStatusMessage(L"开始下载");
  // On the first start the update thread starts at once, skipping the unzip check and the reset of
  // the update service.
  if (app.first_start) {
    StartUpdateThread(false);
    return;
  }
  // While unpacking is still queued, login_in_progress stays set. The login retry timer fires
  // after three seconds, clears it and calls StartLogin again.
  if (app.update && !app.update->UnzipListEmpty()) {
    ShowStatusMessage(L"解压任务进行中,请稍候,3秒后重试");
    SetTimer(app.main_window, kTimerLoginRetry, 3000, nullptr);
    return;
  }
  if (app.update) app.update->Reset();
  StartUpdateThread(false);
}

void ReturnUI(bool restart) {
  LauncherApp& app = App();
  HideSmallBrowser();
  KillTimer(app.main_window, kTimerHeartbeat);
  LogDebug(L"ReturnUI返回普通界面");
  app.relogin = false;
  // A restart comes back to the stretch frame: its game view stays up.
  ResetLoading(restart);
  if (TheClientChannel().HasClient()) {
    LogDebug(L"返回普通界面,关闭客户端链接");
    TheClientChannel().CloseClientConnection();
  }
  // Only a plain return records the installed list and drops pending update work; a restart keeps
  // both for the update it starts below.
  if (!restart && app.update) {
    app.update->WriteInstalled();
    app.update->ClearPendingWork();
  }
  DestroyQuitDialog();
  // Cleared before the reset so the give-up message stays on screen.
  ShowStatusMessage(L"");
  ResetClientState(true);
  HideFrameWindow();
  if (app.update) app.update->Reset();
  // Back on the launcher's own screen the player logs in again.
  if (app.params.webMode != 1 && (!restart || !app.settings.stretch)) ShowLoginPage();
  if (!restart) {
    SelectFrame(L"normal");
    return;
  }
  SelectFrame(app.params.webMode == 1 ? L"stretch_web" : L"stretch");
  app.local_version = ReadRecentVersion(GetDataDir());
  LogDebug(L"由于拉起客户端失败,开始获取服务器版本文件");
  StartUpdateThread(false);
}

// Unlike ReturnUI, it keeps the installed list and pending work, shows neither the give-up message
// nor the login page, and goes straight to a stretch frame and a new update.
void ClientRestartUpdateUI() {
  LauncherApp& app = App();
  LogDebug(L"ClientRestartUpdateUI返回普通界面");
  TheClientChannel().CloseClientConnection();
  if (app.update) app.update->Reset();
  ResetClientState(false);
  HideFrameWindow();
  SelectFrame(app.params.webMode == 1 ? L"stretch_web" : L"stretch");
  StartUpdateThread(false);
}

void RestartSelf() {
  LauncherApp& app = App();
  TheClientChannel().CloseListener();
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  // The child gets the current parameters rebuilt as a command line. CreateProcessW may write to
  // that buffer, so the string's own writable data is passed.
  std::wstring command_line = BuildParamString(app.params);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(path, command_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                     nullptr, &startup, &process)) {
    // Nothing waits on the child, so both handles are closed at once. If creation fails, the main
    // window is still closed below.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  SendMessageW(app.main_window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

}  // namespace lumora
