/*
 * Places the client's window inside the launcher. A hidden child frame window of the main window
 * covers the skin's game area; the client window is re-parented into it when the game is shown and
 * made top-level again when it is hidden. ShowGame picks the skin frame, then BindGameWindow
 * parents, positions and sizes the client and reports the size to the client. BeginGameLoading and
 * EndGameLoading bracket a map load: the game stays hidden meanwhile, and a show request deferred
 * during it runs at the end. All shared state lives in App(), and frame_window stays null until
 * CreateFrameWindow succeeds.
 */
#include "game_window_win.h"

#include "client_channel.h"
#include "client_launch.h"
#include "data_dir.h"
#include "file_io.h"
#include "launch_stage.h"
#include "launcher_app_win.h"
#include "launcher_flow_win.h"
#include "log.h"
#include "profile_file.h"
#include "skin_access_win.h"

namespace lumora {
namespace {

constexpr wchar_t kFrameClass[] = L"Title_FrameWindow";

LRESULT CALLBACK FrameWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Reporting the background as erased keeps the white class brush from being painted under the
  // game.
  if (message == WM_ERASEBKGND) return 1;
  return DefWindowProcW(window, message, wparam, lparam);
}

bool IsWebMode() { return App().params.webMode == 1; }

void FrameShow() {
  LauncherApp& app = App();
  LogDebug(L"FrameWindow-ShowWindow");
  const RECT area = GameArea();
  MoveWindow(app.frame_window, area.left, area.top, area.right - area.left, area.bottom - area.top,
             FALSE);
  // The client is bound and placed before the frame appears, so it shows already in position.
  BindGameWindow();
  ShowWindow(app.frame_window, SW_SHOW);
}

void FrameHide() {
  LauncherApp& app = App();
  LogDebug(L"FrameWindow-Hide");
  ShowWindow(app.frame_window, SW_HIDE);
  if (HWND client = app.client_window.load()) {
    ShowWindow(client, SW_HIDE);
    // While hidden, the client becomes a top-level window again and no longer depends on the
    // frame.
    SetParent(client, nullptr);
  }
}

void SaveMainWindowSize() {
  RECT rect;
  GetWindowRect(App().main_window, &rect);
  SaveWindowSize(rect.right - rect.left, rect.bottom - rect.top);
}

}  // namespace

void CreateFrameWindow() {
  LauncherApp& app = App();
  // Created once; later calls do nothing.
  if (app.frame_window) return;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = FrameWindowProc;
  window_class.hInstance = app.instance;
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  window_class.lpszClassName = kFrameClass;
  RegisterClassExW(&window_class);
  HWND frame = CreateWindowExW(0, kFrameClass, L"Class_FrameWindow", WS_MINIMIZEBOX, 0, 0, 1001,
                               1010, nullptr, nullptr, app.instance, nullptr);
  if (!frame) return;
  // As a child of the main window, the frame takes main-window client coordinates, which is what
  // GameArea returns.
  SetParent(frame, app.main_window);
  SetMenu(frame, nullptr);
  LONG style = GetWindowLongW(frame, GWL_STYLE) & 0xff3fffff;
  SetWindowLongW(frame, GWL_STYLE, (style | WS_CHILD) & ~WS_POPUP);
  ShowWindow(frame, SW_HIDE);
  app.frame_window = frame;
}

RECT GameArea() {
  RECT client{0, 0, 0, 0};
  // If GetClientRect fails, the zero-initialised rect is handed to the skin as an empty client
  // area.
  GetClientRect(App().main_window, &client);
  return SkinGameArea(client);
}

void ShowGame(bool show) {
  LauncherApp& app = App();
  // With no client window, nothing happens and game_shown keeps its old value.
  if (!app.client_window.load()) return;
  app.game_shown = show;
  if (show) {
    LogDebug(L"-------------------------显示游戏");
    SelectFrame(IsWebMode() ? L"gaming_web" : L"gaming");
    FrameShow();
  } else {
    LogDebug(L"=========================隐藏游戏");
    SelectFrame(IsWebMode() ? L"stretch_web" : L"stretch");
    FrameHide();
  }
}

void BindGameWindow() {
  LauncherApp& app = App();
  const HWND client = app.client_window.load();
  // The main window size is saved only on the desktop, with an active client and an existing
  // config.ini.
  if (!IsWebMode() && client && app.client_active && FileExists(GetDataDir() + L"config.ini")) {
    SaveMainWindowSize();
  }
  // Binding needs a live, active client outside a map load. EndGameLoading and BrightClient bind
  // again later through ShowGame.
  if (!client || !IsWindow(client) || !app.client_active || app.game_loading) return;
  const HWND active = GetActiveWindow();
  SetParent(client, app.frame_window);
  // Re-parenting can move focus, so it goes back to the window that was active before.
  if (active) SetFocus(active);
  // While minimised, the client is parented but not moved. OnMainWindowSize rebinds it on restore.
  if (IsIconic(app.main_window)) return;

  RECT window_rect;
  RECT client_rect;
  GetWindowRect(client, &window_rect);
  GetClientRect(client, &client_rect);
  const RECT area = GameArea();
  const ClientPlacement placement = ComputeClientPlacement(
      WindowRect{window_rect.left, window_rect.top, window_rect.right, window_rect.bottom},
      WindowRect{client_rect.left, client_rect.top, client_rect.right, client_rect.bottom},
      area.right - area.left, area.bottom - area.top);
  // When the placement is declined, the client keeps its old position and no size is sent.
  if (!placement.apply) {
    LogError(L"绑定game窗体的时候宽度或者高度小于300，不执行MoveWindow逻辑");
    return;
  }
  MoveWindow(client, placement.x, placement.y, placement.width, placement.height, FALSE);
  // SW_SHOWNA shows without activating, so the focus restored above stays put.
  ShowWindow(client, SW_SHOWNA);
  TellGameSizeChange();
}

void TellGameSizeChange() {
  const RECT area = GameArea();
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  // Both sides must exceed 300. For example, 1280x720 sends "onsize,1280-720", while 1280x300
  // sends nothing.
  if (width > 300 && height > 300) {
    const std::wstring text = L"onsize," + std::to_wstring(width) + L"-" + std::to_wstring(height);
    TheClientChannel().SendToClient(text);
    LogDebug(text);
  } else {
    LogError(L"TellGameSizeChange检测到大小异常，不通知客户端");
  }
}

void BrightClient(bool force) {
  LauncherApp& app = App();
  if (app.settings.record_client_request) {
    TheClientChannel().SendToClient(L"recordlist,1");
    LogDebug(L"通知客户端是处于统计资源列表状态");
  }
  LogDebug(L"点亮客户端");
  ShowStatusMessage(L"");
  app.client_active = true;
  SetStage(kStageClientShown);
  // Without heartbeat supervision the game is always shown. With it, the game is shown only for a
  // new account or when forced.
  if (!app.heartbeat_running) {
    LogDebug(L"BrightClient-ShowGame2");
    ShowGame(true);
  } else if (app.params.isNewAccount) {
    LogDebug(L"BrightClient-ShowGame");
    ShowGame(true);
  }
  if (force) ShowGame(true);
  ResetLoadingScreen(true);
}

void RefreshClient(bool force) {
  LauncherApp& app = App();
  // Requires a client process, plus either the enabled flag or force. The heartbeat timer stops
  // first so it cannot fire during the restart.
  if (!app.client_process.load() || !(app.client_enabled || force)) return;
  KillTimer(app.main_window, kTimerHeartbeat);
  LogDebug(L"点击刷新客户端按钮,重启客户端");
  ReturnUI(true);
}

void BeginGameLoading() {
  LauncherApp& app = App();
  app.game_loading = true;
  KillTimer(app.main_window, kTimerDelayBright);
  // A show request still waiting for its timer is not dropped: without it
  // the client never becomes active and the map's end could not show it.
  if (app.bright_pending) app.bright_deferred = true;
  app.bright_pending = false;
  LogDebug(L"关闭DelayBrightClient的timer");
  if (app.settings.record_client_request) TheClientChannel().SendToClient(L"recordlist,1");
  SetStage(kStageClientShown);
  ShowGame(false);
  LogDebug(L"HideGame");
}

void EndGameLoading() {
  LauncherApp& app = App();
  app.game_loading = false;
  KillTimer(app.main_window, kTimerDelayBright);
  LogDebug(L"关闭DelayBrightClient的timer");
  app.bright_pending = false;
  if (app.bright_deferred) {
    app.bright_deferred = false;
    LogDebug(L"地图加载结束,执行被推迟的BrightClient");
    BrightClient(false);
    // BrightClient shows the game itself unless supervision runs for an existing account. In that
    // case the ShowGame below does it.
    if (app.game_shown) return;  // already shown by it
  }
  LogDebug(L"ShowGame");
  ShowGame(true);
}

void OnResizeRequest(int width, int height) {
  LauncherApp& app = App();
  RECT rect;
  GetWindowRect(app.main_window, &rect);
  // Already at the requested size: nothing changes.
  if (rect.right - rect.left == width && rect.bottom - rect.top == height) return;
  const SIZE max = MaxGameSize();
  // Clamped to the usable screen and centred. With a 1920x1040 maximum, a 2000x800 request becomes
  // 1920x800 at (0,120).
  width = std::min<int>(width, max.cx);
  height = std::min<int>(height, max.cy);
  // Restored first so that a maximised window can be moved and resized.
  ShowWindow(app.main_window, SW_RESTORE);
  MoveWindow(app.main_window, (max.cx - width) / 2, (max.cy - height) / 2, width, height, TRUE);
}

void OnMainWindowSize(WPARAM type) {
  LauncherApp& app = App();
  if (type == SIZE_MINIMIZED) {
    TheClientChannel().SendToClient(L"hide,1");
    return;
  }
  if (type == SIZE_MAXIMIZED) {
    TheClientChannel().SendToClient(L"hide,0");
    return;
  }
  if (type == SIZE_RESTORED) {
    TheClientChannel().SendToClient(L"hide,0");
    // Only on restore, and only while the game is shown, is the frame refitted to the new game
    // area and the client rebound.
    if (app.frame_window && app.game_shown) {
      const RECT area = GameArea();
      MoveWindow(app.frame_window, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, FALSE);
      BindGameWindow();
    }
  }
}

}  // namespace lumora
