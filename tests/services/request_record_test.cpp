/*
 * Tests the pieces of a request record: plain Base64, the path made relative to the data
 * directory, the clock text, and the two service addresses built from a Base64-encoded OEM path.
 */
#include "request_record.h"

#include <gtest/gtest.h>

#include "text.h"

namespace lumora {
namespace {

// The padding follows the input length modulo 3: one leftover byte gives "==", two give "=", none
// gives no padding. The last input is built with an explicit length of 5 so that its embedded zero
// byte is kept.
TEST(Base64Test, StandardVectors) {
  const struct {
    std::string in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00\x3e\x3f", 5), "//4APj8="},
  };
  for (const auto& c : cases) EXPECT_EQ(Base64Encode(c.in), c.out) << c.in;
}

// The directory prefix matches regardless of letter case and of / versus \, and the rest keeps the
// path's own separators. A copy of the directory later in the path, a path shorter than the
// directory, and an empty directory all leave the path unchanged.
TEST(RequestRecordTest, RelativePathDropsOnlyALeadingDataDirectory) {
  const std::wstring dir = L"C:\\Games\\TOVY\\15151\\";
  const struct {
    const wchar_t* path;
    const wchar_t* relative;
  } cases[] = {
      {L"C:\\Games\\TOVY\\15151\\data\\a.txt", L"data\\a.txt"},
      {L"c:/games/tovy/15151/data/a.txt", L"data/a.txt"},
      {L"data/a.txt", L"data/a.txt"},
      {L"D:\\x\\C:\\Games\\TOVY\\15151\\a.txt", L"D:\\x\\C:\\Games\\TOVY\\15151\\a.txt"},
      {L"C:\\Games", L"C:\\Games"},
  };
  for (const auto& c : cases) EXPECT_EQ(RelativeRequestPath(c.path, dir), c.relative);
  EXPECT_EQ(RelativeRequestPath(L"data/a.txt", L""), L"data/a.txt");
}

// With the first flag clear the text is -1 whatever the rest. With both flags set it is -2. With
// only the first set it is now minus the stored time, 173 - 50 = 123, floored at 0.
TEST(RequestRecordTest, ClockText) {
  const struct {
    RequestClock clock;
    int64_t now;
    const wchar_t* text;
  } cases[] = {
      {{false, false, 0}, 100, L"-1"},                                  // before any role creation
      {{false, true, 50}, 100, L"-1"}, {{true, true, 50}, 100, L"-2"},  // first scene loading
      {{true, false, 50}, 50, L"0"},   {{true, false, 50}, 173, L"123"},
      {{true, false, 50}, 40, L"0"},  // the wall clock went back
  };
  for (const auto& c : cases) EXPECT_EQ(RequestClockText(c.clock, c.now), c.text) << c.now;
}

TEST(RequestRecordTest, AddressesCarryBase64OfTheOemPath) {
  // Natively the OEM code page is 936, as on a Chinese installation.
  const std::string path = ToOem(L"数据/新 a.txt");
  // The Base64 text goes into the query as it is, '+' and '/' included, followed by "&second="
  // with the clock text and "&size=" with the byte count.
  EXPECT_EQ(BuildRecordUrl(L"http://s/rec?f=", path, L"-1", 1234),
            "http://s/rec?f=yv2+3S/QwiBhLnR4dA==&second=-1&size=1234");
  EXPECT_EQ(BuildSaveInfoUrl(L"http://s/save?f=", path), "http://s/save?f=yv2+3S/QwiBhLnR4dA==");
}

}  // namespace
}  // namespace lumora
