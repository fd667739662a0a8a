/*
 * Keeps a 32-bit top-down DIB section selected into a memory DC and rebuilds it only when the
 * window's size changes. Present paints a gradient and two centred lines of text into it, makes
 * every pixel opaque, and hands it to UpdateLayeredWindow at the window's screen position. Release
 * restores the DC's original bitmap before deleting the DC and the DIB.
 */
#include "layered_surface_win.h"

namespace lumora {

LayeredSurface::~LayeredSurface() { Release(); }

// The DIB is deselected first because GDI cannot delete a bitmap while it is still selected into a
// DC.
void LayeredSurface::Release() {
  if (dc_) {
    SelectObject(dc_, old_bitmap_);
    DeleteDC(dc_);
  }
  if (bitmap_) DeleteObject(bitmap_);
  dc_ = nullptr;
  bitmap_ = nullptr;
  pixels_ = nullptr;
  size_ = SIZE{0, 0};
}

bool LayeredSurface::Ensure(int width, int height) {
  // Same size: the existing DC and pixels are reused, and Present repaints them completely.
  if (dc_ && size_.cx == width && size_.cy == height) return true;
  Release();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes row 0 the top, so pixels_ + y * width is row y counted from the top.
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  dc_ = CreateCompatibleDC(screen);
  bitmap_ = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  // A partial failure releases whichever of the DC or the DIB was created, leaving every member
  // empty.
  if (!dc_ || !bitmap_) {
    Release();
    return false;
  }
  old_bitmap_ = SelectObject(dc_, bitmap_);
  pixels_ = static_cast<DWORD*>(bits);
  size_ = SIZE{width, height};
  return true;
}

bool LayeredSurface::Present(HWND window, const std::wstring& title, const std::wstring& status) {
  RECT rect;
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0 || !Ensure(width, height)) return false;

  // A dark vertical gradient.
  for (int y = 0; y < height; ++y) {
    // The shade runs from 40 at the top towards 100 at the bottom. With height 300 and y 150 the
    // shade is 70, so blue is 70 and green and red are 35, giving 0xFF232346.
    const DWORD shade = static_cast<DWORD>(40 + 60 * y / height);
    const DWORD pixel = 0xFF000000 | (shade / 2 << 16) | (shade / 2 << 8) | shade;
    DWORD* row = pixels_ + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) row[x] = pixel;
  }
  // GdiFlush here lets GDI see the direct pixel writes before it draws text. The second flush lets
  // the alpha loop see the finished text.
  GdiFlush();
  SetBkMode(dc_, TRANSPARENT);
  SetTextColor(dc_, RGB(235, 235, 245));
  HFONT font = CreateFontW(-28, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY,
                           0, L"Microsoft YaHei");
  HGDIOBJ old_font = SelectObject(dc_, font);
  RECT title_rect{0, height / 3, width, height / 3 + 40};
  DrawTextW(dc_, title.c_str(), static_cast<int>(title.size()), &title_rect,
            DT_CENTER | DT_SINGLELINE);
  HFONT small = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                            CLEARTYPE_QUALITY, 0, L"Microsoft YaHei");
  SelectObject(dc_, small);
  RECT status_rect{20, height - 60, width - 20, height - 30};
  DrawTextW(dc_, status.c_str(), static_cast<int>(status.size()), &status_rect,
            DT_CENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  SelectObject(dc_, old_font);
  DeleteObject(font);
  DeleteObject(small);
  GdiFlush();
  // GDI text clears the alpha byte: the placeholder is opaque everywhere.
  for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) pixels_[i] |= 0xFF000000;

  POINT origin{rect.left, rect.top};
  POINT source{0, 0};
  // With a constant alpha of 255 and AC_SRC_ALPHA, only the per-pixel alpha counts, and every
  // pixel was set to 255.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  return UpdateLayeredWindow(window, nullptr, &origin, &size_, dc_, &source, 0, &blend,
                             ULW_ALPHA) != 0;
}

}  // namespace lumora
