// The skin's drawing on GDI+: the library's start and stop, the text
// resources (font family, font and brush caches, the shared fonts and
// brushes), images loaded from files or resources, and SkinCanvas on a
// GDI+ graphics. Main thread only.
#pragma once

#include <windows.h>
// GDI+ needs the COM declarations the lean Windows headers leave out.
#include <objidl.h>

#include <gdiplus.h>

#include <memory>
#include <string>

#include "skin_canvas.h"

namespace lumora {

// Starts GDI+ for the process (once; later calls do nothing). The main
// window starts it at creation; tools and tests call it before painting.
void StartGdiplus();
// Stops GDI+ at the end of the process. Objects still alive then are left
// to the process's end rather than freed into a stopped library.
void StopGdiplus();
bool GdiplusRunning();

// A GDI+ bitmap behind the widgets' image interface.
class GdiplusImage : public SkinImage {
 public:
  explicit GdiplusImage(std::unique_ptr<Gdiplus::Bitmap> bitmap) : bitmap_(std::move(bitmap)) {}
  ~GdiplusImage() override;
  int Width() const override;
  int Height() const override;
  Gdiplus::Bitmap* Get() const { return bitmap_.get(); }

 private:
  std::unique_ptr<Gdiplus::Bitmap> bitmap_;
};

// The image file at `path`, or null: a missing file logs "文件不存在，无法
// 获取图像引用,可能会导致崩溃问题,path=" with the path to the error log, a file
// GDI+ cannot read logs that it is unreadable.
std::shared_ptr<GdiplusImage> LoadImageFile(const std::wstring& path);
// A PNG embedded as resource `id` of type "PNG" in `module`, or null.
std::shared_ptr<GdiplusImage> LoadPngResource(HMODULE module, int id);

// The text resources. Fonts are of the family "微软雅黑", or of the system's
// icon-title font where that family is missing, sized in pixels.
class SkinText {
 public:
  // The shared fonts and brushes: 12 regular, 12, 18 and 14 bold; the
  // colours 0xFFFFFFBA, 0xFFD4F7F3 and white. Created on first use.
  static SkinText& Get();

  const Gdiplus::FontFamily& Family();
  // One font per (size, style), kept for the process's life.
  Gdiplus::Font& FontFor(int size, int style);
  // One solid brush per colour, matched on red, green and blue only: the
  // first colour asked for with those bytes gives the brush.
  Gdiplus::SolidBrush& BrushFor(uint32_t argb);

  Gdiplus::Font& Regular12() { return FontFor(12, 0); }
  Gdiplus::Font& Bold12() { return FontFor(12, 1); }
  Gdiplus::Font& Bold18() { return FontFor(18, 1); }
  Gdiplus::Font& Bold14() { return FontFor(14, 1); }
  Gdiplus::SolidBrush& LightYellow() { return BrushFor(0xFFFFFFBAu); }
  Gdiplus::SolidBrush& LightCyan() { return BrushFor(0xFFD4F7F3u); }
  Gdiplus::SolidBrush& White() { return BrushFor(0xFFFFFFFFu); }

 private:
  SkinText() = default;
};

// SkinCanvas drawing through `graphics` (which the caller set up).
class GdiplusCanvas : public SkinCanvas {
 public:
  explicit GdiplusCanvas(Gdiplus::Graphics& graphics) : graphics_(graphics) {}
  void DrawImage(const SkinImage& image, const SkinRect& dest, SkinColorMode mode) override;
  SkinSizeF MeasureText(const std::wstring& text, const SkinTextStyle& style) override;
  void DrawText(const std::wstring& text, float x, float y, const SkinTextStyle& style) override;
  void DrawOutlinedText(const std::wstring& text, float x, float y,
                        const SkinTextStyle& style) override;

 private:
  Gdiplus::Graphics& graphics_;
};

// Anti-aliased shapes and text, high-quality bicubic scaling.
void PrepareSkinGraphics(Gdiplus::Graphics& graphics);

}  // namespace lumora
