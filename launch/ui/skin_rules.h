// The skin layout file's value rules, as pure functions: the lenient number
// rule, colours, booleans, the anchor and pivot words, borders, and where a
// widget's position lands on a window of a given size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// Anchor corners (the `posType` attribute).
enum SkinPosType : int {
  kPosTopLeft = 0,
  kPosTopRight = 1,
  kPosBottomRight = 2,
  kPosBottomLeft = 3,
  kPosBottom = 4,
  kPosCenter = 5,
};

// Which point of a widget its position denotes (the `pivot` attribute).
enum SkinPivot : int { kPivotNone = 0, kPivotBottom = 1, kPivotRight = 2, kPivotCenter = 3 };

struct SkinPoint {
  int x = 0;
  int y = 0;
  bool operator==(const SkinPoint& other) const { return x == other.x && y == other.y; }
};

struct SkinBorder {
  bool present = false;  // the attribute was there (even when malformed)
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Keeps the digits, a "-" in the first position and "."; reads the kept text
// as a decimal integer up to the point. Absent or digitless: 0. Clamped to
// the int range.
int SkinNumber(const char* value);
// The parts between commas, empty ones kept: "a,,b" has three.
std::vector<std::string> SplitCommas(std::string_view text);
// Exactly "true".
bool SkinBool(const char* value);
// "r,g,b" by the number rule, each cut to 8 bits, alpha 0xFF. Without a comma
// white; with one comma only red is taken.
uint32_t SkinColor(const char* value);
// The anchor word; an unknown or absent word leaves `current`.
int SkinPosTypeFrom(const char* value, int current);
// "Bottom", "Right", "Center"; anything else kPivotNone.
int SkinPivotFrom(const char* value);
// "top,bottom,left,right": exactly four parts, else all widths stay 0.
SkinBorder SkinBorderFrom(const char* value);

// The resolved position of a widget named `name` at `position` with anchor
// `posType` on a window of outer size `width` x `height`. Halving truncates
// toward zero; a widget named "about" anchored at the bottom keeps its y.
SkinPoint ResolveSkinPosition(int posType, SkinPoint position, int width, int height,
                              std::wstring_view name);

}  // namespace lumora
