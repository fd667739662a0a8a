// The server browser's before-navigate hook with a recording host.
#include "server_selection.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "text.h"

namespace lumora {
namespace {

// Counts MarkParamsReceived calls so a test can tell whether the handler handed the parameters on;
// every other hook does nothing, and CreateShortcutSetting always returns an empty string.
class NoHooks : public ParamsHooks {
 public:
  std::wstring CreateShortcutSetting() override { return L""; }
  void SetPluginWindow(int32_t) override {}
  void MarkParamsReceived() override { ++marks; }
  void ReportNewAccount(const LaunchParams&) override {}
  int marks = 0;
};

// Each navigate, hide, statistics, login and version-check call appends a tagged entry ending in
// ";" to log, so one string comparison checks both which calls ran and their order.
class RecordingHost : public ServerSelectionHost {
 public:
  LaunchParams& Params() override { return params; }
  ParamsHooks& Hooks() override { return hooks; }
  // operator[] on the map yields an empty string for a name that was never set, which is how an
  // absent "ignoreversion" reaches the handler.
  std::wstring ConfigValue(const std::wstring& name) override { return config[name]; }
  void NavigateServerBrowser(const std::wstring& address) override {
    log += L"navigate " + address + L";";
  }
  void HideServerBrowser() override { log += L"hide;"; }
  void SendStatisticsPoint(int point) override { log += L"point " + std::to_wstring(point) + L";"; }
  void ContinueLogin() override { log += L"login;"; }
  void CheckLauncherVersionThenLogin() override { log += L"version-check;"; }

  LaunchParams params;
  NoHooks hooks;
  std::map<std::wstring, std::wstring> config{{L"viewurl", L"http://view/"}};
  std::wstring log;
};

// By these cases the address needs an "http" or "https" scheme, "client_getsys.html" and a "?"
// after it; a near miss such as "client_getsys.htm" or a missing "?" is left alone.
TEST(ServerSelection, OnlyTheSelectionAddressIsIntercepted) {
  const struct {
    std::wstring address;
    bool intercepted;
  } cases[] = {
      {L"http://login/client_getsys.html?ip=1.2.3.4", true},
      {L"https://login/a/client_getsys.html?", true},
      {L"client_getsys.html?ip=1.2.3.4", false},  // no "http"
      {L"ftp://login/client_getsys.html?ip=1.2.3.4", false},
      {L"http://login/client_getsys.html", false},  // no "?"
      {L"http://login/index.html?next=client_getsys.htm", false},
      {L"about:blank", false},
  };
  for (const auto& c : cases) {
    RecordingHost host;
    // The preset ip shows that a refused address leaves the parameters, the log and the hook count
    // untouched.
    host.params.ip = L"kept";
    EXPECT_EQ(HandleServerSelection(c.address, host), c.intercepted) << ToUtf8(c.address);
    if (!c.intercepted) {
      EXPECT_EQ(host.log, L"") << ToUtf8(c.address);
      EXPECT_EQ(host.params.ip, L"kept") << ToUtf8(c.address);
      EXPECT_EQ(host.hooks.marks, 0) << ToUtf8(c.address);
    }
  }
}

TEST(ServerSelection, DecodedParametersSetTheFieldsThenTheLoginGoesOn) {
  RecordingHost host;
  host.params.fcm = L"from the command line";  // a later source replaces every field
  ASSERT_TRUE(HandleServerSelection(
      L"http://login/client_getsys.html?ip=1.2.3.4&port=99&servername=%E4%B8%80%E5%8C%BA"
      L"&key=u%261&version=1.0.7&sign=a%3Db",
      host));
  EXPECT_EQ(host.params.ip, L"1.2.3.4");
  EXPECT_EQ(host.params.port, L"99");
  EXPECT_EQ(host.params.servername, L"\u4E00\u533A");
  // The whole text is decoded before the reader cuts it at "&": an escaped
  // "&" cuts there too, as for every URL-shaped source.
  EXPECT_EQ(host.params.key, L"u");
  EXPECT_EQ(host.params.version, L"1.0.7");
  EXPECT_EQ(host.params.sign, L"a=b");
  EXPECT_EQ(host.params.fcm, L"");
  // The address carries no pf, so "pavex" comes from the handler itself and not from the decoded
  // text.
  EXPECT_EQ(host.params.pf, L"pavex");
  EXPECT_EQ(host.hooks.marks, 1);
  // Expected order: navigate to the configured view address, statistics points 400 then 500, hide
  // the browser, then the version check.
  EXPECT_EQ(host.log, L"navigate http://view/;point 400;point 500;hide;version-check;");
}

TEST(ServerSelection, IgnoreversionGoesStraightToTheLogin) {
  const struct {
    std::wstring ignoreversion;
    std::wstring next;
  } cases[] = {
      {L"true", L"login;"},
      {L"True", L"version-check;"},
      {L"", L"version-check;"},
      {L"false", L"version-check;"},
  };
  for (const auto& c : cases) {
    RecordingHost host;
    host.config[L"ignoreversion"] = c.ignoreversion;
    ASSERT_TRUE(HandleServerSelection(L"http://x/client_getsys.html?ip=1", host));
    const std::wstring& log = host.log;
    // rfind finds the last "hide;", and +5 skips it, leaving only what followed; only the exact
    // lowercase "true" skips the version check.
    EXPECT_EQ(log.substr(log.rfind(L"hide;") + 5), c.next) << ToUtf8(c.ignoreversion);
  }
}

}  // namespace
}  // namespace lumora
