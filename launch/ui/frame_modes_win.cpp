/*
 * Switches the main window between skin frames and into stretch mode. SetCurrentFrame drops the
 * outgoing frame's cached static layer, binds the incoming frame's buttons to one program-wide
 * MainWindowButtons, fills its labels, loads its widgets once and lays it out. EnterStretchMode
 * first restyles, sizes and maximises the window, then makes the stretch frame current through
 * SetCurrentFrame.
 */
#include "frame_modes_win.h"

#include <windows.h>
#include <shellapi.h>

#include "browser_access_win.h"
#include "client_process_win.h"
#include "data_dir.h"
#include "debug_window_win.h"
#include "frame_buttons.h"
#include "game_window_win.h"
#include "host_key_manager_win.h"
#include "launcher_app_win.h"
#include "loading_screen.h"
#include "log.h"
#include "quit_request_win.h"
#include "skin_window_win.h"
#include "window_rules.h"
#include "window_size_win.h"

namespace lumora {
namespace {

// The high bit of GetAsyncKeyState is set while the key is held at the moment of the call.
bool KeyDown(int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

class MainWindowButtons : public FrameButtonActions {
 public:
  bool LeftShiftDown() override { return KeyDown(VK_LSHIFT); }
  bool RightShiftDown() override { return KeyDown(VK_RSHIFT); }
  void OpenDataDirectory() override {
    ShellExecuteW(nullptr, L"open", GetDataDir().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
  void Minimise() override { SendMessageW(App().main_window, WM_SYSCOMMAND, SC_MINIMIZE, 0); }
  void ShowDebugWindow() override { lumora::ShowDebugWindow(); }
  void BringClientToFront() override { BrightClient(true); }
  void CloseLauncher() override {
    CloseServerBrowser();
    SendMessageW(App().main_window, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  void RequestQuit() override { lumora::RequestQuit(); }
  void Maximise() override { MaximiseMainWindow(); }
  void Restore() override { RestoreMainWindow(); }
  void RefreshClient() override { lumora::RefreshClient(false); }
  void BossKey() override { HostKeyManager().OpenBossKeySettings(); }
};

// Static for the program's life, since the button lambdas keep a pointer to it.
MainWindowButtons& Buttons() {
  static MainWindowButtons buttons;
  return buttons;
}

// Read on first use and reused by every later frame switch.
int LauncherVersion() {
  static const int version = OwnVersionNumber();
  return version;
}

}  // namespace

void SetCurrentFrame(const std::wstring& name) {
  UIFrame* frame = TheSkinFrames().Find(name);
  if (!frame) {
    LogDebug(L"皮肤中没有窗体:" + name);
    return;
  }
  // The previous frame's layer is dropped, so it is rebuilt when that frame is current again.
  if (UIFrame* previous = CurrentFrame()) DropStaticLayer(*previous);
  SetCurrentFrameRef(frame);
  BindFrameButtons(*frame, Buttons());
  const HWND window = App().main_window;
  FillFrameLabels(*frame, LauncherVersion(), window && IsZoomed(window));
  // widgetsLoaded keeps a frame's widgets from being loaded again on later switches.
  if (!frame->widgetsLoaded) {
    for (UIWidget* widget : frame->Widgets()) widget->Load();
    frame->widgetsLoaded = true;
  }
  Relayout(*frame);
  const UIBackground* background = frame->background;
  // Frames that size by their background resize the window, centred, to the image's width and
  // height.
  if (window && frame->useBackgroundSize && background && background->image) {
    MoveMainWindowCentred(background->image->Width(), background->image->Height());
  }
  LogDebug(L"切换窗体:" + name);
}

void EnterStretchMode() {
  LauncherApp& app = App();
  TheLoadingScreen().EnterGameView();
  LogDebug(L"撑起客户端");
  TheLoadingScreen().SetMessage(CurrentFrame(), L"");
  HideServerBrowser();

  const HWND window = app.main_window;
  // Back to the style from before the layered switch: the game window is
  // drawn over the frame from now on, the skin around it by plain painting.
  SetWindowLongW(window, GWL_EXSTYLE, app.ex_style_before_layered);
  app.layered = false;
  // The mask clears the bits 0x00C00000, which make up WS_CAPTION, removing the title bar; the
  // other style bits stay.
  SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) & 0xFF3FFFFF);
  ShowWindow(window, SW_SHOWNORMAL);

  // The work area and the screen size are recorded and saved before placement, which uses the
  // screen size.
  const SIZE work = WorkAreaSize();
  app.work_width = work.cx;
  app.work_height = work.cy;
  const int screen_width = GetSystemMetrics(SM_CXSCREEN);
  const int screen_height = GetSystemMetrics(SM_CYSCREEN);
  SaveWindowSize(work.cx, work.cy);
  SaveTextScreenSize(screen_width, screen_height);

  const AreaRect place = StretchStartPlacement(screen_width, screen_height);
  MoveWindow(window, place.left, place.top, place.Width(), place.Height(), FALSE);
  // The window is moved to the start rectangle first and only then maximised.
  MaximiseMainWindow();

  // webMode 1 picks "stretch_web" and any other value picks "stretch". The frame switch comes
  // last, after the window has its final size.
  SetCurrentFrame(app.params.webMode == 1 ? L"stretch_web" : L"stretch");
  InvalidateRect(window, nullptr, FALSE);
}

}  // namespace lumora
