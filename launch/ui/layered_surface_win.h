// The main window's face until the skin paints it: a 32-bit surface pushed
// with UpdateLayeredWindow, so the per-pixel-alpha path runs from the start.
#pragma once

#include <windows.h>

#include <string>

namespace lumora {

class LayeredSurface {
 public:
  LayeredSurface() = default;
  ~LayeredSurface();
  LayeredSurface(const LayeredSurface&) = delete;
  LayeredSurface& operator=(const LayeredSurface&) = delete;

  // Draws the placeholder (title, stage, status) and pushes it to `window`.
  // False when the layered update failed (the window is not layered).
  bool Present(HWND window, const std::wstring& title, const std::wstring& status);
  // The last surface's pixels (BGRA, premultiplied, top-down), for checks.
  const DWORD* Pixels() const { return pixels_; }
  SIZE Size() const { return size_; }

 private:
  bool Ensure(int width, int height);
  void Release();

  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  DWORD* pixels_ = nullptr;
  SIZE size_{0, 0};
};

}  // namespace lumora
