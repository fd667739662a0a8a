/*
 * Tests the skin attribute parsers and the window position resolver: numbers, exact booleans,
 * colours, anchor and pivot words, borders and anchored positions. Each test runs a table of cases
 * through one free function and compares its result, so no state is shared between tests.
 */
#include "skin_rules.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace lumora {
namespace {

// The table pins the parser's edge cases: "12.5" and "12px" give 12, a minus counts only in front
// ("x-3" gives 3), "1-2" reads as 12, and values beyond int range clamp to 2147483647 and
// -2147483648.
TEST(SkinRules, Numbers) {
  struct Case {
    const char* value;
    int expected;
  } cases[] = {
      {nullptr, 0},
      {"", 0},
      {"12", 12},
      {"12.5", 12},
      {"12px", 12},
      {"-120", -120},
      {"x-3", 3},
      {"abc", 0},
      {"1-2", 12},
      {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
  };
  for (const Case& c : cases) {
    // A null value is streamed as "(absent)" because streaming a null char pointer is undefined.
    EXPECT_EQ(SkinNumber(c.value), c.expected) << (c.value ? c.value : "(absent)");
  }
}

// Only the exact lowercase "true" is true: other casings, "1", "yes", a trailing space and the
// empty string all read false.
TEST(SkinRules, BooleansAreExactlyTrue) {
  EXPECT_TRUE(SkinBool("true"));
  for (const char* value : {"True", "TRUE", "1", "yes", "true ", ""}) {
    EXPECT_FALSE(SkinBool(value)) << value;
  }
  EXPECT_FALSE(SkinBool(nullptr));
}

// Results are 0xAARRGGBB with alpha always FF. Fewer than three parts leave the default white
// apart from red ("16,0" gives 0xFF10FFFF). Each part keeps its low byte ("256,257,-1" gives 00,
// 01, FF). A fourth part is ignored, and non-numeric parts read 0.
TEST(SkinRules, Colours) {
  struct Case {
    const char* value;
    uint32_t expected;
  } cases[] = {
      {nullptr, 0xFFFFFFFFu},   {"255", 0xFFFFFFFFu},   {"0,128,255", 0xFF0080FFu},
      {"255,0", 0xFFFFFFFFu},   {"16,0", 0xFF10FFFFu},  {"256,257,-1", 0xFF0001FFu},
      {"1,2,3,4", 0xFF010203u}, {"a,b,c", 0xFF000000u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SkinColor(c.value), c.expected) << (c.value ? c.value : "(absent)");
  }
}

// Anchor words match case-sensitively, and an unknown or null word falls back to the default
// passed in. A pivot word without a mapping, such as "Left", gives kPivotNone.
TEST(SkinRules, AnchorAndPivotWords) {
  EXPECT_EQ(SkinPosTypeFrom("TopRight", kPosTopLeft), kPosTopRight);
  EXPECT_EQ(SkinPosTypeFrom("Center", kPosTopLeft), kPosCenter);
  EXPECT_EQ(SkinPosTypeFrom("topright", kPosBottom), kPosBottom) << "case-sensitive";
  EXPECT_EQ(SkinPosTypeFrom(nullptr, kPosTopLeft), kPosTopLeft);
  EXPECT_EQ(SkinPivotFrom("Bottom"), kPivotBottom);
  EXPECT_EQ(SkinPivotFrom("Right"), kPivotRight);
  EXPECT_EQ(SkinPivotFrom("Center"), kPivotCenter);
  EXPECT_EQ(SkinPivotFrom("Left"), kPivotNone);
}

// The parts are read in the order top, bottom, left, right. A two-part value still counts as
// present but leaves all four sides 0.
TEST(SkinRules, Borders) {
  const SkinBorder four = SkinBorderFrom("1,2,3,4");
  EXPECT_TRUE(four.present);
  EXPECT_EQ(four.top, 1);
  EXPECT_EQ(four.bottom, 2);
  EXPECT_EQ(four.left, 3);
  EXPECT_EQ(four.right, 4);
  const SkinBorder two = SkinBorderFrom("5,6");
  EXPECT_TRUE(two.present);
  EXPECT_EQ(two.top + two.bottom + two.left + two.right, 0);
  EXPECT_FALSE(SkinBorderFrom(nullptr).present);
}

// The window is 980 x 650. TopRight adds x to the width (980 - 120 = 860). Bottom centres x (490 -
// 50 = 440) and takes y from the bottom (650 - 30 = 620), but the case named "about" with y 30
// stays at 30. Center gives (490, 325), and an unknown type 99 returns the offset unchanged.
TEST(SkinRules, PositionsResolveAgainstTheWindow) {
  struct Case {
    int posType;
    SkinPoint position;
    const wchar_t* name;
    SkinPoint expected;
  } cases[] = {
      {kPosTopLeft, {10, 20}, L"a", {10, 20}},         {kPosTopRight, {-120, 5}, L"a", {860, 5}},
      {kPosBottomRight, {-10, -20}, L"a", {970, 630}}, {kPosBottomLeft, {10, -20}, L"a", {10, 630}},
      {kPosBottom, {-50, -30}, L"a", {440, 620}},      {kPosBottom, {-50, 30}, L"about", {440, 30}},
      {kPosCenter, {0, 0}, L"a", {490, 325}},          {99, {7, 8}, L"a", {7, 8}},
  };
  for (const Case& c : cases) {
    // The streamed posType names the failing case.
    EXPECT_EQ(ResolveSkinPosition(c.posType, c.position, 980, 650, c.name), c.expected)
        << c.posType;
  }
  // Halving truncates toward zero, also for an odd or negative size.
  EXPECT_EQ(ResolveSkinPosition(kPosCenter, {0, 0}, 981, -651, L"a"), (SkinPoint{490, -325}));
  // Hostile offsets saturate instead of overflowing.
  EXPECT_EQ(ResolveSkinPosition(kPosTopRight, {2147483647, 0}, 980, 650, L"a").x, 2147483647);
}

}  // namespace
}  // namespace lumora
