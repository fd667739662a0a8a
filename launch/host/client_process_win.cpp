#include "client_process_win.h"

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "client_channel.h"
#include "client_launch.h"
#include "config_store.h"
#include "data_dir.h"
#include "detached_thread.h"
#include "file_io.h"
#include "game_window_win.h"
#include "interface_windows_win.h"
#include "launch_stage.h"
#include "launcher_app_win.h"
#include "launcher_flow_win.h"
#include "log.h"
#include "profile_file.h"
#include "shell_access_win.h"
#include "skin_access_win.h"
#include "statistics_access_win.h"
#include "video_memory_win.h"

namespace lumora {
namespace {

constexpr DWORD kClientEndWaitMs = 5000;

struct WindowSearch {
  HWND found = nullptr;
};

BOOL CALLBACK PickClientWindow(HWND window, LPARAM param) {
  // Wine also lists an input-method window for the thread; skip it and any
  // owned window.
  wchar_t class_name[64] = {};
  GetClassNameW(window, class_name, 64);
  if (lstrcmpiW(class_name, L"IME") == 0 || GetWindow(window, GW_OWNER)) return TRUE;
  reinterpret_cast<WindowSearch*>(param)->found = window;
  return FALSE;
}

HWND FindThreadWindow(DWORD thread_id) {
  WindowSearch search;
  EnumThreadWindows(thread_id, PickClientWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Closes the handle of a client that is no longer ours, ending the process
// first when it still runs.
void EndClientProcess(HANDLE process) {
  if (!process) return;
  if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process, 0);
    // Termination completes asynchronously: wait, so the next client never
    // starts while this one is still there.
    WaitForSingleObject(process, kClientEndWaitMs);
  }
  CloseHandle(process);
}

void LaunchClientThread(uint64_t generation) {
  LauncherApp& app = App();
  LogDebug(L"开始获取显存大小");
  const uint32_t video_memory = app.first_run ? QueryVideoMemoryMiB() : 0;
  LogDebug(L"获取显存大小完毕");
  LogDebug(L"进入LaunchExeThread函数");
  LogDebug(L"保存本地版本信息");
  if (app.update) app.update->WriteInstalled();

  const std::wstring data_dir = GetDataDir();
  const std::wstring path = data_dir + Config().GetConfigValue(L"clientname");
  ClientLaunchValues values;
  values.main_window = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(app.main_window));
  values.local_port = TheClientChannel().Port();
  values.launcher_version = OwnVersionNumber();
  values.web_mode = app.params.webMode == 1;
  values.video_memory_mib = video_memory;
  const std::wstring command_line = BuildClientCommandLine(app.params, values);

  LogDebug(L"启动客户端");
  ShowStatusMessage(L"启动客户端");
  SetStage(kStageClientStart);
  if (app.settings.max_game_error_time_defaulted) {
    LogError(L"max_game_error_time未配置或无效,客户端初始化等待时间使用" +
             std::to_wstring(app.settings.max_game_error_time_s) + L"秒");
  }
  const int wait_ms = app.settings.max_game_error_time_s * 1000;
  PostToMain([wait_ms, generation] {
    // This runs after whatever the main thread already had queued: the
    // launch may have been abandoned, or a fast client may have reported
    // itself enabled (a sent message, handled first), and a timer armed then
    // would kill a healthy client.
    SendStatisticsPoint(1000);
    if (App().client_generation.load() != generation || App().client_enabled) return;
    BeginClientStart();
    LogDebug(L"开启等待客户端初始化的timer");
    SetTimer(App().main_window, kTimerWaitGameActive, static_cast<UINT>(wait_ms), nullptr);
    RefreshBossKeySettings();
  });

  HWND window = nullptr;
  // The process is the application's as soon as it exists, so a return to
  // the start screen during the window search can end it.
  const auto started = [&app, generation](HANDLE process) {
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &copy, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    // A return to the start screen between StartClient and here already
    // ended this launch: this client must not live beside the next one.
    if (app.client_generation.load() != generation) {
      EndClientProcess(copy);
      return;
    }
    EndClientProcess(app.client_process.exchange(copy));
    if (app.client_generation.load() != generation) {
      HANDLE expected = copy;
      if (app.client_process.compare_exchange_strong(expected, nullptr)) EndClientProcess(copy);
    }
  };
  HANDLE process =
      StartProcessAndFindWindow(path, command_line, data_dir, &window, 5, 3000, started);
  if (app.client_generation.load() != generation) {
    LogError(L"客户端启动期间已返回普通界面,关闭本次启动的客户端");
    EndClientProcess(process);
    return;
  }
  if (process) CloseHandle(process);
  if (!window) {
    LogError(L"客户端启动失败");
    PostToMain([generation] {
      // The client was ended on purpose meanwhile (time-out, return to the
      // start screen): that path already runs the next update.
      if (App().client_generation.load() != generation) return;
      ResetLoadingScreen(true);
      KillTimer(App().main_window, kTimerClientProgress);
      if (App().update) App().update->StartUpdate(true);
    });
    return;
  }
  app.client_window = window;
  if (app.update && !app.update->HasPendingRequired()) app.update->StartIdleDownload();
  app.client_started = true;
  ShowStatusMessage(L"客户端启动中");
  LogDebug(L"客户端启动中");
  SetWindowPos(window, HWND_BOTTOM, 0, 0, 300, 300, SWP_NOACTIVATE | SWP_HIDEWINDOW);
}

}  // namespace

int OwnVersionNumber() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  if (!size) return 0;
  std::vector<char> data(size);
  if (!GetFileVersionInfoW(path, 0, size, data.data())) return 0;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info) {
    return 0;
  }
  return LauncherVersionNumber(HIWORD(info->dwProductVersionMS), LOWORD(info->dwProductVersionMS),
                               HIWORD(info->dwProductVersionLS), LOWORD(info->dwProductVersionLS));
}

HANDLE StartProcessAndFindWindow(const std::wstring& path, const std::wstring& command_line,
                                 const std::wstring& directory, HWND* window, int retries,
                                 DWORD retry_ms, const std::function<void(HANDLE)>& started) {
  *window = nullptr;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info{};
  std::wstring line = command_line;
  if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      directory.empty() ? nullptr : directory.c_str(), &startup, &info)) {
    LogError(L"创建进程失败:" + path + L",错误码:" + std::to_wstring(GetLastError()));
    return nullptr;
  }
  CloseHandle(info.hThread);
  if (started) started(info.hProcess);
  WaitForInputIdle(info.hProcess, 10000);
  *window = FindThreadWindow(info.dwThreadId);
  for (int attempt = 0; !*window && attempt < retries; ++attempt) {
    if (WaitForSingleObject(info.hProcess, retry_ms) == WAIT_OBJECT_0) break;  // it died
    MSG message;
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    *window = FindThreadWindow(info.dwThreadId);
  }
  return info.hProcess;
}

void StartClient() {
  LauncherApp& app = App();
  if (app.first_run) AuthorizeClientInFirewall();
  // The installed list goes to disk before the version is remembered: a
  // version remembered over a missing list would send every later start
  // down the quick path with nothing recorded as installed.
  if (app.update) app.update->WriteInstalled();
  SaveRecentVersion(GetDataDir(), app.params.version);
  app.local_version = app.params.version;
  LogDebug(L"准备进入游戏");
  ShowStatusMessage(L"准备进入游戏");
  app.login_in_progress = false;
  // One client at a time: a client still running from an earlier start is
  // ended before the next one is made.
  if (HANDLE previous = app.client_process.exchange(nullptr)) {
    LogError(L"启动新客户端前结束仍在运行的旧客户端");
    EndClientProcess(previous);
  }
  const uint64_t generation = app.client_generation.load();
  StartDetachedThread([generation] { LaunchClientThread(generation); });
}

void TerminateClient() {
  // Whoever is still starting this client must not act on its end.
  ++App().client_generation;
  EndClientProcess(App().client_process.exchange(nullptr));
}

void RedownloadResources() {
  LogDebug(L"客户端通知微端需要重新下载资源");
  TerminateClient();
  // The table first: a write between the two would bring the file back.
  if (App().update) App().update->ForgetCurrentFiles();
  RemoveFile(GetDataDir() + L"oldver.t");
  // With the installed list gone, a restart that skipped the comparison
  // (same version) would keep every file on disk as it is: the restart
  // compares and fetches again.
  App().force_compare = true;
  ReturnUI(true);
}

void StartHeartbeatSupervision() {
  App().heartbeat_running = true;
  SetTimer(App().main_window, kTimerHeartbeat, static_cast<UINT>(App().settings.heart_time_ms),
           nullptr);
}

void OnClientHeartbeat() {
  LauncherApp& app = App();
  KillTimer(app.main_window, kTimerHeartbeat);
  if (app.heartbeat_running) {
    SetTimer(app.main_window, kTimerHeartbeat, static_cast<UINT>(app.settings.heart_time_ms),
             nullptr);
  }
}

void OnWaitGameActiveTimer() {
  if (!App().client_active) {
    LogError(L"客户端进程初始化超时,正在强制关闭并且重启客户端");
    RedownloadResources();
  }
  LogError(L"OnTimer结束TIMER_WAIT_GAME_ACTIVE");
}

void OnClientWatchTimer() {
  LauncherApp& app = App();
  if (!app.client_started) return;
  const HWND window = app.client_window.load();
  if (window && IsWindow(window)) return;
  LogError(L"客户端进程异常退出,正在重启客户端");
  ReturnUI(true);
}

void OnHeartbeatTimer() {
  // A timer message queued before supervision stopped (screen lock, return
  // to the start screen) must not kill the client.
  if (!App().heartbeat_running) return;
  LogError(L"客户端心跳超时,重启客户端");
  TerminateClient();
  ReturnUI(true);
}

}  // namespace lumora
