/*
 * Turns one client text into a launcher action. SplitClientCommand cuts the text at its first
 * colon. DispatchClientCommand looks up that exact name in the kCommands table and runs the
 * matching entry with the rest of the text; a text with no colon or no match is only logged.
 * Handlers reach the launcher only through ClientCommandHost. Several of them send a fixed
 * statistics point number that the handler picks. ParseFileRequest and the small helpers split the
 * arguments of the file, sizing, loading and URL commands.
 */
#include "client_command.h"

#include <cwchar>

#include "launch_params.h"
#include "log.h"
#include "parse_integer.h"

namespace lumora {
namespace {

// Decimal with an optional fraction, as the loading screen shows it.
double ParseDecimal(const std::wstring& text) { return std::wcstod(text.c_str(), nullptr); }

// Logs the milestone text first, then sends its number to the host.
void Point(ClientCommandHost& host, const wchar_t* text, int point) {
  LogPoint(text);
  host.SendStatisticsPoint(point);
}

// Counts connection attempts in the host's counter. An attempt that sees 0 shows only the start
// message. Counts 1 to 5 also show the busy text with the count. From count 6 on, it gives up: in
// web mode it reports -999 to the plugin, otherwise it clears the saved login and tells the client
// to quit. Nothing is counted while the client is already active.
void ConnectionAttempt(ClientCommandHost& host) {
  if (host.IsClientActive()) {
    LogError(L"已经进入游戏了,忽略服务器链接重试次数");
    return;
  }
  Point(host, L"链接服务器", 1200);
  host.ShowStatusMessage(L"开始链接服务器");
  // This is a reference into the host, so the increment at the end persists across commands;
  // nothing here resets it.
  int& count = host.ConnectionErrorCount();
  if (count >= 1 && count <= 5) {
    const std::wstring busy = L"网络繁忙，正在连接服务器..." + std::to_wstring(count);
    host.ShowStatusMessage(busy);
    LogDebug(busy);
  } else if (count > 5) {
    if (host.IsWebMode()) {
      LogError(L"连接不上服务器");
      host.NotifyPlugin(L"pERROR=-999");
    } else {
      host.ShowStatusMessage(L"连接不上服务器，请重新登录");
      LogDebug(L"连接不上服务器，请重新登录");
      host.ClearLoginKeyAndPassword();
      host.SendToClient(L"quit,0");
    }
  }
  ++count;
}

// The client window is shrunk first in both branches. Web mode or a quitdirect value of exactly
// "true" ends the launcher after telling the plugin; otherwise the launcher returns to its UI
// without a restart.
void AppQuit(ClientCommandHost& host) {
  host.MoveClientWindow(0, 0, 100, 100);
  if (host.IsWebMode() || host.ConfigValue(L"quitdirect") == L"true") {
    host.NotifyPlugin(L"GameOver");
    host.QuitNow();
    return;
  }
  LogDebug(L"接收到客户端发送的cmd_appquite消息,退出游戏");
  host.ReturnUI(false);
}

// "1280,720" gives 1280 and 720. Without a comma, substr(0, npos) takes the whole text as the
// width and the height text is empty.
void Resize(ClientCommandHost& host, const std::wstring& argument) {
  const size_t comma = argument.find(L',');
  const std::wstring width = argument.substr(0, comma);
  const std::wstring height = comma == std::wstring::npos ? L"" : argument.substr(comma + 1);
  host.SetRequestedClientSize(static_cast<int>(ParseInteger(width)),
                              static_cast<int>(ParseInteger(height)));
}

// This uses the same split as Resize: "35.5,Map,B" gives step 35.5 and the text "Map,B", because
// only the first comma is cut.
void LoadSceneUp(ClientCommandHost& host, const std::wstring& argument) {
  const size_t comma = argument.find(L',');
  const std::wstring number = argument.substr(0, comma);
  const std::wstring text = comma == std::wstring::npos ? L"" : argument.substr(comma + 1);
  host.SetLoadingStep(ParseDecimal(number), text);
}

// Each field is looked up by name in the comma-separated argument, so the fields may come in any
// order; width and height are parsed as integers and narrowed to int.
void OpenUrl(ClientCommandHost& host, const std::wstring& argument) {
  host.OpenUrlWindow(GetParamValue(argument, L"title", L","), GetParamValue(argument, L"url", L","),
                     static_cast<int>(ParseInteger(GetParamValue(argument, L"width", L","))),
                     static_cast<int>(ParseInteger(GetParamValue(argument, L"height", L","))));
}

// The name includes its colon. run is a captureless lambda converted to a plain function pointer.
struct CommandEntry {
  const wchar_t* name;
  void (*run)(ClientCommandHost& host, const std::wstring& argument);
};

// The table is searched linearly and every name in it is distinct. Entries with empty bodies still
// accept their command, so it is not logged as unknown.
const CommandEntry kCommands[] = {
    {L"cmd_downloadfile:",
     [](ClientCommandHost& host, const std::wstring& arg) {
       LogDownload(L"客户端请求下载文件:" + arg);
       const FileRequest request = ParseFileRequest(arg);
       host.RequestFile(request.path, request.notify);
     }},
    {L"cmd_downloaderror:",
     [](ClientCommandHost& host, const std::wstring& arg) {
       LogDebug(L"客户端通知文件下载错误:" + arg);
       const FileRequest request = ParseFileRequest(arg);
       host.ReportFileError(request.path, request.notify);
     }},
    {L"cmd_resetdownload:", [](ClientCommandHost&, const std::wstring&) { LogDebug(L"开始加载场景"); }},
    {L"cmd_downloadover:", [](ClientCommandHost&, const std::wstring&) { LogDebug(L"地图加载完毕"); }},
    {L"cmd_startlogin:", [](ClientCommandHost& h, const std::wstring&) { Point(h, L"开始登录", 1400); }},
    {L"cmd_loginsuccess:",
     [](ClientCommandHost& h, const std::wstring&) { Point(h, L"登录成功", 1500); }},
    {L"cmd_createrolepage:",
     [](ClientCommandHost& h, const std::wstring&) { Point(h, L"角色创建界面", 1600); }},
    {L"cmd_clickcreaterole:",
     [](ClientCommandHost& h, const std::wstring&) { Point(h, L"点击创建角色按钮", 1700); }},
    {L"cmd_sendcreaterole:",
     [](ClientCommandHost& h, const std::wstring&) { Point(h, L"发送创建角色信息", 1800); }},
    {L"cmd_createrolesuccess:",
     [](ClientCommandHost& host, const std::wstring&) {
       LogPoint(L"角色创建成功");
       // Unlike the Point helper, this updates the host's role state before the 1900 point is
       // sent.
       host.OnRoleCreated();
       host.SendStatisticsPoint(1900);
       if (host.IsFirstRun()) LogDebug(L"第一次流程创建角色成功,开始闲时下载");
     }},
    {L"cmd_loadsceneover:",
     [](ClientCommandHost& h, const std::wstring&) { Point(h, L"进入场景", 2000); }},
    {L"cmd_finishfirsttask:",
     [](ClientCommandHost& h, const std::wstring&) { Point(h, L"完成第一个任务", 2100); }},
    {L"cmd_level3:", [](ClientCommandHost& h, const std::wstring&) { Point(h, L"达到4级", 2200); }},
    {L"cmd_startconnectserver:", [](ClientCommandHost& h, const std::wstring&) { ConnectionAttempt(h); }},
    {L"cmd_connectserversuccess:",
     [](ClientCommandHost& h, const std::wstring&) { Point(h, L"链接服务器成功", 1300); }},
    {L"cmd_startsinglelaunch:", [](ClientCommandHost& h, const std::wstring&) { h.StartSingleLaunch(); }},
    {L"show:", [](ClientCommandHost& h, const std::wstring&) { h.ShowFromWebMode(); }},
    {L"cmd_errorcode:",
     [](ClientCommandHost& host, const std::wstring& arg) {
       // Outside web mode the error code is dropped without being logged.
       if (!host.IsWebMode()) return;
       LogError(arg);
       host.NotifyPlugin(L"pERROR=" + arg);
     }},
    {L"cmd_appquite:", [](ClientCommandHost& h, const std::wstring&) { AppQuit(h); }},
    {L"cmd_clearuserinfo:", [](ClientCommandHost&, const std::wstring&) {}},
    {L"cmd_msg:", [](ClientCommandHost&, const std::wstring&) {}},
    {L"cmd_gameplaying:",
     [](ClientCommandHost& h, const std::wstring& arg) { h.SetGamePlaying(ParseInteger(arg) == 1); }},
    {L"cmd_brightclient:",
     [](ClientCommandHost& host, const std::wstring&) {
       LogDebug(L"收到客户端cmd_brightclient请求");
       // Whether the account is new is read at the moment the command arrives and passed along to
       // the scheduler.
       host.ScheduleBrightClient(host.IsNewAccount());
     }},
    {L"cmd_resize:", [](ClientCommandHost& h, const std::wstring& arg) { Resize(h, arg); }},
    {L"cmd_clientenable:",
     [](ClientCommandHost& host, const std::wstring&) {
       LogDebug(L"OnCopyData结束TIMER_WAIT_GAME_ACTIVE");
       host.OnClientEnabled();
       host.SendStatisticsPoint(1100);
     }},
    {L"cmd_rebindwindow:",
     [](ClientCommandHost& host, const std::wstring&) {
       LogDebug(L"接收到客户端:cmd_rebindwindow消息");
       host.ScheduleRebind();
     }},
    {L"webuninit:", [](ClientCommandHost& h, const std::wstring&) { h.WebUninit(); }},
    {L"cmd_opendebugview:", [](ClientCommandHost& h, const std::wstring&) { h.OpenDebugView(); }},
    {L"forcebright:", [](ClientCommandHost& h, const std::wstring&) { h.BrightClient(true); }},
    {L"load_scene_start:",
     [](ClientCommandHost& host, const std::wstring&) {
       LogDebug(L"gameloading-开始切图");
       host.BeginGameLoading();
     }},
    {L"load_scene_up:", [](ClientCommandHost& h, const std::wstring& arg) { LoadSceneUp(h, arg); }},
    {L"load_scene_down:",
     [](ClientCommandHost& h, const std::wstring& arg) { h.SetGameLoadingValue(ParseDecimal(arg)); }},
    {L"load_scene_end:",
     [](ClientCommandHost& host, const std::wstring&) {
       LogDebug(L"gameloading-切图完毕");
       host.EndGameLoading();
       host.ClearSecondRoleFlag();
     }},
    {L"cmd_client_heart:", [](ClientCommandHost& h, const std::wstring&) { h.OnClientHeartbeat(); }},
    {L"cmd_client_gift_relogin:",
     [](ClientCommandHost& h, const std::wstring&) { h.LeaveWebModeForGood(); }},
    {L"client_heart_init:",
     [](ClientCommandHost& h, const std::wstring&) { h.StartHeartbeatSupervision(); }},
    {L"cmd_client_send_point:",
     [](ClientCommandHost& host, const std::wstring& arg) {
       const long long point = ParseInteger(arg);
       LogDebug(L"客户端请求发送打点:" + std::to_wstring(point));
       host.SendSingleStatisticsPoint(static_cast<int>(point));
     }},
    {L"cmd_client_damage:", [](ClientCommandHost& h, const std::wstring&) { h.RedownloadResources(); }},
    {L"cmd_client_auto_update_res:", [](ClientCommandHost&, const std::wstring&) {}},
    {L"cmd_client_restart_update:",
     [](ClientCommandHost& h, const std::wstring& arg) { h.RestartForUpdate(arg); }},
    {L"load_leadtext:", [](ClientCommandHost& h, const std::wstring& arg) { h.SetLeadText(arg); }},
    {L"cmd_refreshGame:",
     [](ClientCommandHost& host, const std::wstring&) {
       LogDebug(L"客户端通知需要刷新游戏");
       host.RefreshClient(true);
     }},
    {L"openUrlWindow:", [](ClientCommandHost& h, const std::wstring& arg) { OpenUrl(h, arg); }},
    {L"updater_tell_launch_quit:", [](ClientCommandHost& h, const std::wstring&) { h.CloseMainWindow(); }},
};

}  // namespace

// "cmd_resize:800,600" gives name "cmd_resize:" and argument "800,600". Later colons stay in the
// argument. A text with no colon leaves both fields empty.
ClientCommand SplitClientCommand(const std::wstring& text) {
  ClientCommand command;
  const size_t colon = text.find(L':');
  if (colon == std::wstring::npos) return command;
  command.name = text.substr(0, colon + 1);
  command.argument = text.substr(colon + 1);
  return command;
}

// "maps/a.bin,sendback=true" gives path "maps/a.bin" and notify true. The one character in front
// of the marker is dropped whatever it is. Any value other than exactly "true", including one with
// trailing text, leaves notify false.
FileRequest ParseFileRequest(const std::wstring& argument) {
  FileRequest request;
  const size_t marker = argument.find(L"sendback=");
  if (marker == std::wstring::npos) {
    request.path = argument;
    return request;
  }
  // At marker 0, marker - 1 would wrap around, so a text that starts with the marker gets an empty
  // path.
  request.path = marker == 0 ? std::wstring() : argument.substr(0, marker - 1);
  request.notify = argument.substr(marker + 9) == L"true";
  return request;
}

// An empty name skips the table and reaches the unknown-message log, the same as a name that no
// entry matches.
void DispatchClientCommand(ClientCommandHost& host, const std::wstring& text) {
  const ClientCommand command = SplitClientCommand(text);
  if (!command.name.empty()) {
    for (const auto& entry : kCommands) {
      if (command.name == entry.name) {
        entry.run(host, command.argument);
        return;
      }
    }
  }
  LogError(L"未知消息:" + text);
}

}  // namespace lumora
