/*
 * Computes each image mode's colour matrix and the key under which solid brushes are shared.
 */
#include "skin_canvas.h"

namespace lumora {

std::array<float, 25> SkinColorMatrix(SkinColorMode mode) {
  float factor = 1.0f;
  float offset = 0.0f;
  if (mode == SkinColorMode::kPressed) {
    factor = 0.5f;
    offset = 0.05f;
  } else if (mode == SkinColorMode::kHover) {
    factor = 1.2f;
    offset = 0.05f;
  }
  // The offsets sit in the W row. For example, pressed maps a red of 0.6 to 0.6 × 0.5 + 0.05 =
  // 0.35.
  return {factor, 0,      0,      0, 0,  //
          0,      factor, 0,      0, 0,  //
          0,      0,      factor, 0, 0,  //
          0,      0,      0,      1, 0,  //
          offset, offset, offset, 0, 1};
}

uint32_t SkinBrushKey(uint32_t argb) { return argb & 0x00FFFFFFu; }

}  // namespace lumora
