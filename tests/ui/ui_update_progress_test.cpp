// The UI update screen's bar fraction and size texts.
#include "ui_update_progress.h"

#include <gtest/gtest.h>

#include "text.h"

namespace lumora {
namespace {

// The fraction is downloaded / total clamped to 0..1: 250 of 1000 gives 0.25, and 5000 of 1000
// gives 1. A zero or negative total, or a negative count, gives 0.
TEST(UiUpdateProgress, FractionStaysWithinTheBar) {
  struct Case {
    long long downloaded, total;
    float fraction;
  } cases[] = {
      {0, 1000, 0.0f},    {250, 1000, 0.25f},
      {1000, 1000, 1.0f}, {5000, 1000, 1.0f},  // more than announced
      {500, 0, 0.0f},                          // size unknown
      {-5, 1000, 0.0f},   {500, -1, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(UiUpdateFraction(c.downloaded, c.total), c.fraction)
        << c.downloaded << "/" << c.total;
  }
}

// Below 1048576 bytes the text is KB with two decimals (1048575 rounds to 1024.00KB). From there
// on it is MB (1049599 gives 1.00MB), and negative sizes print 0.00KB.
TEST(UiUpdateProgress, SizeTextInKilobytesOrMegabytes) {
  struct Case {
    long long bytes;
    const wchar_t* text;
  } cases[] = {
      {0, L"0.00KB"},       {512, L"0.50KB"},     {1048575, L"1024.00KB"}, {1048576, L"1.00MB"},
      {1572864, L"1.50MB"}, {1049599, L"1.00MB"}, {-3, L"0.00KB"},
  };
  for (const Case& c : cases) EXPECT_EQ(UiUpdateSizeText(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace lumora
