/*
 * Implements the skin file's value rules as pure functions with no shared state: numbers go
 * through ParseInteger on the widened text and are clamped to int, colours and borders are split
 * on commas and each part is read by that number rule, and anchor and pivot words are exact,
 * case-sensitive matches.
 */
#include "skin_rules.h"

#include <climits>
#include <cstring>
#include <vector>

#include "parse_integer.h"
#include "text.h"

namespace lumora {
namespace {

// Null never matches, so every word reader treats an absent attribute like an unknown word.
bool Equals(const char* value, const char* word) {
  return value != nullptr && std::strcmp(value, word) == 0;
}

}  // namespace

std::vector<std::string> SplitCommas(std::string_view text) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Each pass takes one part, and the last part runs to the end: "a,,b" yields "a", "", "b", and
  // an empty text yields one empty part.
  for (;;) {
    const size_t comma = text.find(',', start);
    parts.emplace_back(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) return parts;
    start = comma + 1;
  }
}

int SkinNumber(const char* value) {
  if (!value) return 0;
  const long long number = ParseInteger(Widen(value));
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return static_cast<int>(number);
}

bool SkinBool(const char* value) { return Equals(value, "true"); }

uint32_t SkinColor(const char* value) {
  // Without a comma the value is opaque white, so "255" alone gives 0xFFFFFFFF.
  if (!value || !std::strchr(value, ',')) return 0xFFFFFFFFu;
  const std::vector<std::string> parts = SplitCommas(value);
  const auto channel = [&parts](size_t i) -> uint32_t {
    // Only the low byte is kept: "300,0,0" gives red 300 & 0xFF = 44, and "-1" gives 255.
    return static_cast<uint32_t>(SkinNumber(parts[i].c_str())) & 0xFFu;
  };
  uint32_t red = channel(0), green = 255, blue = 255;
  // With two parts green and blue stay 255, so "0,5" gives 0xFF00FFFF.
  if (parts.size() >= 3) {
    green = channel(1);
    blue = channel(2);
  }
  return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

int SkinPosTypeFrom(const char* value, int current) {
  static const struct {
    const char* word;
    int posType;
  } kWords[] = {{"TopLeft", kPosTopLeft},         {"TopRight", kPosTopRight},
                {"BottomRight", kPosBottomRight}, {"BottomLeft", kPosBottomLeft},
                {"Bottom", kPosBottom},           {"Center", kPosCenter}};
  // Whole strings are compared, so "Bottom" never matches "BottomRight".
  for (const auto& word : kWords) {
    if (Equals(value, word.word)) return word.posType;
  }
  return current;
}

int SkinPivotFrom(const char* value) {
  if (Equals(value, "Bottom")) return kPivotBottom;
  if (Equals(value, "Right")) return kPivotRight;
  if (Equals(value, "Center")) return kPivotCenter;
  return kPivotNone;
}

SkinBorder SkinBorderFrom(const char* value) {
  SkinBorder border;
  if (!value) return border;
  // This is set before the part count is checked, so a malformed value is still present, with zero
  // widths.
  border.present = true;
  const std::vector<std::string> parts = SplitCommas(value);
  // The parts are read as top, bottom, left, right, which is not the struct's field order.
  if (parts.size() != 4) return border;
  border.top = SkinNumber(parts[0].c_str());
  border.bottom = SkinNumber(parts[1].c_str());
  border.left = SkinNumber(parts[2].c_str());
  border.right = SkinNumber(parts[3].c_str());
  return border;
}

SkinPoint ResolveSkinPosition(int posType, SkinPoint position, int width, int height,
                              std::wstring_view name) {
  // Widened before adding: a hostile skin's huge offsets must not overflow.
  const auto sum = [](long long a, long long b) {
    const long long value = a + b;
    return static_cast<int>(value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : value);
  };
  switch (posType) {
    case kPosTopRight:
      // Right anchors add the width, so the offset is negative: width 800 and x -100 give 700.
      return {sum(width, position.x), position.y};
    case kPosBottomRight:
      return {sum(width, position.x), sum(height, position.y)};
    case kPosBottomLeft:
      return {position.x, sum(height, position.y)};
    case kPosBottom:
      return {sum(width / 2, position.x), name == L"about" ? position.y : sum(height, position.y)};
    case kPosCenter:
      return {sum(width / 2, position.x), sum(height / 2, position.y)};
    default:
      return position;
  }
}

}  // namespace lumora
