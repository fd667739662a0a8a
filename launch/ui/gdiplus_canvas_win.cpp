/*
 * Wraps GDI+ for the skin: a process-wide start/stop flag, image decoding from files or resources
 * into private premultiplied bitmaps, and font and brush caches that are created once and never
 * freed. GdiplusCanvas draws images, with an optional colour matrix, and plain or outlined text
 * through a caller's Graphics, using SkinText for fonts and brushes. Several helpers call
 * StartGdiplus themselves, so decoding or choosing a font works before any window exists.
 * GdiplusImage destructors check the running flag so they do not free into a stopped library.
 */
#include "gdiplus_canvas_win.h"

#include <objidl.h>

#include <cstring>
#include <map>
#include <utility>

#include "file_io.h"
#include "log.h"

namespace lumora {
namespace {

// Shared by StartGdiplus, StopGdiplus and the GdiplusImage destructor; the token is valid only
// while the flag is true.
ULONG_PTR gdiplus_token = 0;
bool gdiplus_running = false;

// A whole PNG/JPEG/BMP in memory decoded into a premultiplied 32-bit
// bitmap of its own, so neither a file nor a stream stays in use.
std::shared_ptr<GdiplusImage> DecodeImage(const void* bytes, size_t size) {
  StartGdiplus();
  // CreateStreamOnHGlobal with TRUE makes the stream own this block and free it on Release. Only
  // the failure path below frees it by hand.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!memory) return nullptr;
  if (void* target = GlobalLock(memory)) {
    std::memcpy(target, bytes, size);
    GlobalUnlock(memory);
  }
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
    GlobalFree(memory);
    return nullptr;
  }
  std::unique_ptr<GdiplusImage> result;
  {
    Gdiplus::Bitmap decoded(stream);
    if (decoded.GetLastStatus() == Gdiplus::Ok && decoded.GetWidth() > 0 &&
        decoded.GetHeight() > 0) {
      const UINT width = decoded.GetWidth();
      const UINT height = decoded.GetHeight();
      auto copy = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppPARGB);
      Gdiplus::Graphics graphics(copy.get());
      // Source-copy writes the pixels and alpha as they are, instead of blending them onto the new
      // transparent bitmap.
      graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
      if (copy->GetLastStatus() == Gdiplus::Ok &&
          graphics.DrawImage(&decoded, 0, 0, static_cast<INT>(width), static_cast<INT>(height)) ==
              Gdiplus::Ok) {
        result = std::make_unique<GdiplusImage>(std::move(copy));
      }
    }
  }
  stream->Release();
  // Null when decoding or copying failed; the stream and its memory are gone either way.
  return std::shared_ptr<GdiplusImage>(std::move(result));
}

// The face the system's font substitution table maps `name` to ("MS Shell
// Dlg" to "Tahoma", or a stand-in for a missing family); empty when none.
// GDI+ itself does not consult the table.
std::wstring SubstituteFace(const std::wstring& name) {
  wchar_t face[LF_FACESIZE] = {};
  // RegGetValueW takes the buffer size in bytes, not characters.
  DWORD size = sizeof face;
  if (RegGetValueW(HKEY_LOCAL_MACHINE,
                   L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes",
                   name.c_str(), RRF_RT_REG_SZ, nullptr, face, &size) != ERROR_SUCCESS) {
    return {};
  }
  return std::wstring(face).substr(0, std::wstring(face).find(L','));  // "Face,charset"
}

// The family `name`, else the family it is substituted by; null when GDI+
// knows neither.
Gdiplus::FontFamily* FamilyNamed(const std::wstring& name) {
  // The given name is tried first, then its substitute; an empty substitute (no table entry) is
  // skipped.
  for (const std::wstring& candidate : {name, SubstituteFace(name)}) {
    if (candidate.empty()) continue;
    auto* family = new Gdiplus::FontFamily(candidate.c_str());
    // The family is heap-allocated and ownership passes to the caller. A name GDI+ cannot resolve
    // fails here and is deleted.
    if (family->GetLastStatus() == Gdiplus::Ok && family->IsAvailable()) return family;
    delete family;
  }
  return nullptr;
}

Gdiplus::FontFamily* ChooseFamily() {
  StartGdiplus();
  // Order of preference: this family, the icon-title font (or their substitutes), then an
  // available generic sans-serif, then Tahoma.
  if (Gdiplus::FontFamily* family = FamilyNamed(L"微软雅黑")) return family;
  LOGFONTW icon_font{};
  if (SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof icon_font, &icon_font, 0)) {
    if (Gdiplus::FontFamily* family = FamilyNamed(icon_font.lfFaceName)) return family;
  }
  // GenericSansSerif can be null on some systems; a family that is not
  // available still lets GDI+ substitute when drawing.
  if (const Gdiplus::FontFamily* generic = Gdiplus::FontFamily::GenericSansSerif()) {
    // GenericSansSerif returns an object owned by GDI+, so a clone is returned for the caller to
    // own.
    if (generic->IsAvailable()) return generic->Clone();
  }
  return new Gdiplus::FontFamily(L"Tahoma");
}

Gdiplus::FontStyle FontStyleOf(int style) {
  // Style 1 is bold; every other value is regular.
  return style == 1 ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular;
}

}  // namespace

void StartGdiplus() {
  // A failed startup leaves the flag false, so the next call tries again.
  if (gdiplus_running) return;
  Gdiplus::GdiplusStartupInput input;
  gdiplus_running = Gdiplus::GdiplusStartup(&gdiplus_token, &input, nullptr) == Gdiplus::Ok;
}

void StopGdiplus() {
  if (!gdiplus_running) return;
  // The flag is cleared before shutdown so that GdiplusImage destructors running afterwards leak
  // their bitmaps instead of freeing them.
  gdiplus_running = false;
  Gdiplus::GdiplusShutdown(gdiplus_token);
}

bool GdiplusRunning() { return gdiplus_running; }

GdiplusImage::~GdiplusImage() {
  // Frames live to the process's end; freeing into a stopped GDI+ crashes.
  if (!gdiplus_running) static_cast<void>(bitmap_.release());
}

int GdiplusImage::Width() const { return static_cast<int>(bitmap_->GetWidth()); }
int GdiplusImage::Height() const { return static_cast<int>(bitmap_->GetHeight()); }

std::shared_ptr<GdiplusImage> LoadImageFile(const std::wstring& path) {
  // An empty file is reported as a read failure, not as a decode failure.
  if (!FileExists(path)) {
    LogError(L"文件不存在，无法获取图像引用,可能会导致崩溃问题,path=" + path);
    return nullptr;
  }
  std::string bytes;
  if (!ReadFileBytes(path, bytes) || bytes.empty()) {
    LogError(L"图像文件读取失败,path=" + path);
    return nullptr;
  }
  auto image = DecodeImage(bytes.data(), bytes.size());
  if (!image) LogError(L"图像文件无法解码,path=" + path);
  return image;
}

std::shared_ptr<GdiplusImage> LoadPngResource(HMODULE module, int id) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG");
  if (!found) return nullptr;
  HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = SizeofResource(module, found);
  if (!bytes || size == 0) return nullptr;
  // The resource bytes stay with the module; DecodeImage copies them into its own stream.
  return DecodeImage(bytes, size);
}

SkinText& SkinText::Get() {
  // The function-local statics run once, on the first call: the instance, then the lambda that
  // builds the shared fonts and brushes in a fixed order.
  static auto* text = new SkinText;  // fonts and brushes live to the process's end
  static const bool shared_made = [] {
    text->Regular12();
    text->Bold12();
    text->Bold18();
    text->Bold14();
    text->LightYellow();
    text->LightCyan();
    text->White();
    return true;
  }();
  // The cast only marks the one-time flag as used.
  static_cast<void>(shared_made);
  return *text;
}

const Gdiplus::FontFamily& SkinText::Family() {
  // ChooseFamily runs once, on the first call, and starts GDI+ itself; the family is never freed.
  static Gdiplus::FontFamily* family = ChooseFamily();
  return *family;
}

Gdiplus::Font& SkinText::FontFor(int size, int style) {
  static auto* fonts = new std::map<std::pair<int, int>, Gdiplus::Font*>;
  // operator[] inserts a null entry for a new key, so a font is built on the first request only.
  // FontFor(12, 1) then returns that same Font every time.
  Gdiplus::Font*& font = (*fonts)[{size, style}];
  if (!font) {
    font = new Gdiplus::Font(&Family(), static_cast<Gdiplus::REAL>(size), FontStyleOf(style),
                             Gdiplus::UnitPixel);
  }
  return *font;
}

Gdiplus::SolidBrush& SkinText::BrushFor(uint32_t argb) {
  static auto* brushes = new std::map<uint32_t, Gdiplus::SolidBrush*>;
  // Keyed by SkinBrushKey(argb): every colour that maps to the same key gets the brush made for
  // the first such colour.
  Gdiplus::SolidBrush*& brush = (*brushes)[SkinBrushKey(argb)];
  if (!brush) brush = new Gdiplus::SolidBrush(Gdiplus::Color(static_cast<Gdiplus::ARGB>(argb)));
  return *brush;
}

void PrepareSkinGraphics(Gdiplus::Graphics& graphics) {
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  // Grey-scale anti-aliasing: ClearType's coloured fringes assume an opaque
  // background, the layered surface is not.
  graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
}

void GdiplusCanvas::DrawImage(const SkinImage& image, const SkinRect& dest, SkinColorMode mode) {
  // An image from another SkinImage implementation, or one without a bitmap, is skipped silently.
  const auto* source = dynamic_cast<const GdiplusImage*>(&image);
  if (!source || !source->Get()) return;
  const Gdiplus::RectF rect(dest.x, dest.y, dest.width, dest.height);
  if (mode == SkinColorMode::kNormal) {
    graphics_.DrawImage(source->Get(), rect);
    return;
  }
  // The 25 values are read row by row into the 5x5 matrix.
  const std::array<float, 25> values = SkinColorMatrix(mode);
  Gdiplus::ColorMatrix matrix;
  for (int row = 0; row < 5; ++row) {
    for (int column = 0; column < 5; ++column) matrix.m[row][column] = values[row * 5 + column];
  }
  Gdiplus::ImageAttributes attributes;
  attributes.SetColorMatrix(&matrix);
  // This overload, with the whole image as the pixel source rectangle, is the one that accepts
  // image attributes.
  graphics_.DrawImage(source->Get(), rect, 0, 0, static_cast<Gdiplus::REAL>(source->Width()),
                      static_cast<Gdiplus::REAL>(source->Height()), Gdiplus::UnitPixel,
                      &attributes);
}

SkinSizeF GdiplusCanvas::MeasureText(const std::wstring& text, const SkinTextStyle& style) {
  if (text.empty()) return {};
  // Returns the bounds of the glyph outlines rather than a layout box, using the same family and
  // size that DrawOutlinedText puts into its path. An empty text or a failed bounds call gives
  // 0x0.
  Gdiplus::GraphicsPath path;
  Gdiplus::StringFormat format;  // a null format fails under some GDI+ versions
  path.AddString(text.c_str(), static_cast<INT>(text.size()), &SkinText::Get().Family(),
                 FontStyleOf(style.style), static_cast<Gdiplus::REAL>(style.size),
                 Gdiplus::PointF(0, 0), &format);
  Gdiplus::RectF bounds;
  if (path.GetBounds(&bounds) != Gdiplus::Ok) return {};
  return {bounds.Width, bounds.Height};
}

void GdiplusCanvas::DrawText(const std::wstring& text, float x, float y,
                             const SkinTextStyle& style) {
  if (text.empty()) return;
  SkinText& resources = SkinText::Get();
  // The cached font and brush for the style are used, with whatever text hint the caller's
  // Graphics has.
  graphics_.DrawString(text.c_str(), static_cast<INT>(text.size()),
                       &resources.FontFor(style.size, style.style), Gdiplus::PointF(x, y),
                       &resources.BrushFor(style.color));
}

void GdiplusCanvas::DrawOutlinedText(const std::wstring& text, float x, float y,
                                     const SkinTextStyle& style) {
  if (text.empty()) return;
  SkinText& resources = SkinText::Get();
  Gdiplus::GraphicsPath path;
  Gdiplus::StringFormat format;
  path.AddString(text.c_str(), static_cast<INT>(text.size()), &resources.Family(),
                 FontStyleOf(style.style), static_cast<Gdiplus::REAL>(style.size),
                 Gdiplus::PointF(x, y), &format);
  // The 2-pixel black stroke is drawn first and the fill on top, so the fill covers its inner half
  // and about one pixel of outline shows. Miter joins keep glyph corners sharp.
  Gdiplus::Pen outline(Gdiplus::Color(0xFF000000u), 2.0f);
  outline.SetLineJoin(Gdiplus::LineJoinMiter);
  graphics_.DrawPath(&outline, &path);
  graphics_.FillPath(&resources.BrushFor(style.color), &path);
}

}  // namespace lumora
