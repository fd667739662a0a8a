// The surface a frame is painted on, as the widgets see it. The window
// layer implements it with GDI+; tests record the calls. Coordinates are
// pixels of the surface, y downwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui_widgets.h"

namespace lumora {

struct SkinRect {
  float x = 0, y = 0, width = 0, height = 0;
};

// How an image's colours are shown: as they are, darkened for a pressed
// button, brightened for one under the mouse.
enum class SkinColorMode { kNormal, kPressed, kHover };

// A label's text appearance: the font is the skin's family at `size`
// pixels in `style` (UILabel::Style); `color` is ARGB.
struct SkinTextStyle {
  int size = 12;
  int style = 0;
  uint32_t color = 0xFFFFFFFFu;
};

class SkinCanvas {
 public:
  virtual ~SkinCanvas() = default;
  // The whole image, stretched into `dest`.
  virtual void DrawImage(const SkinImage& image, const SkinRect& dest, SkinColorMode mode) = 0;
  // Tight bounds of `text` laid out as a path in the style's font.
  virtual SkinSizeF MeasureText(const std::wstring& text, const SkinTextStyle& style) = 0;
  // The text with its top-left layout origin at (x, y).
  virtual void DrawText(const std::wstring& text, float x, float y, const SkinTextStyle& style) = 0;
  // As DrawText, with a black outline around the glyphs.
  virtual void DrawOutlinedText(const std::wstring& text, float x, float y,
                                const SkinTextStyle& style) = 0;
};

// The 5 x 5 colour matrix (row-major, rows R G B A W) a mode applies:
// pressed halves red, green and blue and adds 0.05; hover multiplies them
// by 1.2 and adds 0.05; alpha is never changed.
std::array<float, 25> SkinColorMatrix(SkinColorMode mode);

// Solid brushes are shared by colour, compared on red, green and blue only:
// two colours with the same key use one brush whatever their alpha.
uint32_t SkinBrushKey(uint32_t argb);

}  // namespace lumora
