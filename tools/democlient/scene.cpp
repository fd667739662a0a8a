/*
 * Runs the scene window: a window procedure routes timer, wake, paint and destroy messages to one
 * SceneWindow, found through the window's user data. The frame timer raises a frame counter and
 * calls on_tick, and painting draws sky bands, balls, a spoke and status text from that counter
 * into a back buffer kept between frames, then copies it to the screen. The this pointer arrives
 * as the creation parameter and stays in the user data until WM_NCDESTROY clears it. Wake, from
 * any thread, becomes a posted message handled on the window's thread.
 */
#include "scene.h"

#include <algorithm>
#include <cmath>

namespace lumora::democlient {
namespace {

// Id of the timer that drives frames; Handle ignores timer messages with any other id.
constexpr UINT_PTR kFrameTimer = 1;
// 33 ms per frame gives about 30 frames a second; motion is counted in frames, so a slower timer
// slows the animation instead of skipping ahead.
constexpr UINT kFrameMs = 33;
// Private message posted by Wake; WM_APP numbers are kept clear of system messages.
constexpr UINT kWakeMessage = WM_APP + 1;

// 0 .. span and back, for bouncing shapes.
int Bounce(uint64_t step, int span) {
  // A span of zero or less, as when the window is smaller than a ball, pins the shape at 0.
  if (span <= 0) return 0;
  const uint64_t period = static_cast<uint64_t>(span) * 2;
  // Triangle wave with period 2*span: for span 10, step 13 gives at = 13 and returns 20 - 13 = 7,
  // while step 25 gives at = 5 and returns 5.
  const int at = static_cast<int>(step % period);
  return at <= span ? at : static_cast<int>(period) - at;
}

void FillSolid(HDC dc, const RECT& rect, COLORREF color) {
  // A brush is made and deleted for each fill, so no GDI objects are kept from one frame to the
  // next.
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

void Ball(HDC dc, int x, int y, int size, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  // The null pen leaves the circle without an outline; both old objects are put back before the
  // brush is deleted, so it is no longer selected when it goes.
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
  Ellipse(dc, x, y, x + size, y + size);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(brush);
}

}  // namespace

SceneWindow::~SceneWindow() {
  if (hwnd_) DestroyWindow(hwnd_);
  ReleaseBuffer();
  if (font_) DeleteObject(font_);
}

bool SceneWindow::Create(HINSTANCE instance, int show_command, Callbacks callbacks) {
  // Callbacks are stored before the window exists because CreateWindowExW already dispatches
  // messages to Handle during creation.
  callbacks_ = std::move(callbacks);
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &SceneWindow::WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = kSceneWindowClass;
  // If the class is already registered this fails, and Create returns false.
  if (!RegisterClassExW(&window_class)) return false;

  // A negative height asks for a character height of 16 pixels; if no font is made, Draw uses the
  // stock GUI font instead.
  font_ = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_SWISS, L"Microsoft YaHei");
  // No WS_VISIBLE and a fixed position: the window stays hidden until the
  // ShowWindow below, which uses the state the process was started with.
  CreateWindowExW(0, kSceneWindowClass, kSceneWindowTitle, WS_OVERLAPPEDWINDOW, 100, 100, 816, 639,
                  nullptr, nullptr, instance, this);
  // hwnd_ is set by WindowProc during WM_NCCREATE, so it is null here only if creation failed
  // before that message.
  if (!hwnd_) return false;
  // The timer starts before the window is shown, so frames and on_tick run even while it stays
  // hidden.
  SetTimer(hwnd_, kFrameTimer, kFrameMs, nullptr);
  // Never SW_SHOWDEFAULT: under wine it shows a window whose process was
  // started hidden.
  ShowWindow(hwnd_, show_command);
  return true;
}

void SceneWindow::Wake() {
  // The atomic copy is what other threads read; after WM_NCDESTROY it is null and Wake posts
  // nothing.
  if (HWND target = wake_target_.load()) PostMessageW(target, kWakeMessage, 0, 0);
}

LRESULT CALLBACK SceneWindow::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_NCCREATE is the first message that carries the pointer passed to CreateWindowExW; messages
  // before it find no user data and go to DefWindowProcW.
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<SceneWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->hwnd_ = hwnd;
    self->wake_target_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<SceneWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  // Nothing may escape a window procedure.
  try {
    return self->Handle(message, wparam, lparam);
  } catch (...) {
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

LRESULT SceneWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  // Kept in a local because WM_NCDESTROY clears hwnd_ but the final DefWindowProcW still needs the
  // handle.
  const HWND hwnd = hwnd_;
  switch (message) {
    case WM_TIMER:
      if (wparam == kFrameTimer) OnTimer();
      return 0;
    case kWakeMessage:
      if (callbacks_.on_wake) callbacks_.on_wake();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the back buffer covers everything
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_NCDESTROY:
      // From here on no message reaches Handle and Wake stops posting.
      wake_target_ = nullptr;
      hwnd_ = nullptr;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void SceneWindow::OnTimer() {
  ++frames_;
  // on_tick runs after the count is raised, so frames() already shows the new frame inside it.
  if (callbacks_.on_tick) callbacks_.on_tick();
  // Hidden windows get no WM_PAINT anyway; the animation simply goes on.
  if (hwnd_ && IsWindowVisible(hwnd_)) InvalidateRect(hwnd_, nullptr, FALSE);
}

void SceneWindow::OnDestroy() {
  KillTimer(hwnd_, kFrameTimer);
  if (callbacks_.on_destroy) callbacks_.on_destroy();
  // Posting the quit ends the message loop of the thread that owns the window; on_destroy runs
  // first, with the timer already stopped.
  PostQuitMessage(0);
}

void SceneWindow::OnPaint() {
  PAINTSTRUCT paint;
  // BeginPaint must be paired with EndPaint even when the client area is empty, as when minimised.
  HDC dc = BeginPaint(hwnd_, &paint);
  RECT client;
  GetClientRect(hwnd_, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  if (width > 0 && height > 0) {
    // The buffer is rebuilt only on the first paint or after a resize, and made compatible with
    // the window's DC so BitBlt copies without conversion.
    if (!buffer_dc_ || width != buffer_width_ || height != buffer_height_) {
      ReleaseBuffer();
      buffer_dc_ = CreateCompatibleDC(dc);
      buffer_bitmap_ = CreateCompatibleBitmap(dc, width, height);
      buffer_old_ = SelectObject(buffer_dc_, buffer_bitmap_);
      buffer_width_ = width;
      buffer_height_ = height;
    }
    // Draw fills every pixel with the sky bands first, so nothing of an older frame shows through.
    Draw(buffer_dc_, width, height);
    BitBlt(dc, 0, 0, width, height, buffer_dc_, 0, 0, SRCCOPY);
  }
  EndPaint(hwnd_, &paint);
}

void SceneWindow::ReleaseBuffer() {
  if (!buffer_dc_) return;
  // The original bitmap is selected back first so the buffer bitmap is free when it is deleted.
  SelectObject(buffer_dc_, buffer_old_);
  DeleteObject(buffer_bitmap_);
  DeleteDC(buffer_dc_);
  buffer_dc_ = nullptr;
  buffer_bitmap_ = nullptr;
  buffer_old_ = nullptr;
}

void SceneWindow::Draw(HDC dc, int width, int height) {
  // A slowly drifting sky in sixteen bands.
  constexpr int kBands = 16;
  for (int band = 0; band < kBands; ++band) {
    // Each band runs 8 steps ahead of the one above it, so the shades ripple down the window;
    // shade 127 gives RGB(51, 93, 207).
    const int shade = Bounce(frames_ + band * 8, 127);
    // Integer division spreads the remainder: for a height of 600, band 0 covers 0 to 37 and band
    // 15 covers 562 to 600.
    RECT rect = {0, height * band / kBands, width, height * (band + 1) / kBands};
    FillSolid(dc, rect, RGB(20 + shade / 4, 30 + shade / 2, 80 + shade));
  }

  // Balls scale with the smaller side but are at least 16 pixels; for an 800x600 client area the
  // size is 75, leaving spans of 725 and 525.
  const int size = std::max(16, std::min(width, height) / 8);
  // Every ball bounces within the span of the largest ball, so the two smaller ones also stay
  // inside; each axis has its own speed and offset.
  Ball(dc, Bounce(frames_ * 7, width - size), Bounce(frames_ * 5, height - size), size,
       RGB(240, 180, 40));
  Ball(dc, Bounce(frames_ * 4 + 300, width - size), Bounce(frames_ * 9 + 100, height - size),
       size * 2 / 3, RGB(80, 220, 120));
  Ball(dc, Bounce(frames_ * 11 + 50, width - size), Bounce(frames_ * 3 + 400, height - size),
       size / 2, RGB(230, 80, 90));

  // A spinning spoke in the middle.
  const double angle = static_cast<double>(frames_) * 0.08;
  // The spoke passes through the centre and reaches a quarter of the smaller side each way.
  const int cx = width / 2, cy = height / 2, radius = std::min(width, height) / 4;
  HPEN pen = CreatePen(PS_SOLID, 4, RGB(255, 255, 255));
  HGDIOBJ old_pen = SelectObject(dc, pen);
  MoveToEx(dc, cx - static_cast<int>(radius * std::cos(angle)),
           cy - static_cast<int>(radius * std::sin(angle)), nullptr);
  LineTo(dc, cx + static_cast<int>(radius * std::cos(angle)),
         cy + static_cast<int>(radius * std::sin(angle)));
  SelectObject(dc, old_pen);
  DeleteObject(pen);

  HGDIOBJ old_font =
      SelectObject(dc, font_ ? static_cast<HGDIOBJ>(font_) : GetStockObject(DEFAULT_GUI_FONT));
  // Transparent text leaves the sky visible behind the letters.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  const std::wstring lines[] = {
      kSceneWindowTitle,
      L"frame " + std::to_wstring(frames_),
      status_.connected ? L"connected to the launcher" : L"not connected",
      L"launcher says hidden=" + std::to_wstring(status_.hidden_by_launcher ? 1 : 0) + L" size=" +
          std::to_wstring(status_.launcher_width) + L"x" + std::to_wstring(status_.launcher_height),
      L"commands sent " + std::to_wstring(status_.commands_sent),
      L"last message: " + status_.last_message,
  };
  // Lines are 22 pixels apart, enough room for the 16-pixel font.
  int y = 10;
  for (const std::wstring& line : lines) {
    TextOutW(dc, 12, y, line.c_str(), static_cast<int>(line.size()));
    y += 22;
  }
  SelectObject(dc, old_font);
}

}  // namespace lumora::democlient
