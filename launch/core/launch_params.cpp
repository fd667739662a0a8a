/*
 * Turns the flat name=value start-up text into LaunchParams and writes a subset back as a restart
 * command line. SplitText cuts the text once, FindValue scans the tokens for the first exact name
 * match, and ParseStartupParams reads each key in a fixed order, applying fallbacks and defaults.
 * The hooks are called in the order SetPluginWindow, CreateShortcutSetting, MarkParamsReceived and
 * then, conditionally, ReportNewAccount, so the last two see fully filled fields. BuildParamString
 * produces comma-delimited text that ParseStartupParams can read back.
 */
#include "launch_params.h"

#include "config_store.h"
#include "log.h"
#include "parse_integer.h"

namespace lumora {
namespace {

// With an empty delimiter, SplitText's find would match at start without advancing and loop
// forever; the static comma avoids that, and returning a reference avoids a copy.
const std::wstring& EffectiveDelimiter(const std::wstring& delimiter) {
  static const std::wstring kComma = L",";
  return delimiter.empty() ? kComma : delimiter;
}

std::wstring FindValue(const std::vector<std::wstring>& tokens, const std::wstring& key) {
  if (key.empty()) return std::wstring();
  for (const auto& token : tokens) {
    if (token.empty()) continue;
    const size_t equals = token.find(L'=');
    if (equals == std::wstring::npos) {
      // A bare token matches only when it equals the key and then is its own value: "autostart"
      // gives "autostart", not "1", so the flag stays false.
      if (token == key) return token;
      continue;
    }
    // The value is everything after the first "=": "pwd=a=b" gives "a=b". An empty value such as
    // "key=" returns empty, the same as a missing key.
    if (token.compare(0, equals, key) == 0 && equals == key.size()) return token.substr(equals + 1);
  }
  return std::wstring();
}

// Window handles are 32 bits wide on the launcher's platform. Wrapping keeps
// the handle's bits whether the sender printed it signed or unsigned.
int32_t HandleValue(const std::wstring& text) {
  return static_cast<int32_t>(static_cast<uint32_t>(ParseInteger(text)));
}

}  // namespace

// Read through Config() on each call, so each parse sees the current setting.
std::wstring DefaultParamsHooks::CreateShortcutSetting() {
  return Config().GetConfigValue(L"createShortcut");
}

std::vector<std::wstring> SplitText(const std::wstring& text, const std::wstring& delimiter) {
  const std::wstring& delim = EffectiveDelimiter(delimiter);
  // The extra trailing delimiter lets the loop end every piece at a delimiter with no tail step:
  // "a,,b" becomes "a,,b," and yields "a", "", "b"; "" yields one empty piece.
  const std::wstring extended = text + delim;
  std::vector<std::wstring> pieces;
  size_t start = 0;
  for (size_t found = extended.find(delim, start); found != std::wstring::npos;
       found = extended.find(delim, start)) {
    pieces.push_back(extended.substr(start, found - start));
    // Resumes after the whole delimiter, so "&&&" split by "&&" yields "" and "&".
    start = found + delim.size();
  }
  return pieces;
}

std::wstring GetParamValue(const std::wstring& text, const std::wstring& key,
                           const std::wstring& delimiter) {
  return FindValue(SplitText(text, delimiter), key);
}

void ParseStartupParams(LaunchParams& params, const std::wstring& text,
                        const std::wstring& delimiter, ParamsHooks& hooks) {
  // Split once; every lookup below is GetParamValue on the same tokens.
  const std::vector<std::wstring> tokens = SplitText(text, delimiter);
  // Captures tokens by reference; the lambda is valid only inside this call.
  const auto value = [&tokens](const wchar_t* key) { return FindValue(tokens, key); };

  params.forceLoginUrl = value(L"forceLoginUrl");
  params.ip = value(L"ip");
  params.rectid = value(L"rectid");
  params.pf = value(L"pf");
  if (params.pf.empty()) params.pf = L"pavex";
  params.SetupName = value(L"SetupName");
  params.key = value(L"key");
  // "ID" is consulted whenever "key" is missing or empty: "key=,ID=7" gives "7".
  if (params.key.empty()) params.key = value(L"ID");
  params.pwd = value(L"pwd");
  if (params.pwd.empty()) params.pwd = value(L"Key");
  params.ModelID = value(L"ModelID");
  params.PID = value(L"PID");
  params.PROCPARA = value(L"PROCPARA");
  params.os = value(L"os");
  params.wb = value(L"wb");
  params.isie = value(L"isie");
  params.resourceurl = value(L"resourceurl");
  params.cdnurl = value(L"cdnurl");
  LogDebug(L"参数:cdnurl是:" + params.cdnurl);
  params.version = value(L"version");
  LogDebug(L"参数:服务器版本号是:" + params.version);
  params.port = value(L"port");
  params.servername = value(L"servername");
  LogDebug(L"参数:服务器是:" + params.servername);
  params.fcm = value(L"fcm");
  params.exts = value(L"exts");
  params.sign = value(L"sign");
  params.time = value(L"time");

  // Only the exact text "1" sets the flag; "true" or "01" give false.
  params.isNewAccount = value(L"isNewAccount") == L"1";
  params.pfkey = value(L"pfkey");
  params.autostart = value(L"autostart") == L"1";
  params.is360plugin = value(L"is360plugin") == L"true";

  const std::wstring updater = value(L"updaterHWND");
  // An absent or empty value leaves the previous handle in place.
  if (!updater.empty()) params.updaterHWND = HandleValue(updater);

  params.PHWND = value(L"PHWND");
  // Unlike updaterHWND there is no emptiness check, so the field and the hook are updated on every
  // parse.
  params.pluginWindow = HandleValue(params.PHWND);
  hooks.SetPluginWindow(params.pluginWindow);

  // Lowercase "logintype" selects the mode; "loginType" below is a separate key.
  params.webMode = value(L"logintype") == L"web" ? 1 : 0;
  params.loginType = value(L"loginType");

  // Only an exact "true" setting lets the text decide; then anything but an exact "false", absence
  // included, allows the shortcut.
  if (hooks.CreateShortcutSetting() == L"true") {
    params.canshortcut = value(L"canshortcut") != L"false";
  }

  // Called after every field is filled, and the report comes last so it sees the complete
  // parameters.
  hooks.MarkParamsReceived();
  if (!params.key.empty() && params.isNewAccount) hooks.ReportNewAccount(params);
}

std::wstring BuildParamString(const LaunchParams& params) {
  // The leading blank stands where the program name would be.
  std::wstring out = L" ";
  const auto add = [&out](const wchar_t* name, const std::wstring& value) {
    out += name;
    out += L'=';
    out += value;
    // Every pair, the last included, ends with a comma, so a split yields a final empty token that
    // FindValue skips.
    out += L',';
  };
  add(L"ip", params.ip);
  add(L"rectid", params.rectid);
  add(L"pf", params.pf);
  add(L"SetupName", params.SetupName);
  add(L"key", params.key);
  add(L"pwd", params.pwd);
  add(L"os", params.os);
  add(L"wb", params.wb);
  add(L"isie", params.isie);
  add(L"resourceurl", params.resourceurl);
  add(L"cdnurl", params.cdnurl);
  add(L"version", params.version);
  add(L"port", params.port);
  add(L"servername", params.servername);
  add(L"fcm", params.fcm);
  add(L"exts", params.exts);
  add(L"sign", params.sign);
  add(L"time", params.time);
  add(L"isNewAccount", params.isNewAccount ? L"1" : L"0");
  add(L"pfkey", params.pfkey);
  // Always "1", so the restarted process parses autostart as true.
  add(L"autostart", L"1");
  add(L"PHWND", params.PHWND);
  // Any webMode other than 1 writes "desk", which parses back to 0.
  add(L"logintype", params.webMode == 1 ? L"web" : L"desk");
  add(L"canshortcut", params.canshortcut ? L"true" : L"false");
  return out;
}

}  // namespace lumora
