// Painting a skin frame into 32-bit surfaces with GDI+, without a window:
// the cached static layer (background and sprites), the surface of one
// paint (static layer plus the widgets redrawn every time), the border
// strips, and a whole frame rendered offscreen for tests and tools. The
// window (skin_window_win.cpp) hands these surfaces to the system.
// Main thread only.
#pragma once

#include <windows.h>
// GDI+ needs the COM declarations the lean Windows headers leave out.
#include <objidl.h>

#include <gdiplus.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame_surface.h"
#include "ui_frame.h"

namespace lumora {

// A memory device context holding a 32-bit top-down DIB section, or a
// compatible bitmap when no DIB section can be made. Pixels are BGRA,
// premultiplied, zero (transparent black) when created.
class SkinSurface {
 public:
  SkinSurface() = default;
  ~SkinSurface();
  SkinSurface(const SkinSurface&) = delete;
  SkinSurface& operator=(const SkinSurface&) = delete;

  // False when not even a compatible bitmap could be made. A failed DIB
  // section writes `dibFailure` to the error log.
  bool Create(int width, int height, HDC compatibleWith, const wchar_t* dibFailure);

  HDC Dc() const { return dc_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Null on the compatible-bitmap fallback.
  uint32_t* Pixels() const { return pixels_; }
  // A graphics drawing onto the surface (alpha kept on a DIB section), set
  // up for the skin: anti-aliased, high-quality bicubic.
  std::unique_ptr<Gdiplus::Graphics> Graphics();

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  uint32_t* pixels_ = nullptr;
  int width_ = 0, height_ = 0;
  std::unique_ptr<Gdiplus::Bitmap> wrapper_;  // the DIB's pixels seen by GDI+
};

// The frame's static layer, built at client size when the frame has a
// background and none exists; null otherwise.
SkinSurface* EnsureStaticLayer(UIFrame& frame, int clientWidth, int clientHeight,
                               HDC compatibleWith);
SkinSurface* StaticLayerOf(const UIFrame& frame);
// DropStaticLayer (skin_window_win.h) frees it.

// One paint's surface: client width by FrameSurfaceHeight, the static
// layer blended in, then the overlay widgets drawn in list order.
std::unique_ptr<SkinSurface> PaintFrameSurface(UIFrame& frame, int clientWidth, int clientHeight,
                                               HDC compatibleWith);

// The bottom border strip: transparent, with the frame's "about" label (its
// text set to `aboutText`) drawn on it. Null without a border.
std::unique_ptr<SkinSurface> PaintBottomStrip(UIFrame& frame, int clientWidth, int clientHeight,
                                              const std::wstring& aboutText, HDC compatibleWith);

// Hands `surface` to the layered `window` at the window's position and the
// surface's size, per-pixel alpha. False when the system refuses (the
// window is not layered): the caller copies the surface instead.
bool PushLayeredSurface(HWND window, HDC window_dc, const SkinSurface& surface);

// A frame as the window shows it at `width` x `height`: laid out, its static
// layer rebuilt, one paint, and with a border the left and right strips as
// opaque black bars and the bottom strip in place. The frame is the current
// one while it paints (widgets scale by it); the current frame is restored.
// Widgets are loaded first if they are not; their environment must resolve
// positions against the same size. Top-down BGRA, premultiplied; rows below
// a top band stay transparent. Empty when the surfaces cannot be made.
std::vector<uint32_t> RenderFrameOffscreen(UIFrame& frame, int width, int height,
                                           const std::wstring& aboutText);

}  // namespace lumora
