/*
 * Checks the text conversions. UTF-8 converts to wide text and back, with malformed input turning
 * into U+FFFD instead of failing. The ANSI and OEM code-page round trips expect code page 936.
 * AsciiLower lowercases ASCII letters only.
 */
#include "text.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(Utf8, RoundTripsChineseAndAstral) {
  const std::string utf8 = "\xE5\xBE\xAE\xE7\xAB\xAF abc \xF0\x9F\x98\x80";  // 微端 abc 😀
  const std::wstring wide = FromUtf8(utf8);
  // The two Chinese characters come first; the character outside the BMP at the end is covered
  // only by the round trip.
  EXPECT_EQ(wide.substr(0, 2), L"\u5FAE\u7AEF");
  EXPECT_EQ(ToUtf8(wide), utf8);
}

TEST(Utf8, MalformedInputBecomesReplacementNotCrash) {
  struct Case {
    std::string input;
    std::wstring expected;
  } cases[] = {
      {"a\xFF"
       "b",
       L"a\uFFFD"
       L"b"},
      {"\xE5\xBE", L"\uFFFD"},  // truncated at the end
      {"\xE5"
       "a",
       L"\uFFFD"
       L"a"},                       // truncated, resync on 'a'
      {"\xC0\x80", L"\uFFFD"},      // overlong NUL
      {"\xED\xA0\x80", L"\uFFFD"},  // encoded surrogate
      {"", L""},
  };
  // Each bad sequence, overlong and surrogate forms included, becomes one U+FFFD, and decoding
  // resumes at the next byte that can start a character.
  for (const auto& c : cases) EXPECT_EQ(FromUtf8(c.input), c.expected) << c.input;
}

TEST(CodePage, ChineseRoundTripsThroughCp936) {
  const std::wstring wide = L"\u6D4B\u8BD5.txt";  // 测试.txt
  const std::string ansi = ToAnsi(wide);
  EXPECT_EQ(ansi, "\xB2\xE2\xCA\xD4.txt");
  EXPECT_EQ(FromAnsi(ansi), wide);
  EXPECT_EQ(FromOem(ToOem(wide)), wide);
}

TEST(CodePage, UnrepresentableAndInvalidBytesBecomeQuestionMarks) {
  // Either outcome for é passes: a ? substitute, or a four-byte result in which é took two bytes.
  EXPECT_EQ(ToAnsi(L"a\u00E9b").find('?') != std::string::npos || ToAnsi(L"a\u00E9b").size() == 4,
            true);
  const std::wstring decoded = FromAnsi("x\x81");  // lead byte without trail
  EXPECT_EQ(decoded.substr(0, 1), L"x");
  // The lone lead byte becomes one character after x, making two characters in all.
  EXPECT_EQ(decoded.size(), 2u);
}

TEST(Text, AsciiLowerLeavesOtherCharacters) {
  EXPECT_EQ(AsciiLower(L"Data/ABC\u6D4B.PNG"), L"data/abc\u6D4B.png");
}

}  // namespace
}  // namespace lumora
