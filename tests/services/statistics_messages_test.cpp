/*
 * Tests how statistics messages are built and gated. ReportFields carries the player's values into
 * BuildPointMessage and BuildHardwareMessage, which join them with '='. CheckGate decides whether
 * a report may go out, and GateRefusalLine gives the line to print when it may not. EscapeForUrl
 * then percent-encodes the OEM bytes of a message for the address, which libcurl's decoder must
 * turn back into the same bytes.
 */
#include "statistics_messages.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "text.h"

namespace lumora {
namespace {

// A new account with a user id, which together with an http address passes the gate. Fields it
// leaves unset keep their defaults.
ReportFields NewPlayer() {
  ReportFields fields;
  fields.userId = L"u42";
  fields.pf = L"pavex";
  fields.rectid = L"7";
  fields.wb = L"wb1";
  fields.isie = L"1";
  fields.os = L"win7";
  fields.isNewAccount = true;
  return fields;
}

TEST(StatisticsMessagesTest, PointMessageForm) {
  ReportFields fields = NewPlayer();
  // The message starts with userId_pf_rectid, then the code, then the field values, each followed
  // by '='. Negative codes keep their sign, as -5 shows.
  EXPECT_EQ(BuildPointMessage(fields, 400), L"u42_pavex_7=400=pavex=7=wb1=1=-1=win7=1=desk=-1=1=");
  fields.existingDataDirectory = false;
  fields.isNewAccount = false;
  fields.webMode = true;
  EXPECT_EQ(BuildPointMessage(fields, -5), L"u42_pavex_7=-5=pavex=7=wb1=1=-1=win7=0=web=-1=0=");
}

// Web is chosen when either relogin or webMode is set. Only both clear gives desk.
TEST(StatisticsMessagesTest, MarkerIsWebAfterAReloginOrInWebMode) {
  const struct {
    bool relogin;
    bool webMode;
    const wchar_t* marker;
  } cases[] = {
      {false, false, L"desk"}, {false, true, L"web"}, {true, false, L"web"}, {true, true, L"web"}};
  for (const auto& c : cases) {
    ReportFields fields = NewPlayer();
    fields.relogin = c.relogin;
    fields.webMode = c.webMode;
    EXPECT_EQ(StatisticsMarker(fields), c.marker) << c.relogin << c.webMode;
  }
}

TEST(StatisticsMessagesTest, GateChecksInOrderAndNamesTheCause) {
  const struct {
    const wchar_t* userId;
    bool isNewAccount;
    const wchar_t* url;
    GateResult result;
    const wchar_t* line;
  } cases[] = {
      {L"u", true, L"http://s/?str=", GateResult::kPass, L""},
      {L"u", true, L"https://s/?str=", GateResult::kPass, L""},
      {L"", false, L"", GateResult::kNoUserId, L"没有用户id,不允许发送打点信息,要发送的打点是:600"},
      {L"u", false, L"", GateResult::kOldAccount,
       L"用户不是全新用户,不允许发送打点信息,要发送的打点是:600"},
      {L"u", true, L"", GateResult::kBadAddress, L"打点地址异常,不允许打点,地址是:"},
      {L"u", true, L" http://s/", GateResult::kBadAddress,
       L"打点地址异常,不允许打点,地址是: http://s/"},
      {L"u", true, L"ftp://s/http", GateResult::kBadAddress,
       L"打点地址异常,不允许打点,地址是:ftp://s/http"},
      {L"u", true, L"htt", GateResult::kBadAddress, L"打点地址异常,不允许打点,地址是:htt"},
  };
  for (const auto& c : cases) {
    ReportFields fields = NewPlayer();
    fields.userId = c.userId;
    fields.isNewAccount = c.isNewAccount;
    SCOPED_TRACE(ToUtf8(c.url));
    EXPECT_EQ(CheckGate(fields, c.url), c.result);
    EXPECT_EQ(GateRefusalLine(c.result, 600, c.url), c.line);
  }
}

TEST(StatisticsMessagesTest, TrimAddressRemovesBlanksAndLineEnds) {
  // Spaces, CR and LF are stripped from both ends, while a tab stops the stripping and blanks
  // inside stay.
  EXPECT_EQ(TrimAddress(L" \r\nhttp://s/?str=a b\r\n "), L"http://s/?str=a b");
  EXPECT_EQ(TrimAddress(L"\r\n"), L"");
  EXPECT_EQ(TrimAddress(L"\thttp://s/"), L"\thttp://s/");
}

// Decodes with libcurl using no handle. The output length it reports is used, so embedded zero
// bytes survive.
std::string Unescape(const std::string& text) {
  int length = 0;
  char* raw = curl_easy_unescape(nullptr, text.c_str(), static_cast<int>(text.size()), &length);
  std::string out(raw, static_cast<size_t>(length));
  curl_free(raw);
  return out;
}

TEST(StatisticsMessagesTest, HardwareMessageEscapesEveryReservedByteAndDecodesBack) {
  HardwareFacts facts;
  facts.processorName = L"Intel(R) Core(TM) i5 CPU @ 2.80GHz";
  facts.videoAdapter = L"显卡 & Co=1/2";
  facts.videoMemoryMiB = 512;
  facts.osName = L"Microsoft Windows 7";
  facts.physicalMemory = L"8.00";
  // Code 123456 takes the code position. The field values go in raw, so the '=', '&' and '/'
  // inside the adapter name are still there in the plain message.
  const std::wstring message = BuildHardwareMessage(NewPlayer(), facts);
  EXPECT_EQ(message,
            L"u42_pavex_7=123456=pavex=7=Intel(R) Core(TM) i5 CPU @ 2.80GHz=显卡 & Co=1/2=512="
            L"Microsoft Windows 7=8.00=desk=-1=1=");
  const std::string bytes = ToOem(message);
  const std::string escaped = EscapeForUrl(bytes);
  // After escaping, only unreserved characters and '%' remain.
  EXPECT_EQ(escaped.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%"),
            std::string::npos);
  EXPECT_NE(escaped.find("u42_pavex_7%3D123456"), std::string::npos);
  EXPECT_NE(escaped.find("%20%26%20Co%3D1%2F2"), std::string::npos);
  EXPECT_EQ(Unescape(escaped), bytes);
}

}  // namespace
}  // namespace lumora
