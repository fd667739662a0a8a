/*
 * Tests two helpers for addresses. PercentDecode turns %XX escapes into raw bytes, reads them as
 * UTF-8 along with the untouched literal text, and keeps malformed escapes as they stand.
 * LoginAddressParams returns the decoded query only for an http or https address that contains the
 * exact marker client_getsys.html?. The last test feeds that query to ParseStartupParams with "&"
 * as the separator, showing the two fit together.
 */
#include "percent_decode.h"

#include <gtest/gtest.h>

#include "launch_params.h"
#include "text.h"

namespace lumora {
namespace {

TEST(PercentDecode, EscapesAreUtf8BytesOtherTextPasses) {
  // %%41 gives %A: a % not followed by two hex digits stays literal, scanning resumes at the next
  // character, and %41 then decodes to A.
  struct Case {
    std::wstring text, expected;
  } cases[] = {
      {L"a%20b", L"a b"},
      {L"%E4%B8%80%E5%8C%BA", L"\u4E00\u533A"},  // 一区 as UTF-8 escapes
      {L"%e4%b8%80", L"\u4E00"},                 // lower-case hex
      {L"\u4E00%E5%8C%BA", L"\u4E00\u533A"},     // literal and escaped text join
      {L"%F0%9F%98%80", L"\U0001F600"},          // outside the BMP
      {L"a+b", L"a+b"},                          // "+" is not a space
      {L"%2541", L"%41"},                        // decoded once only
      {L"%%41", L"%A"},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentDecode(c.text), c.expected) << ToUtf8(c.text);
}

TEST(PercentDecode, MalformedEscapesStayLiteral) {
  // Each has a % without two hex digits after it: at the end of the text, with only one digit, or
  // with a non-hex character in either place.
  for (const std::wstring text : {L"%", L"%G1", L"%4", L"a%", L"%1G", L"%4x1", L"100%"}) {
    EXPECT_EQ(PercentDecode(text), text) << ToUtf8(text);
  }
}

TEST(PercentDecode, InvalidUtf8BecomesReplacementCharacter) {
  EXPECT_EQ(PercentDecode(L"a%FFb"), L"a\uFFFDb");
  // Two bytes of a three-byte sequence collapse into a single U+FFFD.
  EXPECT_EQ(PercentDecode(L"%E4%B8"), L"\uFFFD");  // truncated sequence
}

TEST(LoginAddressParams, OnlyForTheLoginCompletionAddress) {
  // In k%3Dv the escaped = is decoded like any other, so the parameters read key=k=v. Only the
  // first marker splits the address; a later client_getsys.html? stays inside the parameters.
  struct Case {
    std::wstring address;
    bool found;
    std::wstring params;
  } cases[] = {
      {L"http://login.example/client_getsys.html?ip=1&port=2", true, L"ip=1&port=2"},
      {L"https://x/client_getsys.html?servername=%E4%B8%80%E5%8C%BA&key=k%3Dv", true,
       L"servername=\u4E00\u533A&key=k=v"},
      {L"http://x/client_getsys.html?", true, L""},
      {L"http://x/client_getsys.html?a=1&next=client_getsys.html?b=2", true,
       L"a=1&next=client_getsys.html?b=2"},
      {L"http://x/login.html?ip=1", false, L""},
      {L"http://x/client_getsys.html", false, L""},         // no "?"
      {L"file:///c/client_getsys.html?ip=1", false, L""},   // no "http"
      {L"http://x/Client_GetSys.html?ip=1", false, L""},    // exact text only
      {L"http://x/client_getsys.html%3Fip=1", false, L""},  // an escaped "?" is no marker
      {L"", false, L""},
  };
  for (const auto& c : cases) {
    const auto params = LoginAddressParams(c.address);
    ASSERT_EQ(params.has_value(), c.found) << ToUtf8(c.address);
    if (c.found) {
      EXPECT_EQ(*params, c.params) << ToUtf8(c.address);
    }
  }
}

TEST(LoginAddressParams, FeedsTheParserWithAmpersands) {
  // Stub hooks with empty bodies, so ParseStartupParams can run without side effects.
  class NoHooks : public ParamsHooks {
    std::wstring CreateShortcutSetting() override { return L""; }
    void SetPluginWindow(int32_t) override {}
    void MarkParamsReceived() override {}
    void ReportNewAccount(const LaunchParams&) override {}
  } hooks;
  const auto text = LoginAddressParams(
      L"http://x/client_getsys.html?ip=10.0.0.1&port=8001&servername=%E4%B8%80%E5%8C%BA");
  ASSERT_TRUE(text.has_value());
  LaunchParams p;
  // Splitting on & after decoding yields the three named values, including the decoded server
  // name.
  ParseStartupParams(p, *text, L"&", hooks);
  EXPECT_EQ(p.ip, L"10.0.0.1");
  EXPECT_EQ(p.port, L"8001");
  EXPECT_EQ(p.servername, L"\u4E00\u533A");
}

}  // namespace
}  // namespace lumora
