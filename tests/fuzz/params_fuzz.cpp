// libFuzzer target for the start-up parameters and the percent decoder.
// Input: one byte choosing the delimiter ("," "&", empty, or the next byte),
// then UTF-8 parameter text. Properties, beyond not crashing:
// - SplitText's pieces joined by the delimiter give the text back;
// - the parameters written by BuildParamString parse back to the same
//   parameters, whenever no value holds the "," that separates them;
// - percent-encoding every byte of a text and decoding it gives the text
//   back, and a text without "%" decodes to itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "launch_params.h"
#include "parse_integer.h"
#include "percent_decode.h"
#include "text.h"

namespace {

using namespace lumora;

void Require(bool condition) {
  if (!condition) std::abort();
}

class Hooks final : public ParamsHooks {
 public:
  std::wstring CreateShortcutSetting() override { return L"true"; }
  void SetPluginWindow(int32_t) override {}
  void MarkParamsReceived() override {}
  void ReportNewAccount(const LaunchParams& params) override {
    Require(!params.key.empty() && params.isNewAccount);
  }
};

bool AnyHolds(const LaunchParams& p, wchar_t c) {
  for (const std::wstring* value :
       {&p.ip,  &p.rectid, &p.pf,          &p.SetupName, &p.key,     &p.pwd,  &p.os,
        &p.wb,  &p.isie,   &p.resourceurl, &p.cdnurl,    &p.version, &p.port, &p.servername,
        &p.fcm, &p.exts,   &p.sign,        &p.time,      &p.pfkey,   &p.PHWND}) {
    if (value->find(c) != std::wstring::npos) return true;
  }
  return false;
}

std::wstring PercentEncodeAll(const std::wstring& text) {
  std::wstring out;
  for (const unsigned char byte : ToUtf8(text)) {
    wchar_t escape[4];
    std::swprintf(escape, 4, L"%%%02X", byte);
    out += escape;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::wstring delimiter;
  size_t skip = 1;
  switch (data[0] % 4) {
    case 0:
      delimiter = L",";
      break;
    case 1:
      delimiter = L"&";
      break;
    case 2:
      break;  // empty: ","
    default:
      if (size < 2) return 0;
      delimiter = std::wstring(1, static_cast<wchar_t>(data[1]));
      skip = 2;
      break;
  }
  const std::wstring text =
      FromUtf8(std::string_view(reinterpret_cast<const char*>(data) + skip, size - skip));

  const std::vector<std::wstring> pieces = SplitText(text, delimiter);
  const std::wstring joiner = delimiter.empty() ? L"," : delimiter;
  std::wstring joined;
  for (size_t i = 0; i < pieces.size(); ++i) joined += (i ? joiner : L"") + pieces[i];
  Require(joined == text);

  Hooks hooks;
  LaunchParams first;
  ParseStartupParams(first, text, delimiter, hooks);
  Require(!first.pf.empty());
  const std::wstring written = BuildParamString(first);
  Require(!written.empty() && written[0] == L' ');
  if (!AnyHolds(first, L',')) {
    LaunchParams second;
    ParseStartupParams(second, written.substr(1), L",", hooks);
    Require(BuildParamString(second) == written);
  }
  (void)ParseInteger(text);

  const std::wstring decoded = PercentDecode(text);
  const std::wstring clean = FromUtf8(ToUtf8(text));
  Require(PercentDecode(PercentEncodeAll(clean)) == clean);
  if (text.find(L'%') == std::wstring::npos) Require(decoded == clean);
  if (const auto params = LoginAddressParams(text)) {
    Require(text.find(L"http") != std::wstring::npos);
    Require(text.find(L"client_getsys.html?") != std::wstring::npos);
  }
  return 0;
}
