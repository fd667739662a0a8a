#include "statistics_access_win.h"
#include "main_window_win.h"

#include <objbase.h>
#include <windowsx.h>
#include <wtsapi32.h>

#include <curl/curl.h>

#include <thread>

#include "browser_windows_win.h"
#include "client_channel.h"
#include "client_process_win.h"
#include "command_host_win.h"
#include "config_store.h"
#include "crash_handler_win.h"
#include "data_dir.h"
#include "debug_window_win.h"
#include "engine_service_win.h"
#include "file_io.h"
#include "game_window_win.h"
#include "gdiplus_canvas_win.h"
#include "host_key_manager_win.h"
#include "launch_stage.h"
#include "launcher_app_win.h"
#include "launcher_flow_win.h"
#include "loading_screen_win.h"
#include "layered_surface_win.h"
#include "log.h"
#include "login_preparation_win.h"
#include "platform_client_win.h"
#include "self_update_win.h"
#include "shell_access_win.h"
#include "skin_window_win.h"
#include "test_hooks_win.h"
#include "text.h"
#include "ui_resources_win.h"
#include "ui_update_screen_win.h"

namespace lumora {
namespace {

constexpr wchar_t kClassName[] = L"Lumora";
constexpr wchar_t kTitle[] = L"Lumora";

LayeredSurface& Surface() {
  static LayeredSurface surface;
  return surface;
}

std::wstring last_presented;  // status + stage shown last; main thread

void OnTimer(HWND window, UINT_PTR id);

bool mouse_leave_requested = false;  // one WM_MOUSELEAVE per entry

void RequestMouseLeave(HWND window) {
  if (mouse_leave_requested) return;
  TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
  mouse_leave_requested = TrackMouseEvent(&track) != FALSE;
}

// The skin paints once a frame is current, and in the UI update stage (its
// own screen, before any skin exists); until then the placeholder does.
bool SkinPaints() { return CurrentFrame() || App().stage == kStageUiUpdate; }

void PaintPlainFace(HWND window, HDC dc) {
  RECT area;
  GetClientRect(window, &area);
  FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)));
  const std::wstring line = StageName(App().stage) + L"  " + App().Status();
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  const HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0,
                                 0, CLEARTYPE_QUALITY, 0, L"Microsoft YaHei");
  const HGDIOBJ previous = SelectObject(dc, font);
  RECT text{area.left + 16, area.top + 16, area.right - 16, area.top + 48};
  DrawTextW(dc, line.c_str(), static_cast<int>(line.size()), &text, DT_LEFT | DT_SINGLELINE);
  SelectObject(dc, previous);
  DeleteObject(font);
}

// Web mode, once the client is active: the launcher's visibility is
// mirrored to the client.
void MirrorVisibilityToClient(HWND window) {
  LauncherApp& app = App();
  if (app.params.webMode != 1 || !app.client_active) return;
  const bool visible = IsWindowVisible(window) != FALSE;
  if (visible && !app.hidden_reported) {
    TheClientChannel().SendToClient(L"hide,0");
    app.hidden_reported = true;
  } else if (!visible && app.hidden_reported) {
    TheClientChannel().SendToClient(L"hide,1");
    app.hidden_reported = false;
  }
}

void OnSessionChange(WPARAM code) {
  switch (code) {
    case WTS_SESSION_LOCK:
      LogDebug(L"屏幕锁屏,停止客户端心跳检测");
      KillTimer(App().main_window, kTimerHeartbeat);
      TheClientChannel().SendToClient(L"sc,1");
      break;
    case WTS_SESSION_UNLOCK:
      LogDebug(L"屏幕解锁,同时刷新客户端");
      TheClientChannel().SendToClient(L"sc,0");
      break;
    case WTS_REMOTE_CONNECT:
      LogDebug(L"远程链接,同时刷新客户端");
      TheClientChannel().SendToClient(L"sc,0");
      break;
    case WTS_REMOTE_DISCONNECT:
      LogDebug(L"断开远程链接");
      TheClientChannel().SendToClient(L"sc,1");
      break;
    default:
      break;
  }
}

void OnSysKeyDown() {
  const bool chord = (GetAsyncKeyState(VK_LMENU) & 0x8000) && (GetAsyncKeyState('P') & 0x8000) &&
                     (GetAsyncKeyState('Q') & 0x8000);
  if (chord && App().client_window.load()) BrightClient(true);
}

void OnActivate() {
  const std::wstring title = Config().GetConfigValue(L"shortcutname") + L"关闭确认";
  if (HWND dialog = FindWindowW(L"#32770", title.c_str())) SetActiveWindow(dialog);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  try {
    switch (message) {
      case WM_TIMER:
        OnTimer(window, wparam);
        return 0;
      case kMsgRunTasks:
        RunPostedTasks();
        return 0;
      case WM_COPYDATA:
        OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lparam));
        return 0;
      case WM_SIZE:
        OnMainWindowSize(wparam);
        if (wparam != SIZE_MINIMIZED && CurrentFrame()) Relayout(*CurrentFrame());
        PlaceServerBrowser();
        return 0;
      case WM_MOVE:
        // The server browser follows the main window.
        PlaceServerBrowser();
        return 0;
      case WM_SETFOCUS:
        TheClientChannel().SendToClient(L"setfocus,0");
        return 0;
      case WM_KILLFOCUS:
        TheClientChannel().SendToClient(L"killfocus,0");
        return 0;
      case WM_ACTIVATE:
        OnActivate();
        break;
      case WM_ERASEBKGND:
      case WM_NCACTIVATE:
        return 1;
      case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(window, &paint);
        if (SkinPaints()) {
          Repaint();
        } else if (!App().layered) {
          // Stretch mode leaves the layered style; until a skin frame paints
          // there, a plain face with the stage instead of whatever lay below.
          PaintPlainFace(window, dc);
        }
        EndPaint(window, &paint);
        return 0;
      }
      case WM_GETMINMAXINFO: {
        const SIZE max = MaxGameSize();
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        info->ptMaxTrackSize = POINT{max.cx, max.cy};
        return 0;
      }
      case WM_SYSKEYDOWN: {
        const LRESULT result = DefWindowProcW(window, message, wparam, lparam);
        OnSysKeyDown();
        return result;
      }
      case WM_SYSCOMMAND: {
        const LRESULT result = DefWindowProcW(window, message, wparam, lparam);
        if ((wparam & 0xFFF0) == SC_MOVE) BindGameWindow();
        if ((wparam & 0xFFF0) == SC_RESTORE) PlaceServerBrowser();
        return result;
      }
      case WM_LBUTTONDOWN:
        OnLeftButtonDown(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
        return 0;
      case WM_RBUTTONDOWN:
        OnRightButtonDown(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
        return 0;
      case WM_MOUSEMOVE:
        RequestMouseLeave(window);
        OnMouseMove(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
        return 0;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
        // A release ends a press: the button under the mouse hovers again.
        OnMouseMove(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
        return 0;
      case WM_MOUSELEAVE:
        mouse_leave_requested = false;
        OnMouseLeave();
        return 0;
      case WM_WTSSESSION_CHANGE:
        OnSessionChange(wparam);
        return 0;
      case WM_HOTKEY:
        if (static_cast<ATOM>(wparam) == HostKeyManager().HotKeyId()) HostKeyManager().OnBossKey();
        return 0;
      case kMsgResizeRequest:
        OnResizeRequest(static_cast<int>(wparam), static_cast<int>(lparam));
        return 0;
      case WM_DESTROY:
        RunShutdownSequence();
        StopGdiplus();
        PostQuitMessage(0);
        return 0;
      default:
        break;
    }
  } catch (const std::exception& error) {
    LogError(L"窗口消息处理异常:" + FromUtf8(error.what()));
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void OnTimer(HWND window, UINT_PTR id) {
  LauncherApp& app = App();
  MirrorVisibilityToClient(window);
  switch (id) {
    case kTimerStartup:
      KillTimer(window, kTimerStartup);
      RunStartupSequence();
      break;
    case kTimerEngine:
      if (app.params.webMode == 1 &&
          !IsWindow(reinterpret_cast<HWND>(static_cast<intptr_t>(app.params.pluginWindow)))) {
        LogDebug(L"插件失效,微端退出");
        SendMessageW(window, WM_CLOSE, 0, 0);
        return;
      }
      if (app.update) app.update->Tick();
      if (app.stage == kStageSelfUpdate || app.stage == kStageSelfDownload) SelfUpdateWatch();
      break;
    case kTimerRepaint:
      // The skin paints once it has a frame; the placeholder until then.
      if (CurrentFrame()) {
        Repaint();
      } else {
        PresentMainSurface();
      }
      break;
    case kTimerLoginRetry:
      KillTimer(window, kTimerLoginRetry);
      app.login_in_progress = false;
      StartLogin();
      break;
    case kTimerClientWatch:
      OnClientWatchTimer();
      break;
    case kTimerClientProgress:
      OnClientProgressTimer();
      break;
    case kTimerLoadingStage:
      OnLoadingStageTimer();
      break;
    case kTimerNonClient:
      RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
      break;
    case kTimerSaveInstalled:
      if (app.update) app.update->WriteInstalled();
      break;
    case kTimerWaitGameActive:
      KillTimer(window, kTimerWaitGameActive);
      OnWaitGameActiveTimer();
      break;
    case kTimerRebind:
      KillTimer(window, kTimerRebind);
      BindGameWindow();
      break;
    case kTimerHeartbeat:
      KillTimer(window, kTimerHeartbeat);
      OnHeartbeatTimer();
      break;
    case kTimerLogRotation:
      ++app.log_counter;
      RotateLog();
      break;
    case kTimerDelayBright:
      KillTimer(window, kTimerDelayBright);
      app.bright_pending = false;
      LogDebug(L"timer触发BrightClient");
      BrightClient(false);
      break;
    case kTimerBrowserReady:
      OnServerBrowserReadyTimer();
      break;
    default:
      break;
  }
}

}  // namespace

HWND CreateMainWindow(HINSTANCE instance) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = MainWindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(107));
  window_class.hIconSm = window_class.hIcon;
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);

  wchar_t loaded[101] = {};
  const wchar_t* title = LoadStringW(instance, 103, loaded, 100) ? loaded : kTitle;

  const int x = (GetSystemMetrics(SM_CXSCREEN) - kMainWidth) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - kMainHeight) / 2;
  HWND window = CreateWindowExW(0, kClassName, title, WS_MINIMIZEBOX, x, y, kMainWidth, kMainHeight,
                                nullptr, nullptr, instance, nullptr);
  if (!window) return nullptr;

  LauncherApp& app = App();
  app.main_window = window;
  app.instance = instance;
  StartGdiplus();
  SetMenu(window, nullptr);
  SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) & 0xff3fffff);
  // Without a frame change the old caption would still be subtracted from
  // the client area, and with it from the game area.
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  app.ex_style_before_layered = GetWindowLongW(window, GWL_EXSTYLE);
  SetLastError(0);
  if (!SetWindowLongW(window, GWL_EXSTYLE, app.ex_style_before_layered ^ WS_EX_LAYERED) &&
      GetLastError() != 0) {
    LogError(L"setwindowlong errorcode:" + std::to_wstring(GetLastError()));
    app.layered = false;
  }
  if (Config().GetBool(L"quitnocmd") && app.params.commandLine.empty()) {
    SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    return window;
  }
  PresentMainSurface();
  ShowWindow(window, SW_SHOW);
  app.style_after_show = GetWindowLongW(window, GWL_STYLE);
  app.ex_style_after_show = GetWindowLongW(window, GWL_EXSTYLE);
  SetTimer(window, kTimerStartup, 1, nullptr);
  return window;
}

void PresentMainSurface() {
  LauncherApp& app = App();
  if (SkinPaints()) {
    Repaint();
    return;
  }
  if (!app.main_window || !app.layered) return;
  const std::wstring status = app.Status();
  const std::wstring line = StageName(app.stage) + (status.empty() ? L"" : L"  " + status);
  if (line == last_presented && Surface().Pixels()) return;
  last_presented = line;
  Surface().Present(app.main_window, L"Lumora", line);
}

void RunStartupSequence() {
  LauncherApp& app = App();
  const HWND window = app.main_window;

  if (HMODULE wts = LoadLibraryW(L"wtsapi32.dll")) {
    using RegisterFn = BOOL(WINAPI*)(HWND, DWORD);
    auto registration = reinterpret_cast<RegisterFn>(
        reinterpret_cast<void*>(GetProcAddress(wts, "WTSRegisterSessionNotification")));
    if (registration) registration(window, NOTIFY_FOR_THIS_SESSION);
  }
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  InstallCrashHandler();

  SetMainThreadComResult(
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  curl_global_init(CURL_GLOBAL_ALL);

  app.settings = LoadAppSettings(Config());

  // The bound port names the data directory, so the listener comes first.
  if (TheClientChannel().OpenListener(15151) == ClientChannel::OpenResult::kListenFailed) {
    MessageBoxW(nullptr, L"创建socket监听失败", nullptr, MB_OK);
  }
  SetDataDirPort(TheClientChannel().Port());
  const DataDirChoice& data_dir = GetDataDirChoice();
  // A data directory without an installed list holds no installation yet
  // (the first one was cut short): it is still a first run, so the first
  // packs are fetched again instead of the files one by one.
  app.first_run =
      data_dir.first_run || (!data_dir.path.empty() && !app.settings.close_pack_download &&
                             FileSize(data_dir.path + L"oldver.t") <= 0);
  LogConfig log_config;
  log_config.data_dir = data_dir.path;
  log_config.download_enabled = app.settings.log_download;
  log_config.rotation_ms = app.settings.log_rotation_ms;
  ConfigureLog(log_config);
  OpenLog();

  // Dumps earlier crashes left go to the dump server from here, on a worker.
  StartDumpUpload();

  PrepareLogin();
  // The web link needs the parsed parameters (web mode, is360plugin).
  MakeWebLink(false);
  AuthorizeLauncherInFirewall();
  if (!app.update) app.update = MakeEngineUpdateService();

  CreateFrameWindow();
  LoadUiUpdateImages(app.instance);
  SetTimer(window, kTimerEngine, 50, nullptr);
  SetTimer(window, kTimerRepaint, 20, nullptr);
  SetTimer(window, kTimerNonClient, 300, nullptr);
  SetTimer(window, kTimerSaveInstalled, 10000, nullptr);
  SetTimer(window, kTimerClientWatch, 500, nullptr);
  SetTimer(window, kTimerLoadingStage, 300, nullptr);

  if (app.params.webMode == 1) {
    NotifyPlugin(L"LaunchHWND=" + std::to_wstring(reinterpret_cast<uintptr_t>(window)));
  }
  // The login page waits hidden until the login needs it.
  CreateLoginBrowser();
  HideServerBrowser();
  // The boss key hides and shows the login page with the main window while
  // the launcher is still initialising.
  SetServerBrowserToggle([](bool show) {
    if (!show) {
      HideServerBrowser();
      return;
    }
    ShowServerBrowser();
    PlaceServerBrowser();
  });
  if (app.params.webMode == 1) {
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOZORDER);
    SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) & 0xff3fffff);
    ShowWindow(window, SW_HIDE);
  } else {
    HostKeyManager().RegisterBossKey();
    PlaceServerBrowser();
    ShowWindow(window, SW_SHOWNORMAL);
  }

  LogDebug(L"请求最新版本信息");
  // The UI package and launcher version checks run here and end in the
  // login. A missing or outdated UI folder is fetched first (stage 10, with
  // the engine's fast tick); the login waits until the skin is up.
  StartVersionCheck();

  SetTimer(window, kTimerLogRotation, static_cast<UINT>(app.settings.log_rotation_ms), nullptr);
  StartTestHooks();
}

void RunShutdownSequence() {
  LauncherApp& app = App();
  PinToTaskbarAtExit();
  SendSingleStatisticsPoint(9998);
  LogDebug(L"进入OnDestroy函数");
  // Its refresh worker reads the engine: it ends before the engine stops.
  CloseDebugWindow();
  // Workers first, then the installed list: a transfer or unpack that ends
  // during the stop is recorded, and nothing runs while statics go away.
  if (app.update) {
    app.update->Stop();
    app.update->WriteInstalled();
  }
  TheClientChannel().CloseListener();
  CloseServerBrowser();
  NotifyPlugin(L"GameOver");
  HostKeyManager().Release();
  CloseSmallBrowser();
  StopPlatformClient();
  // The controls are gone: OLE, then COM, may go.
  ReleaseBrowserOle();
  // The statistics sender uses libcurl: it ends first, after a short time
  // for the requests still queued (9998 among them).
  StopStatistics();
  StopDumpUpload();
  curl_global_cleanup();
  CoUninitialize();
  LogDebug(L"OnDestroy函数执行完毕");
  CloseLog();
  app.main_window = nullptr;
}

}  // namespace lumora
