/*
 * Tests splitting client command text into a name and an argument, parsing file-request arguments,
 * and dispatching commands to a `ClientCommandHost`. `RecordingHost` answers the dispatcher's
 * questions from plain fields and turns every action into one text line. Each test sets the host's
 * state, dispatches one or more texts and compares the whole list of lines in order. Some
 * behaviour depends on state kept between dispatches: the connection error count is handed out by
 * reference, so repeated dispatches on one host accumulate it.
 */
#include "client_command.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "text.h"

namespace lumora {
namespace {

// Records every host call as one readable line.
class RecordingHost : public ClientCommandHost {
 public:
  // Tests compare this vector whole, so both the order and the number of host calls are checked.
  std::vector<std::string> calls;
  bool client_active = false;
  bool web_mode = false;
  bool first_run = false;
  bool new_account = false;
  // Returned by reference from `ConnectionErrorCount`, so the dispatcher's increments stay here
  // across dispatches and can be checked afterwards.
  int error_count = 0;
  // Read with `operator[]`, so a name the test never set reads as an empty string.
  std::map<std::wstring, std::wstring> config;

  void Record(const std::string& call) { calls.push_back(call); }
  // The argument is converted to UTF-8 so that expected lines with non-ASCII text can be written
  // as byte strings.
  void Record(const std::string& call, const std::wstring& arg) {
    calls.push_back(call + " " + ToUtf8(arg));
  }

  bool IsClientActive() override { return client_active; }
  bool IsWebMode() override { return web_mode; }
  bool IsFirstRun() override { return first_run; }
  bool IsNewAccount() override { return new_account; }
  // Always true, so no case covers a missing client window.
  bool ClientWindowExists() override { return true; }
  std::wstring ConfigValue(const std::wstring& name) override { return config[name]; }
  int& ConnectionErrorCount() override { return error_count; }
  void SendToClient(const std::wstring& text) override { Record("send", text); }
  void NotifyPlugin(const std::wstring& text) override { Record("plugin", text); }
  void SendStatisticsPoint(int point) override { Record("point " + std::to_string(point)); }
  void SendSingleStatisticsPoint(int point) override {
    Record("single point " + std::to_string(point));
  }
  void ShowStatusMessage(const std::wstring& text) override { Record("status", text); }
  void RequestFile(const std::wstring& path, bool notify) override {
    Record(std::string("request notify=") + (notify ? "1" : "0"), path);
  }
  void ReportFileError(const std::wstring& path, bool notify) override {
    Record(std::string("fileerror notify=") + (notify ? "1" : "0"), path);
  }
  void ClearLoginKeyAndPassword() override { Record("clearkey"); }
  void StartSingleLaunch() override { Record("singlelaunch"); }
  void ShowFromWebMode() override { Record("show"); }
  void MoveClientWindow(int x, int y, int w, int h) override {
    Record("move " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
           std::to_string(h));
  }
  void QuitNow() override { Record("quit"); }
  void ReturnUI(bool restart) override { Record(restart ? "returnui restart" : "returnui"); }
  void SetGamePlaying(bool playing) override { Record(playing ? "playing 1" : "playing 0"); }
  void ScheduleBrightClient(bool new_account) override {
    Record(new_account ? "bright-later new" : "bright-later");
  }
  void SetRequestedClientSize(int w, int h) override {
    Record("size " + std::to_string(w) + "x" + std::to_string(h));
  }
  void OnClientEnabled() override { Record("enabled"); }
  void ScheduleRebind() override { Record("rebind"); }
  void WebUninit() override { Record("webuninit"); }
  void OpenDebugView() override { Record("debugview"); }
  void BrightClient(bool force) override { Record(force ? "bright force" : "bright"); }
  void BeginGameLoading() override { Record("loading begin"); }
  void EndGameLoading() override { Record("loading end"); }
  void SetLoadingStep(double value, const std::wstring& text) override {
    // `std::to_string` of a double prints six decimals, hence "42.500000" and "7.000000" in the
    // expected lines.
    Record("step " + std::to_string(value), text);
  }
  void SetGameLoadingValue(double value) override { Record("loadvalue " + std::to_string(value)); }
  void OnClientHeartbeat() override { Record("heart"); }
  void StartHeartbeatSupervision() override { Record("heart init"); }
  void LeaveWebModeForGood() override { Record("relogin"); }
  void RedownloadResources() override { Record("redownload"); }
  void RestartForUpdate(const std::wstring& text) override { Record("restartupdate", text); }
  void SetLeadText(const std::wstring& text) override { Record("lead", text); }
  void RefreshClient(bool force) override { Record(force ? "refresh force" : "refresh"); }
  void OpenUrlWindow(const std::wstring& title, const std::wstring& url, int w, int h) override {
    Record("url " + ToUtf8(title) + " " + ToUtf8(url) + " " + std::to_string(w) + "x" +
           std::to_string(h));
  }
  void CloseMainWindow() override { Record("close"); }
  void OnRoleCreated() override { Record("role"); }
  void ClearSecondRoleFlag() override { Record("role2 clear"); }
};

// The split happens at the first colon: the name keeps that colon, and "a:b:c" leaves "b:c" as the
// argument. Text without any colon has an empty name.
TEST(ClientCommandSplit, NameKeepsTheColonAndArgumentTheRest) {
  EXPECT_EQ(SplitClientCommand(L"cmd_resize:1024,768").name, L"cmd_resize:");
  EXPECT_EQ(SplitClientCommand(L"a:b:c").argument, L"b:c");
  EXPECT_EQ(SplitClientCommand(L"cmd_msg").name, L"");
}

// The flag may follow a comma or a bar. A comma earlier in the path stays part of the path. Only
// lower-case "true" sets notify, although "sendback=True" is still removed from the path.
TEST(ClientCommandSplit, FileRequestArgument) {
  struct Case {
    const wchar_t* argument;
    const wchar_t* path;
    bool notify;
  } cases[] = {
      {L"data/a.bin,sendback=true", L"data/a.bin", true},
      {L"data/a.bin", L"data/a.bin", false},
      {L"data/a.bin|sendback=false", L"data/a.bin", false},
      {L"sendback=true", L"", true},
      {L"data/a,b.bin,sendback=True", L"data/a,b.bin", false},
  };
  for (const auto& c : cases) {
    const FileRequest request = ParseFileRequest(c.argument);
    EXPECT_EQ(request.path, c.path) << c.argument;
    EXPECT_EQ(request.notify, c.notify) << c.argument;
  }
}

// Each case uses a fresh host, so no state carries over. Outcomes the cases fix:
// "cmd_gameplaying:2" counts as not playing, and a resize with unreadable numbers gives 0x0.
// "load_leadtext" keeps colons in its argument. Upper-case names, names without a colon and
// "cmd_errorcode" outside web mode call nothing at all.
TEST(ClientCommandDispatch, CommandsReachTheirActions) {
  struct Case {
    const wchar_t* text;
    std::vector<std::string> calls;
  } cases[] = {
      {L"cmd_downloadfile:data/a.bin,sendback=true", {"request notify=1 data/a.bin"}},
      {L"cmd_downloadfile:data/a.bin", {"request notify=0 data/a.bin"}},
      {L"cmd_downloaderror:x/y.png,sendback=true", {"fileerror notify=1 x/y.png"}},
      {L"cmd_startlogin:", {"point 1400"}},
      {L"cmd_loginsuccess:", {"point 1500"}},
      {L"cmd_createrolesuccess:", {"role", "point 1900"}},
      {L"cmd_level3:", {"point 2200"}},
      {L"cmd_connectserversuccess:", {"point 1300"}},
      {L"cmd_gameplaying:1", {"playing 1"}},
      {L"cmd_gameplaying:2", {"playing 0"}},
      {L"cmd_resize:1024,768", {"size 1024x768"}},
      {L"cmd_resize:abc", {"size 0x0"}},
      {L"cmd_clientenable:", {"enabled", "point 1100"}},
      {L"cmd_brightclient:", {"bright-later"}},
      {L"forcebright:", {"bright force"}},
      {L"load_scene_start:", {"loading begin"}},
      {L"load_scene_up:42.5,\u52A0\u8F7D", {"step 42.500000 \xE5\x8A\xA0\xE8\xBD\xBD"}},
      {L"load_scene_down:7", {"loadvalue 7.000000"}},
      {L"load_scene_end:", {"loading end", "role2 clear"}},
      {L"client_heart_init:", {"heart init"}},
      {L"cmd_client_heart:", {"heart"}},
      {L"cmd_client_send_point:3100", {"single point 3100"}},
      // A milestone code named by the client is still a single point.
      {L"cmd_client_send_point:1100", {"single point 1100"}},
      {L"cmd_client_damage:", {"redownload"}},
      {L"cmd_client_restart_update:ip%3D1%26port%3D2", {"restartupdate ip%3D1%26port%3D2"}},
      {L"load_leadtext:hello:world", {"lead hello:world"}},
      {L"cmd_refreshGame:", {"refresh force"}},
      {L"openUrlWindow:title=T,url=http://x/?a=1,width=800,height=600",
       {"url T http://x/?a=1 800x600"}},
      {L"updater_tell_launch_quit:", {"close"}},
      {L"cmd_rebindwindow:", {"rebind"}},
      {L"webuninit:", {"webuninit"}},
      {L"show:", {"show"}},
      {L"cmd_startsinglelaunch:", {"singlelaunch"}},
      {L"cmd_client_gift_relogin:", {"relogin"}},
      {L"cmd_msg:", {}},
      {L"CMD_MSG:", {}},
      {L"cmd_msg", {}},
      {L"cmd_errorcode:12", {}},  // only in web mode
  };
  for (const auto& c : cases) {
    RecordingHost host;
    DispatchClientCommand(host, c.text);
    EXPECT_EQ(host.calls, c.calls) << ToUtf8(c.text);
  }
}

// In web mode the error code goes to the plugin as "pERROR=12". Bright with a new account is
// scheduled with the new-account mark.
TEST(ClientCommandDispatch, ErrorCodeAndBrightInWebModeForANewAccount) {
  RecordingHost host;
  host.web_mode = true;
  host.new_account = true;
  DispatchClientCommand(host, L"cmd_errorcode:12");
  DispatchClientCommand(host, L"cmd_brightclient:");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"plugin pERROR=12", "bright-later new"}));
}

// Each of the seven dispatches records point 1200 and the start status. Dispatches two to six also
// show the busy status with the count 1 to 5 appended. The seventh instead shows the give-up
// status, clears the login key and sends "quit,0" to the client, and it leaves the count at 7.
TEST(ClientCommandDispatch, SevenConnectionAttemptsInARowOutsideWebMode) {
  RecordingHost host;
  for (int i = 0; i < 7; ++i) DispatchClientCommand(host, L"cmd_startconnectserver:");
  const std::string start =
      "status \xE5\xBC\x80\xE5\xA7\x8B\xE9\x93\xBE\xE6\x8E\xA5\xE6\x9C\x8D"
      "\xE5\x8A\xA1\xE5\x99\xA8";  // 开始链接服务器
  const std::string busy =
      "status \xE7\xBD\x91\xE7\xBB\x9C\xE7\xB9\x81\xE5\xBF\x99\xEF\xBC\x8C"
      "\xE6\xAD\xA3\xE5\x9C\xA8\xE8\xBF\x9E\xE6\x8E\xA5\xE6\x9C\x8D\xE5\x8A"
      "\xA1\xE5\x99\xA8...";  // 网络繁忙，正在连接服务器...
  std::vector<std::string> expected = {"point 1200", start};
  for (int n = 1; n <= 5; ++n) {
    expected.insert(expected.end(), {"point 1200", start, busy + std::to_string(n)});
  }
  expected.insert(expected.end(),
                  {"point 1200", start,
                   "status \xE8\xBF\x9E\xE6\x8E\xA5\xE4\xB8\x8D\xE4\xB8\x8A\xE6\x9C\x8D\xE5\x8A\xA1"
                   "\xE5\x99\xA8\xEF\xBC\x8C\xE8\xAF\xB7\xE9\x87\x8D\xE6\x96\xB0\xE7\x99\xBB\xE5"
                   "\xBD\x95",  // 连接不上服务器，请重新登录
                   "clearkey", "send quit,0"});
  EXPECT_EQ(host.calls, expected);
  EXPECT_EQ(host.error_count, 7);
}

// Starting from a count of 6, the seventh attempt in web mode reports "pERROR=-999" to the plugin
// as its last call. Once the client is active, a further attempt records nothing and leaves the
// count at 7.
TEST(ClientCommandDispatch, ConnectionAttemptsGiveUpInWebModeAndStopOnceActive) {
  RecordingHost host;
  host.web_mode = true;
  host.error_count = 6;
  DispatchClientCommand(host, L"cmd_startconnectserver:");
  EXPECT_EQ(host.calls.back(), "plugin pERROR=-999");
  host.calls.clear();
  host.client_active = true;
  DispatchClientCommand(host, L"cmd_startconnectserver:");
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(host.error_count, 7);
}

// Each case first moves the client window to 0,0,100,100. It then quits after notifying the plugin
// when `quitdirect` is exactly "true" or in web mode, and otherwise returns to the UI. "True" does
// not count as true.
TEST(ClientCommandDispatch, AppQuitQuitsOrReturnsToTheLoginScreen) {
  struct Case {
    bool web;
    const wchar_t* quitdirect;
    std::vector<std::string> calls;
  } cases[] = {
      {false, L"true", {"move 0,0,100,100", "plugin GameOver", "quit"}},
      {true, L"", {"move 0,0,100,100", "plugin GameOver", "quit"}},
      {false, L"", {"move 0,0,100,100", "returnui"}},
      {false, L"True", {"move 0,0,100,100", "returnui"}},
  };
  for (const auto& c : cases) {
    RecordingHost host;
    host.web_mode = c.web;
    host.config[L"quitdirect"] = c.quitdirect;
    DispatchClientCommand(host, L"cmd_appquite:");
    EXPECT_EQ(host.calls, c.calls);
  }
}

}  // namespace
}  // namespace lumora
