/*
 * Paints skin frames into 32-bit DIB surfaces. A frame's static widgets are drawn once into a
 * per-frame layer, kept in a map until DropStaticLayer. Each paint blends that layer into a fresh
 * surface and draws the overlay widgets on top, and PushLayeredSurface hands the result to
 * UpdateLayeredWindow. The bottom border strip is painted separately, holding only the "about"
 * label. RenderFrameOffscreen runs the same steps without a window and gathers the pixels into one
 * buffer.
 */
#include "frame_painter_win.h"

#include <algorithm>
#include <map>

#include "gdiplus_canvas_win.h"
#include "log.h"
#include "skin_window_win.h"

namespace lumora {
namespace {

std::map<const UIFrame*, std::unique_ptr<SkinSurface>>& StaticLayers() {
  // Created on first use and never destroyed; the map is keyed by frame address.
  static auto* layers = new std::map<const UIFrame*, std::unique_ptr<SkinSurface>>;
  return *layers;
}

void DrawWidgets(SkinSurface& surface, const std::vector<UIWidget*>& widgets) {
  std::unique_ptr<Gdiplus::Graphics> graphics = surface.Graphics();
  GdiplusCanvas canvas(*graphics);
  for (UIWidget* widget : widgets) widget->Draw(canvas);
}

}  // namespace

// The GDI+ wrapper goes first because it points into the DIB's pixels. The original bitmap is
// selected back before the DC is deleted, so the bitmap is no longer held by any DC when it is
// deleted.
SkinSurface::~SkinSurface() {
  wrapper_.reset();
  if (dc_) {
    if (old_bitmap_) SelectObject(dc_, old_bitmap_);
    DeleteDC(dc_);
  }
  if (bitmap_) DeleteObject(bitmap_);
}

bool SkinSurface::Create(int width, int height, HDC compatibleWith, const wchar_t* dibFailure) {
  // A surface is created only once: a second call, or a zero or negative size, fails without
  // changing anything.
  if (dc_ || width <= 0 || height <= 0) return false;
  dc_ = CreateCompatibleDC(compatibleWith);
  if (!dc_) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down: row 0 is the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap_) {
    pixels_ = static_cast<uint32_t*>(bits);
  } else {
    // If the DIB fails, a device-dependent bitmap is used instead. pixels_ then stays null, so
    // drawing goes through the DC and the pixels cannot be read.
    LogError(dibFailure);
    // With no DC to match, the screen DC is borrowed and released at once.
    HDC screen = compatibleWith ? compatibleWith : GetDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(screen, width, height);
    if (!compatibleWith) ReleaseDC(nullptr, screen);
    if (!bitmap_) return false;
  }
  old_bitmap_ = SelectObject(dc_, bitmap_);
  width_ = width;
  height_ = height;
  return true;
}

// Each call replaces wrapper_, so a Graphics from an earlier call must be destroyed first, and
// likewise before the surface itself is destroyed.
std::unique_ptr<Gdiplus::Graphics> SkinSurface::Graphics() {
  StartGdiplus();
  GdiFlush();  // GDI's pending drawing lands before GDI+ reads the pixels
  std::unique_ptr<Gdiplus::Graphics> graphics;
  // The stride is width_ * 4 bytes: 300 px gives 1200 bytes per row with no padding, which matches
  // a 32-bit DIB.
  if (pixels_) {
    // GDI+ on the DIB's own pixels as premultiplied ARGB keeps alpha; a
    // graphics on the device context would treat them as opaque RGB.
    wrapper_ = std::make_unique<Gdiplus::Bitmap>(width_, height_, width_ * 4, PixelFormat32bppPARGB,
                                                 reinterpret_cast<BYTE*>(pixels_));
    graphics = std::make_unique<Gdiplus::Graphics>(wrapper_.get());
  } else {
    graphics = std::make_unique<Gdiplus::Graphics>(dc_);
  }
  PrepareSkinGraphics(*graphics);
  return graphics;
}

SkinSurface* StaticLayerOf(const UIFrame& frame) {
  const auto found = StaticLayers().find(&frame);
  return found == StaticLayers().end() ? nullptr : found->second.get();
}

void DropStaticLayer(UIFrame& frame) { StaticLayers().erase(&frame); }

SkinSurface* EnsureStaticLayer(UIFrame& frame, int clientWidth, int clientHeight,
                               HDC compatibleWith) {
  if (!frame.background) return nullptr;
  // An existing layer is returned as it is, at the size it was made, even if the client size has
  // changed since.
  if (SkinSurface* existing = StaticLayerOf(frame)) return existing;
  auto layer = std::make_unique<SkinSurface>();
  // A failed creation stores nothing, so the next paint tries again.
  if (!layer->Create(clientWidth, clientHeight, compatibleWith, L"create 32 bitmap failed!")) {
    return nullptr;
  }
  std::vector<UIWidget*> cached;
  for (UIWidget* widget : frame.Widgets()) {
    if (InStaticLayer(frame, *widget)) cached.push_back(widget);
  }
  DrawWidgets(*layer, cached);
  SkinSurface* raw = layer.get();
  StaticLayers()[&frame] = std::move(layer);
  return raw;
}

std::unique_ptr<SkinSurface> PaintFrameSurface(UIFrame& frame, int clientWidth, int clientHeight,
                                               HDC compatibleWith) {
  // The width is the client width and the height comes from FrameSurfaceHeight; both are recorded
  // on the frame.
  frame.surfaceWidth = clientWidth;
  frame.surfaceHeight = FrameSurfaceHeight(frame, clientHeight);
  auto surface = std::make_unique<SkinSurface>();
  if (!surface->Create(frame.surfaceWidth, frame.surfaceHeight, compatibleWith,
                       L"create 32 bitmap failed!")) {
    return nullptr;
  }
  if (const SkinSurface* layer = StaticLayerOf(frame)) {
    // Only the overlap is blended: an 800 x 600 layer into a 1024 x 500 surface copies 800 x 500.
    const int width = std::min(layer->Width(), surface->Width());
    const int height = std::min(layer->Height(), surface->Height());
    // AC_SRC_ALPHA uses the layer's per-pixel alpha, which must be premultiplied, as PARGB drawing
    // leaves it.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(surface->Dc(), 0, 0, width, height, layer->Dc(), 0, 0, width, height, blend);
  }
  std::vector<UIWidget*> overlay;
  for (UIWidget* widget : frame.Widgets()) {
    if (InOverlayPass(frame, *widget)) overlay.push_back(widget);
  }
  DrawWidgets(*surface, overlay);
  return surface;
}

std::unique_ptr<SkinSurface> PaintBottomStrip(UIFrame& frame, int clientWidth, int clientHeight,
                                              const std::wstring& aboutText, HDC compatibleWith) {
  // Frames without a border get no strip.
  if (!frame.border.present) return nullptr;
  const SkinBox box = FrameBorderStrips(frame, clientWidth, clientHeight).bottom;
  auto strip = std::make_unique<SkinSurface>();
  if (!strip->Create(box.width, box.height, compatibleWith, L"create 32 bitmap failed")) {
    return nullptr;
  }
  // Only the "about" label is drawn, and its text is overwritten with aboutText on every call.
  if (UILabel* about = frame.FindLabel(L"about")) {
    about->text = aboutText;
    DrawWidgets(*strip, {about});
  }
  return strip;
}

bool PushLayeredSurface(HWND window, HDC window_dc, const SkinSurface& surface) {
  RECT outer{};
  GetWindowRect(window, &outer);
  // The window's current screen position is passed so the push does not move the window, while its
  // size becomes the surface's size.
  POINT position{outer.left, outer.top};
  SIZE size{surface.Width(), surface.Height()};
  POINT source{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  GdiFlush();
  return UpdateLayeredWindow(window, window_dc, &position, &size, surface.Dc(), &source, 0, &blend,
                             ULW_ALPHA) != FALSE;
}

std::vector<uint32_t> RenderFrameOffscreen(UIFrame& frame, int width, int height,
                                           const std::wstring& aboutText) {
  // Non-positive sizes give an empty buffer before any state changes.
  if (width <= 0 || height <= 0) return {};
  StartGdiplus();
  // The current frame is switched for the painting and restored before the pixels are read. The
  // widgets are loaded and laid out anew on every call.
  UIFrame* previous = CurrentFrame();
  SetCurrentFrameRef(&frame);
  for (UIWidget* widget : frame.Widgets()) widget->Load();
  frame.widgetsLoaded = true;
  LayoutFrame(frame, width, height, false);
  // The old layer is dropped so that it is rebuilt at this size.
  DropStaticLayer(frame);
  EnsureStaticLayer(frame, width, height, nullptr);
  std::unique_ptr<SkinSurface> surface = PaintFrameSurface(frame, width, height, nullptr);
  std::unique_ptr<SkinSurface> bottom = PaintBottomStrip(frame, width, height, aboutText, nullptr);
  SetCurrentFrameRef(previous);

  // Row-major with one ARGB value per pixel, zero where nothing is drawn: pixel (2, 1) of a 4-wide
  // buffer is at index 1 * 4 + 2 = 6.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
  // Copies a box from the source, or fills it with `fill` when the source is null, skipping any
  // pixel that falls outside the buffer.
  const auto put = [&](const SkinBox& box, const SkinSurface* source, uint32_t fill) {
    for (int row = 0; row < box.height; ++row) {
      const int y = box.top + row;
      if (y < 0 || y >= height) continue;
      for (int column = 0; column < box.width; ++column) {
        const int x = box.left + column;
        if (x < 0 || x >= width) continue;
        pixels[static_cast<size_t>(y) * width + x] =
            source ? source->Pixels()[static_cast<size_t>(row) * source->Width() + column] : fill;
      }
    }
  };
  if (surface) {
    // A surface without DIB pixels gives an empty result.
    if (!surface->Pixels()) return {};
    GdiFlush();
    put({0, 0, surface->Width(), surface->Height()}, surface.get(), 0);
  }
  if (frame.border.present) {
    const BorderStrips strips = FrameBorderStrips(frame, width, height);
    // The side strips are filled with opaque black rather than painted.
    put(strips.left, nullptr, 0xFF000000u);
    put(strips.right, nullptr, 0xFF000000u);
    if (bottom && bottom->Pixels()) put(strips.bottom, bottom.get(), 0);
  }
  return pixels;
}

}  // namespace lumora
