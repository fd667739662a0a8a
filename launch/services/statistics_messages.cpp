/*
 * Builds the "="-separated texts sent to the statistics service and the gate that decides whether
 * they may be sent. CheckGate returns the first failing check, and GateRefusalLine turns that
 * result into a log line. The point and hardware messages share one head and one tail built from
 * the same ReportFields. TrimAddress and EscapeForUrl prepare the address and the text for a
 * request.
 */
#include "statistics_messages.h"

#include <curl/curl.h>

namespace lumora {

GateResult CheckGate(const ReportFields& fields, const std::wstring& pointUrl) {
  if (fields.userId.empty()) return GateResult::kNoUserId;
  if (!fields.isNewAccount) return GateResult::kOldAccount;
  // Comparing four characters fails for an empty or shorter address, and passes both "http:" and
  // "https:" addresses.
  if (pointUrl.compare(0, 4, L"http") != 0) return GateResult::kBadAddress;
  return GateResult::kPass;
}

std::wstring GateRefusalLine(GateResult result, int32_t code, const std::wstring& pointUrl) {
  switch (result) {
    case GateResult::kNoUserId:
      return L"没有用户id,不允许发送打点信息,要发送的打点是:" + std::to_wstring(code);
    case GateResult::kOldAccount:
      return L"用户不是全新用户,不允许发送打点信息,要发送的打点是:" + std::to_wstring(code);
    case GateResult::kBadAddress:
      return L"打点地址异常,不允许打点,地址是:" + pointUrl;
    case GateResult::kPass:
      break;
  }
  return {};
}

std::wstring StatisticsMarker(const ReportFields& fields) {
  // A relogin reports "web" even when webMode is false.
  return fields.relogin || fields.webMode ? L"web" : L"desk";
}

namespace {

// "user_pf_rectid=" opens every message.
std::wstring MessageHead(const ReportFields& fields) {
  return fields.userId + L"_" + fields.pf + L"_" + fields.rectid + L"=";
}

// "marker=-1=new=" closes every message.
std::wstring MessageTail(const ReportFields& fields) {
  return StatisticsMarker(fields) + L"=-1=" + (fields.isNewAccount ? L"1" : L"0") + L"=";
}

}  // namespace

// With userId "u", pf "p", rectid "r", code 400, wb "w", isie "i", os "o", an existing data
// directory, a new account and neither web mode nor relogin, this gives
// "u_p_r=400=p=r=w=i=-1=o=1=desk=-1=1=".
std::wstring BuildPointMessage(const ReportFields& fields, int32_t code) {
  return MessageHead(fields) + std::to_wstring(code) + L"=" + fields.pf + L"=" + fields.rectid +
         L"=" + fields.wb + L"=" + fields.isie + L"=-1=" + fields.os + L"=" +
         (fields.existingDataDirectory ? L"1" : L"0") + L"=" + MessageTail(fields);
}

std::wstring BuildHardwareMessage(const ReportFields& fields, const HardwareFacts& facts) {
  // A fixed code takes the place the point code has in BuildPointMessage, and the hardware facts
  // follow pf and rectid.
  return MessageHead(fields) + L"123456=" + fields.pf + L"=" + fields.rectid + L"=" +
         facts.processorName + L"=" + facts.videoAdapter + L"=" +
         std::to_wstring(facts.videoMemoryMiB) + L"=" + facts.osName + L"=" + facts.physicalMemory +
         L"=" + MessageTail(fields);
}

std::wstring TrimAddress(const std::wstring& address) {
  const wchar_t* const kBlank = L" \r\n";
  const size_t first = address.find_first_not_of(kBlank);
  if (first == std::wstring::npos) return {};
  const size_t last = address.find_last_not_of(kBlank);
  return address.substr(first, last - first + 1);
}

std::string EscapeForUrl(const std::string& text) {
  if (text.empty()) return {};
  // The length is passed as an int. The returned buffer must be released with curl_free, which is
  // why it is copied first.
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  if (!escaped) return {};
  std::string result(escaped);
  curl_free(escaped);
  return result;
}

}  // namespace lumora
