/*
 * Tests the launcher's startup-parameter text. ParseInteger and SplitText are the building blocks,
 * GetParamValue looks up one key, and ParseStartupParams fills a LaunchParams and calls back into
 * ParamsHooks. BuildParamString writes the fields back as text for a new process. FakeHooks
 * records each callback so tests can check what was reported and in what order. Table-driven cases
 * pin down case-sensitive keys, no trimming, fallbacks between keys, exact flag values and which
 * fields survive a second parse.
 */
#include "launch_params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config_store.h"
#include "log.h"
#include "parse_integer.h"
#include "test_support.h"
#include "text.h"

namespace lumora {
namespace {

// Records what the parser asks of the rest of the launcher.
class FakeHooks : public ParamsHooks {
 public:
  // Returned as the createShortcut setting, which decides whether parsing may change canshortcut.
  std::wstring create_shortcut;
  std::vector<int32_t> plugin_windows;
  int marks = 0;
  std::vector<std::wstring> new_account_keys;
  // The value of marks when ReportNewAccount ran, so a test can tell that MarkParamsReceived came
  // first; -1 means no report.
  int marks_before_report = -1;

  std::wstring CreateShortcutSetting() override { return create_shortcut; }
  void SetPluginWindow(int32_t handle) override { plugin_windows.push_back(handle); }
  void MarkParamsReceived() override { ++marks; }
  void ReportNewAccount(const LaunchParams& params) override {
    marks_before_report = marks;
    new_account_keys.push_back(params.key);
  }
};

// Uses a throwaway FakeHooks unless the caller passes one to inspect, so tests that ignore
// callbacks need no setup.
LaunchParams Parse(const std::wstring& text, const std::wstring& delimiter = L",",
                   FakeHooks* hooks = nullptr) {
  FakeHooks local;
  LaunchParams params;
  ParseStartupParams(params, text, delimiter, hooks ? *hooks : local);
  return params;
}

// Every text field with its key, so tables can name fields by key.
std::vector<std::pair<std::wstring, std::wstring*>> TextFields(LaunchParams& p) {
  // The bool and integer fields are not in this list and are checked one by one.
  return {{L"forceLoginUrl", &p.forceLoginUrl},
          {L"ip", &p.ip},
          {L"rectid", &p.rectid},
          {L"pf", &p.pf},
          {L"SetupName", &p.SetupName},
          {L"key", &p.key},
          {L"pwd", &p.pwd},
          {L"ModelID", &p.ModelID},
          {L"PID", &p.PID},
          {L"PROCPARA", &p.PROCPARA},
          {L"os", &p.os},
          {L"wb", &p.wb},
          {L"isie", &p.isie},
          {L"resourceurl", &p.resourceurl},
          {L"cdnurl", &p.cdnurl},
          {L"version", &p.version},
          {L"port", &p.port},
          {L"servername", &p.servername},
          {L"fcm", &p.fcm},
          {L"exts", &p.exts},
          {L"sign", &p.sign},
          {L"time", &p.time},
          {L"pfkey", &p.pfkey},
          {L"PHWND", &p.PHWND},
          {L"loginType", &p.loginType}};
}

// ParseInteger drops every character except digits, dots and a minus in first place, keeps at most
// 17 of what remains, then converts up to the first dot. For example, "0x1A" filters to "01" and
// gives 1, and "  42 " loses its spaces and gives 42.
TEST(ParseInteger, KeepsDigitsDotAndLeadingMinus) {
  struct Case {
    std::wstring text;
    long long expected;
  } cases[] = {
      {L"0x1A", 1},  // only "0" and "1" survive
      {L"-12", -12},
      {L"1-2", 12},  // a "-" counts only in the first position
      {L"3.9", 3},   // conversion stops at the "."
      {L"", 0},
      {L"abc", 0},
      {L"-", 0},
      {L"  42 ", 42},
      {L"12345678901234567890", 12345678901234567LL},  // 17 characters kept
      {L"-1234567890123456789", -1234567890123456LL},  // the "-" is one of the 17
      {L".5", 0},
      {L"\u5FAE7", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInteger(c.text), c.expected) << ToUtf8(c.text);
}

// Pieces number one more than the delimiter matches, so empty text gives one empty piece and a
// trailing delimiter adds an empty piece. Matches go left to right without overlap, so "a::b:::c"
// ends in ":c".
TEST(SplitText, OneElementPerDelimiterEmptyPiecesIncluded) {
  struct Case {
    std::wstring text, delimiter;
    std::vector<std::wstring> expected;
  } cases[] = {
      {L"a,b", L",", {L"a", L"b"}},
      {L"", L",", {L""}},
      {L"a,,b,", L",", {L"a", L"", L"b", L""}},
      {L",", L",", {L"", L""}},
      {L"a&b", L",", {L"a&b"}},
      {L"a&b", L"&", {L"a", L"b"}},
      {L"a::b:::c", L"::", {L"a", L"b", L":c"}},  // left to right, no overlap
      {L"x,y", L"", {L"x", L"y"}},                // empty delimiter means ","
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitText(c.text, c.delimiter), c.expected) << ToUtf8(c.text);
  }
}

// Returns the value of the first token whose name equals the key exactly, taking everything after
// the first "=", so "sign=a=b" gives "a=b". A token without "=" is both its own name and its
// value.
TEST(GetParamValue, FirstMatchingTokenExactName) {
  struct Case {
    std::wstring text, key, expected;
  } cases[] = {
      {L"ip=1,ip=2", L"ip", L"1"},
      {L"sign=a=b", L"sign", L"a=b"},
      {L"ip=,ip=2", L"ip", L""},                       // an empty first value still wins
      {L"IP=1", L"ip", L""},                           // case-sensitive
      {L" ip=1", L"ip", L""},                          // no trimming
      {L"autostart,x=1", L"autostart", L"autostart"},  // no "=": name and value
      {L"ipx=1,ip=3", L"ip", L"3"},                    // a longer name is not a match
      {L",,ip=4,", L"ip", L"4"},
      {L"=5", L"", L""},  // an empty key never matches
      {L"", L"", L""},
      {L"ip=\u5FAE\u7AEF", L"ip", L"\u5FAE\u7AEF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetParamValue(c.text, c.key, L","), c.expected)
        << ToUtf8(c.text) << " key " << ToUtf8(c.key);
  }
  EXPECT_EQ(GetParamValue(L"a=1&b=2", L"b", L"&"), L"2");
  // An empty delimiter acts as a comma here too.
  EXPECT_EQ(GetParamValue(L"a=1,b=2", L"b", L""), L"2");
}

// Absent fields stay empty except pf, which defaults to pavex; canshortcut defaults to true and
// the other flags to false.
TEST(ParseStartupParams, OnlyGivenFieldsAndPfDefault) {
  LaunchParams p = Parse(L"ip=10.0.0.1,port=8001");
  EXPECT_EQ(p.ip, L"10.0.0.1");
  EXPECT_EQ(p.port, L"8001");
  EXPECT_EQ(p.pf, L"pavex");
  for (auto& [name, field] : TextFields(p)) {
    if (name != L"ip" && name != L"port" && name != L"pf") {
      EXPECT_TRUE(field->empty()) << ToUtf8(name);
    }
  }
  EXPECT_FALSE(p.isNewAccount);
  EXPECT_FALSE(p.autostart);
  EXPECT_FALSE(p.is360plugin);
  EXPECT_EQ(p.webMode, 0);
  EXPECT_TRUE(p.canshortcut);
}

TEST(ParseStartupParams, EveryTextKeyLandsInItsOwnField) {
  std::wstring text;
  LaunchParams names;
  // Each value names its own key, so two swapped fields show up by their values.
  for (auto& [name, field] : TextFields(names)) text += name + L"=v_" + name + L",";
  LaunchParams p = Parse(text);
  for (auto& [name, field] : TextFields(p)) EXPECT_EQ(*field, L"v_" + name) << ToUtf8(name);
}

// key falls back to ID, and pwd falls back to Key, only when empty. The flags need the exact
// values "1", "1" and "true". Only the lowercase key logintype set to "web" gives webMode 1;
// loginType is a separate text field.
TEST(ParseStartupParams, FallbacksAndExactFlagValues) {
  struct Case {
    const char* what;
    std::wstring text;
    std::wstring key, pwd;
    bool isNewAccount, autostart, is360plugin;
    int32_t webMode;
    std::wstring loginType;
  } cases[] = {
      {"ID fills empty key", L"key=,ID=abc", L"abc", L"", false, false, false, 0, L""},
      {"key wins over ID", L"key=k,ID=abc", L"k", L"", false, false, false, 0, L""},
      {"Key fills empty pwd", L"Key=p", L"", L"p", false, false, false, 0, L""},
      {"pwd wins over Key", L"pwd=a,Key=p", L"", L"a", false, false, false, 0, L""},
      {"flags set", L"isNewAccount=1,autostart=1,is360plugin=true,logintype=web", L"", L"", true,
       true, true, 1, L""},
      {"near misses", L"isNewAccount=true,autostart=yes,is360plugin=True,logintype=Web", L"", L"",
       false, false, false, 0, L""},
      {"loginType is its own key", L"loginType=web", L"", L"", false, false, false, 0, L"web"},
  };
  for (const auto& c : cases) {
    LaunchParams p = Parse(c.text);
    EXPECT_EQ(p.key, c.key) << c.what;
    EXPECT_EQ(p.pwd, c.pwd) << c.what;
    EXPECT_EQ(p.isNewAccount, c.isNewAccount) << c.what;
    EXPECT_EQ(p.autostart, c.autostart) << c.what;
    EXPECT_EQ(p.is360plugin, c.is360plugin) << c.what;
    EXPECT_EQ(p.webMode, c.webMode) << c.what;
    EXPECT_EQ(p.loginType, c.loginType) << c.what;
  }
}

// A new parse resets every parsed field, so anything missing from the later text returns to its
// default. updaterHWND changes only when the key is present with a non-empty value. commandLine
// and NeedCommandLine are left untouched.
TEST(ParseStartupParams, LaterParseOverwritesEveryFieldButKeepsUpdaterHandle) {
  FakeHooks hooks;
  LaunchParams p;
  p.commandLine = L"raw";
  p.NeedCommandLine = true;
  ParseStartupParams(p, L"ip=1,key=k,isNewAccount=1,updaterHWND=4660,logintype=web,pf=qq", L",",
                     hooks);
  EXPECT_EQ(p.updaterHWND, 4660);
  ParseStartupParams(p, L"port=2,updaterHWND=", L",", hooks);
  EXPECT_EQ(p.ip, L"");
  EXPECT_EQ(p.key, L"");
  EXPECT_EQ(p.port, L"2");
  EXPECT_EQ(p.pf, L"pavex");
  EXPECT_FALSE(p.isNewAccount);
  EXPECT_EQ(p.webMode, 0);
  EXPECT_EQ(p.updaterHWND, 4660);  // empty value: kept
  ParseStartupParams(p, L"port=3", L",", hooks);
  EXPECT_EQ(p.updaterHWND, 4660);  // absent: kept
  ParseStartupParams(p, L"updaterHWND=77", L",", hooks);
  EXPECT_EQ(p.updaterHWND, 77);
  EXPECT_EQ(p.commandLine, L"raw");
  EXPECT_TRUE(p.NeedCommandLine);
}

// Both handles go through ParseInteger and are narrowed to 32 bits: "0x1A" gives 1 and 4294967295
// wraps to -1. SetPluginWindow runs exactly once per parse, even when PHWND is empty.
TEST(ParseStartupParams, WindowHandlesThroughParseInteger) {
  struct Case {
    std::wstring text;
    int32_t plugin, updater;
  } cases[] = {
      {L"PHWND=0x1A,updaterHWND=0x1A", 1, 1},
      {L"PHWND=132456,updaterHWND=-5", 132456, -5},
      {L"PHWND=", 0, 0},
      // A handle printed unsigned keeps its 32 bits.
      {L"PHWND=4294967295,updaterHWND=3000000000", -1, static_cast<int32_t>(3000000000u)},
  };
  for (const auto& c : cases) {
    FakeHooks hooks;
    LaunchParams p = Parse(c.text, L",", &hooks);
    EXPECT_EQ(p.pluginWindow, c.plugin) << ToUtf8(c.text);
    EXPECT_EQ(p.updaterHWND, c.updater) << ToUtf8(c.text);
    ASSERT_EQ(hooks.plugin_windows.size(), 1u);
    EXPECT_EQ(hooks.plugin_windows[0], c.plugin);
  }
}

// canshortcut is rewritten only when createShortcut is exactly "true". It then becomes false only
// for the exact value "false" and true for anything else, including empty or absent. Any other
// setting, "True" included, keeps the prior value.
TEST(ParseStartupParams, CanShortcutOnlyWhenConfigAllowsShortcuts) {
  struct Case {
    std::wstring create_shortcut, text;
    bool before, after;
  } cases[] = {
      {L"true", L"canshortcut=false", true, false},
      {L"true", L"canshortcut=", false, true},    // empty gives true
      {L"true", L"ip=1", false, true},            // absent gives true
      {L"true", L"canshortcut=no", false, true},  // anything but "false"
      {L"true", L"canshortcut=False", false, true},
      {L"false", L"canshortcut=false", true, true},  // gate closed: kept
      {L"", L"canshortcut=false", true, true},
      {L"", L"canshortcut=true", false, false},
      {L"True", L"canshortcut=false", true, true},
  };
  for (const auto& c : cases) {
    FakeHooks hooks;
    hooks.create_shortcut = c.create_shortcut;
    LaunchParams p;
    p.canshortcut = c.before;
    ParseStartupParams(p, c.text, L",", hooks);
    EXPECT_EQ(p.canshortcut, c.after) << ToUtf8(c.create_shortcut) << " " << ToUtf8(c.text);
  }
}

// MarkParamsReceived runs once on every parse, even an empty one. ReportNewAccount follows only
// when isNewAccount is "1" and the key, possibly filled from ID, is non-empty.
TEST(ParseStartupParams, MarksReceiptThenReportsOnlyNewAccountsWithKey) {
  struct Case {
    std::wstring text;
    bool reported;
  } cases[] = {
      // "ID" is the key's fallback.
      {L"key=k1,isNewAccount=1", true},
      {L"ID=k2,isNewAccount=1", true},
      {L"isNewAccount=1", false},
      {L"key=k3,isNewAccount=0", false},
      {L"", false},
  };
  for (const auto& c : cases) {
    FakeHooks hooks;
    Parse(c.text, L",", &hooks);
    EXPECT_EQ(hooks.marks, 1) << ToUtf8(c.text);
    EXPECT_EQ(hooks.new_account_keys.size(), c.reported ? 1u : 0u) << ToUtf8(c.text);
    if (c.reported) {
      EXPECT_EQ(hooks.marks_before_report, 1) << "mark comes first";
    }
  }
}

// With "&" as the delimiter the comma belongs to the value; an empty delimiter means comma, so "&"
// stays inside ip.
TEST(ParseStartupParams, AmpersandDelimiterAndEmptyDelimiter) {
  LaunchParams amp = Parse(L"ip=1,2&port=3", L"&");
  EXPECT_EQ(amp.ip, L"1,2");
  EXPECT_EQ(amp.port, L"3");
  LaunchParams comma = Parse(L"ip=1&port=3,os=w", L"");
  EXPECT_EQ(comma.ip, L"1&port=3");
  EXPECT_EQ(comma.os, L"w");
}

// The log is opened around the parse and closed before reading, so the file is complete; the lines
// for cdnurl, version and servername must appear in that order.
TEST(ParseStartupParams, ChineseValuesAndLogLines) {
  test::TempDir dir;
  ResetLogForTesting();
  LogConfig config;
  config.data_dir = dir.Path();
  ConfigureLog(config);
  OpenLog();
  LaunchParams p = Parse(L"servername=\u4E00\u533A,version=1.2.3,cdnurl=http://cdn/");
  const std::wstring path = CurrentLogPath();
  CloseLog();
  ResetLogForTesting();
  EXPECT_EQ(p.servername, L"\u4E00\u533A");
  const std::string log = test::ReadAll(path);
  for (const char* line :
       {"参数:cdnurl是:http://cdn/", "参数:服务器版本号是:1.2.3", "参数:服务器是:一区"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\nin:\n" << log;
  }
  EXPECT_LT(log.find("cdnurl"), log.find("服务器版本号"));
  EXPECT_LT(log.find("服务器版本号"), log.find("服务器是"));
}

// A leading space, then a fixed key order with every token ending in a comma. The defaults write
// autostart as 1, logintype as desk and canshortcut as true.
TEST(BuildParamString, DefaultsGiveTheFixedForm) {
  EXPECT_EQ(BuildParamString(LaunchParams()),
            L" ip=,rectid=,pf=,SetupName=,key=,pwd=,os=,wb=,isie=,resourceurl=,cdnurl=,version=,"
            L"port=,servername=,fcm=,exts=,sign=,time=,isNewAccount=0,pfkey=,autostart=1,PHWND=,"
            L"logintype=desk,canshortcut=true,");
}

// autostart is written as 1 even when false, and logintype comes from webMode rather than the
// loginType field. forceLoginUrl, PROCPARA, updaterHWND, loginType, ModelID and PID are not
// written at all.
TEST(BuildParamString, WritesValuesAsStoredAndLeavesOutPrivateFields) {
  LaunchParams p;
  p.ip = L"1.2.3.4";
  p.isNewAccount = true;
  p.autostart = false;  // still written as 1
  p.webMode = 1;
  p.canshortcut = false;
  p.PHWND = L"0x1A";
  p.forceLoginUrl = L"http://force";
  p.PROCPARA = L"pipe";
  p.updaterHWND = 99;
  p.loginType = L"lt";
  p.ModelID = L"m";
  p.PID = L"pid";
  const std::wstring s = BuildParamString(p);
  EXPECT_EQ(s.rfind(L" ip=1.2.3.4,", 0), 0u);
  EXPECT_NE(s.find(L",isNewAccount=1,"), std::wstring::npos);
  EXPECT_NE(s.find(L",autostart=1,PHWND=0x1A,logintype=web,canshortcut=false,"),
            std::wstring::npos);
  for (const wchar_t* absent : {L"force", L"pipe", L"99", L"lt", L"ModelID", L"PID="}) {
    EXPECT_EQ(s.find(absent), std::wstring::npos) << ToUtf8(absent);
  }
}

// pwd and sign hold "=" to show that only the first "=" splits name from value. createShortcut is
// "true" so that canshortcut=false takes effect. Writing the reparsed copy must give the identical
// string.
TEST(BuildParamString, RoundTripsThroughTheParser) {
  FakeHooks hooks;
  hooks.create_shortcut = L"true";
  LaunchParams original;
  ParseStartupParams(original,
                     L"ip=10.1.2.3,rectid=7,pf=qq,SetupName=s1,key=k,pwd=p=w,os=xp,wb=ie,isie=1,"
                     L"resourceurl=http://r/,cdnurl=http://c/,version=1.0.5,port=8001,"
                     L"servername=\u4E00\u533A,fcm=0,exts=e,sign=a=b,time=1700000000,"
                     L"isNewAccount=1,pfkey=pk,autostart=1,PHWND=1234,logintype=web,"
                     L"canshortcut=false",
                     L",", hooks);
  const std::wstring serialized = BuildParamString(original);
  // The new process's entry receives the text after the program-name slot.
  ASSERT_EQ(serialized[0], L' ');
  LaunchParams again;
  // Skips the leading space the serialized form begins with.
  ParseStartupParams(again, serialized.substr(1), L",", hooks);
  LaunchParams a = original, b = again;
  for (auto& [name, field] : TextFields(a)) {
    std::wstring* other = nullptr;
    for (auto& [name2, field2] : TextFields(b)) {
      if (name2 == name) other = field2;
    }
    EXPECT_EQ(*field, *other) << ToUtf8(name);
  }
  EXPECT_EQ(again.isNewAccount, original.isNewAccount);
  EXPECT_EQ(again.autostart, original.autostart);
  EXPECT_EQ(again.pluginWindow, 1234);
  EXPECT_EQ(again.webMode, 1);
  EXPECT_FALSE(again.canshortcut);
  EXPECT_EQ(BuildParamString(again), serialized);
}

// DefaultParamsHooks reads createShortcut from config.ini in the InitConfig folder; only "true"
// lets canshortcut=false apply, and a missing key or file keeps true.
TEST(DefaultParamsHooks, ReadsCreateShortcutFromConfig) {
  struct Case {
    const char* config;  // nullptr: no config.ini
    bool canshortcut;
  } cases[] = {
      {"createShortcut=true\r\n", false},
      {"createShortcut=false\r\n", true},
      {"# no such key\r\n", true},
      {nullptr, true},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    if (c.config) test::WriteAll(dir / L"config.ini", c.config);
    InitConfig(dir.Path());
    DefaultParamsHooks hooks;
    LaunchParams p;
    ParseStartupParams(p, L"canshortcut=false", L",", hooks);
    EXPECT_EQ(p.canshortcut, c.canshortcut) << (c.config ? c.config : "(none)");
  }
  // Clears the process-wide config for later tests.
  InitConfig(std::wstring());
}

}  // namespace
}  // namespace lumora
