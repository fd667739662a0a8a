// The skinned main window: painting the current frame onto the layered
// window and the mouse over it.
#include "skin_window_win.h"

#include <shellapi.h>

#include "file_io.h"
#include "frame_painter_win.h"
#include "gdiplus_canvas_win.h"
#include "launch_stage.h"
#include "launcher_app_win.h"
#include "log.h"
#include "skin_files_win.h"
#include "skin_mouse.h"
#include "text.h"
#include "ui_update_screen_win.h"

namespace lumora {
namespace {

// Allocated once and never destroyed, so it outlives every static object; an empty function means
// no hook.
std::function<void()>& BeforePaint() {
  static auto* hook = new std::function<void()>;
  return *hook;
}

std::function<std::wstring()>& AboutTextSource() {
  static auto* source = new std::function<std::wstring()>;
  return *source;
}

// Images from the UI resource folder (the launcher's folder + uiversion).
class MainEnvironment : public SkinEnvironment {
 public:
  // Paths resolve under the launcher folder plus the ui_version folder, which is also where InitUi
  // loads the language from.
  std::shared_ptr<SkinImage> LoadImage(const std::wstring& src) override {
    return LoadSkinImage(LauncherDirectory() + App().settings.ui_version + L"\\", src);
  }
  // The outer size is read on each call and is 0 before a main window exists, because WindowRect
  // then stays zeroed.
  int WindowWidth() override { return WindowRect().right - WindowRect().left; }
  int WindowHeight() override { return WindowRect().bottom - WindowRect().top; }

 private:
  static RECT WindowRect() {
    RECT rect{};
    if (App().main_window) GetWindowRect(App().main_window, &rect);
    return rect;
  }
};

// GetClientRect's origin is 0,0, so right and bottom are the client width and height.
SkinWindowMetrics Metrics(HWND window) {
  RECT outer{}, client{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  return {outer.right - outer.left, outer.bottom - outer.top, client.right, client.bottom};
}

void SetArrowOrHand(bool hand) {
  SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(hand ? IDC_HAND : IDC_ARROW)));
}

// Serves as PressButtons' openUrl: anything other than an http or https address is logged and is
// not handed to the shell.
void OpenWebAddress(const std::wstring& address) {
  if (!IsWebAddress(address)) {
    LogError(L"按钮地址不是网页地址,不打开:" + address);
    return;
  }
  ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool IsLayered(HWND window) { return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYERED) != 0; }

// Left and right strips as black bars, the bottom strip with the about
// text, each copied onto the window where it lies (a window that is not
// layered: the game window fills the rest).
void CopyBorderStrips(UIFrame& frame, HDC window_dc, int width, int height) {
  const BorderStrips strips = FrameBorderStrips(frame, width, height);
  // Each side bar is a newly created surface copied as it is; the copy is skipped when creation
  // fails.
  for (const SkinBox& box : {strips.left, strips.right}) {
    SkinSurface bar;
    if (bar.Create(box.width, box.height, window_dc, L"create 32 bitmap failed")) {
      BitBlt(window_dc, box.left, box.top, box.width, box.height, bar.Dc(), 0, 0, SRCCOPY);
    }
  }
  // An unset source gives an empty about text.
  const std::wstring about = AboutTextSource() ? AboutTextSource()() : std::wstring();
  if (auto bottom = PaintBottomStrip(frame, width, height, about, window_dc)) {
    BitBlt(window_dc, strips.bottom.left, strips.bottom.top, bottom->Width(), bottom->Height(),
           bottom->Dc(), 0, 0, SRCCOPY);
  }
}

// On a layered window the strips become part of the one surface pushed:
// pushing a strip on its own would move and shrink the window to it.
void ComposeBorderStrips(UIFrame& frame, SkinSurface& surface, int width, int height) {
  const BorderStrips strips = FrameBorderStrips(frame, width, height);
  // Pending GDI drawing on the surface is flushed before its pixels are written directly, so that
  // drawing cannot land after the bars.
  GdiFlush();
  for (const SkinBox& box : {strips.left, strips.right}) {
    uint32_t* pixels = surface.Pixels();
    // Without direct pixel access the bar is blacked out through GDI instead.
    if (!pixels) {
      PatBlt(surface.Dc(), box.left, box.top, box.width, box.height, BLACKNESS);
      continue;
    }
    // The loops stop at the surface's width and height, so a strip that reaches past the surface
    // is cut off there.
    for (int y = box.top; y < box.top + box.height && y < surface.Height(); ++y) {
      for (int x = box.left; x < box.left + box.width && x < surface.Width(); ++x) {
        pixels[static_cast<size_t>(y) * surface.Width() + x] = 0xFF000000u;  // opaque black
      }
    }
  }
  const std::wstring about = AboutTextSource() ? AboutTextSource()() : std::wstring();
  if (auto bottom = PaintBottomStrip(frame, width, height, about, surface.Dc())) {
    BitBlt(surface.Dc(), strips.bottom.left, strips.bottom.top, bottom->Width(), bottom->Height(),
           bottom->Dc(), 0, 0, SRCCOPY);
  }
}

}  // namespace

void Repaint() {
  LauncherApp& app = App();
  const HWND window = app.main_window;
  // Nothing is painted while the window is missing or minimised.
  if (!window || IsIconic(window)) return;
  if (app.stage == kStageUiUpdate) {
    // In the UI update stage the update screen replaces the frame, and in web mode nothing is
    // painted at all.
    if (app.params.webMode != 1) PaintUiUpdateScreen();
    return;
  }
  // The hook runs before the current frame is read, so it can fill the widgets about to be
  // painted.
  if (BeforePaint()) BeforePaint()();
  UIFrame* frame = CurrentFrame();
  if (!frame) return;
  RECT client{};
  GetClientRect(window, &client);
  if (client.right <= 0 || client.bottom <= 0) return;
  HDC window_dc = GetDC(window);
  std::unique_ptr<SkinSurface> surface =
      PaintFrameSurface(*frame, client.right, client.bottom, window_dc);
  const bool layered = IsLayered(window);
  if (surface && layered && surface->Height() < client.bottom) {
    // A layered window takes the size of what is pushed: a top band alone
    // would shrink it to the band. The rest of the client area stays clear.
    auto whole = std::make_unique<SkinSurface>();
    // If the full-size surface cannot be created, the band alone is pushed.
    if (whole->Create(client.right, client.bottom, window_dc, L"create 32 bitmap failed!")) {
      BitBlt(whole->Dc(), 0, 0, surface->Width(), surface->Height(), surface->Dc(), 0, 0, SRCCOPY);
      surface = std::move(whole);
    }
  }
  if (surface) {
    if (layered && frame->border.present) {
      ComposeBorderStrips(*frame, *surface, client.right, client.bottom);
    }
    // When the layered push fails, the surface is copied onto the window DC instead.
    if (!PushLayeredSurface(window, window_dc, *surface)) {
      BitBlt(window_dc, 0, 0, surface->Width(), surface->Height(), surface->Dc(), 0, 0, SRCCOPY);
    }
    // On a window that is not layered, the strips are drawn straight onto the window after the
    // frame.
    if (!layered && frame->border.present) {
      CopyBorderStrips(*frame, window_dc, client.right, client.bottom);
    }
  }
  ReleaseDC(window, window_dc);
}

void Relayout(UIFrame& frame) {
  const HWND window = App().main_window;
  if (!window) return;
  RECT client{};
  GetClientRect(window, &client);
  // IsZoomed tells LayoutFrame whether the window is maximised.
  LayoutFrame(frame, client.right, client.bottom, IsZoomed(window) != FALSE);
  // The old static layer is dropped first, so the new one is built for the new size.
  DropStaticLayer(frame);
  HDC window_dc = GetDC(window);
  if (SkinSurface* layer = EnsureStaticLayer(frame, client.right, client.bottom, window_dc)) {
    BitBlt(window_dc, 0, 0, layer->Width(), layer->Height(), layer->Dc(), 0, 0, SRCCOPY);
  }
  ReleaseDC(window, window_dc);
}

void OnLeftButtonDown(int x, int y) {
  UIFrame* frame = CurrentFrame();
  const HWND window = App().main_window;
  if (!frame || !window) return;
  // Only y is converted into frame coordinates before the hit tests; x is used as given.
  y = FrameMouseY(*frame, y, Metrics(window));
  // The cursor is reset to the arrow first and becomes the hand only on a hit.
  SetArrowOrHand(false);
  if (PressButtons(*frame, x, y, SkinMouseButton::kLeft, OpenWebAddress)) SetArrowOrHand(true);
  const SkinDragDecision drag = DragOnPress(*frame, y, App().params.webMode == 1);
  // This changes the system-wide dragging setting, not just this window's.
  if (drag.fullWindowDrag) SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, TRUE, nullptr, 0);
  // A button's action may have closed the window.
  if (drag.startDrag && IsWindow(window))
    SendMessageW(window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
}

void OnRightButtonDown(int x, int y) {
  UIFrame* frame = CurrentFrame();
  const HWND window = App().main_window;
  if (!frame || !window) return;
  y = FrameMouseY(*frame, y, Metrics(window));
  SetArrowOrHand(false);
  if (PressButtons(*frame, x, y, SkinMouseButton::kRight, OpenWebAddress)) SetArrowOrHand(true);
}

void OnMouseMove(int x, int y) {
  UIFrame* frame = CurrentFrame();
  const HWND window = App().main_window;
  if (!frame || !window) return;
  y = FrameMouseY(*frame, y, Metrics(window));
  SetArrowOrHand(false);
  if (HoverButtons(*frame, x, y)) SetArrowOrHand(true);
}

void OnMouseLeave() {
  // Only button states are reset; the cursor is left as it is.
  if (UIFrame* frame = CurrentFrame()) ResetButtonStates(*frame);
}

void SetBeforePaint(std::function<void()> hook) { BeforePaint() = std::move(hook); }

void SetAboutTextSource(std::function<std::wstring()> source) {
  AboutTextSource() = std::move(source);
}

SkinEnvironment& MainSkinEnvironment() {
  // Never destroyed, like the hooks above, so the reference stays valid until the process ends.
  static auto* environment = new MainEnvironment;
  return *environment;
}

}  // namespace lumora
