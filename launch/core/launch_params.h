// Start-up parameters: the player's login data and platform values, given as
// flat "name=value" text by the command line, the login page's final
// address, the auto-login reply or the game client's restart request, and
// written back in the same form when the launcher restarts itself.
//
// Text form: tokens separated by a delimiter ("," by default, "&" for the
// URL-shaped sources). A token's name is the text before its first "=", its
// value everything after it; a token without "=" is both name and value.
// The first token with a name wins; empty tokens never match. Keys and flag
// values compare exactly (case-sensitive).
//
// The parser is pure apart from ParamsHooks; it belongs to the main thread
// like the application object that holds the fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumora {

struct LaunchParams {
  // Text fields, named after their keys, in the order they are parsed.
  std::wstring forceLoginUrl;
  std::wstring ip;
  std::wstring rectid;
  std::wstring pf;  // "pavex" when the text gives none
  std::wstring SetupName;
  std::wstring key;  // falls back to "ID"
  std::wstring pwd;  // falls back to "Key"
  std::wstring ModelID;
  std::wstring PID;
  std::wstring PROCPARA;
  std::wstring os;
  std::wstring wb;
  std::wstring isie;
  std::wstring resourceurl;
  std::wstring cdnurl;
  std::wstring version;
  std::wstring port;
  std::wstring servername;
  std::wstring fcm;
  std::wstring exts;
  std::wstring sign;
  std::wstring time;

  bool isNewAccount = false;  // "isNewAccount" is exactly "1"
  std::wstring pfkey;
  bool autostart = false;    // "autostart" is exactly "1"
  bool is360plugin = false;  // "is360plugin" is exactly "true"

  // The updater's window, to be told "launch_tell_quit"; kept when the text
  // gives no value.
  int32_t updaterHWND = 0;

  // The hosting plug-in's window in web mode: the text as given and its
  // numeric handle (also handed to ParamsHooks::SetPluginWindow).
  std::wstring PHWND;
  int32_t pluginWindow = 0;

  // 1 when "logintype" is exactly "web", else 0.
  int32_t webMode = 0;
  std::wstring loginType;  // "loginType": a different key from "logintype"

  // Whether the desktop shortcut may be made; only changed by the text when
  // config.ini has createShortcut=true.
  bool canshortcut = true;

  // The raw process command line, stored by the program entry; never
  // changed by parsing.
  std::wstring commandLine;
  // The preparation library's NeedCommandLine answer.
  bool NeedCommandLine = false;
};

// What the parser needs from the rest of the launcher.
class ParamsHooks {
 public:
  virtual ~ParamsHooks() = default;
  // config.ini's "createShortcut" value (empty when absent).
  virtual std::wstring CreateShortcutSetting() = 0;
  // Stores the process-wide plug-in window handle.
  virtual void SetPluginWindow(int32_t handle) = 0;
  // Tells the loading screen that parameters have arrived.
  virtual void MarkParamsReceived() = 0;
  // Sends the new-account statistics report; called only when key is
  // non-empty and isNewAccount is set.
  virtual void ReportNewAccount(const LaunchParams& params) = 0;
};

// Reads createShortcut through Config(); the other hooks do nothing.
class DefaultParamsHooks : public ParamsHooks {
 public:
  std::wstring CreateShortcutSetting() override;
  void SetPluginWindow(int32_t handle) override {}
  void MarkParamsReceived() override {}
  void ReportNewAccount(const LaunchParams& params) override {}
};

// Cuts `text` + `delimiter` at every occurrence of `delimiter`, left to
// right: one element per delimiter, empty pieces included ("a,,b" gives
// "a", "", "b"; "" gives one empty element). An empty delimiter means ",".
std::vector<std::wstring> SplitText(const std::wstring& text, const std::wstring& delimiter);

// The value of the first token named `key`, or empty (also for an empty key).
std::wstring GetParamValue(const std::wstring& text, const std::wstring& key,
                           const std::wstring& delimiter);

// Fills `params` from `text`. Every text field is overwritten (empty when its
// key is absent) and every flag recomputed, except updaterHWND (kept when the
// value is empty), canshortcut (see CreateShortcutSetting), commandLine and
// NeedCommandLine. An empty delimiter means ",". Logs the CDN address, the
// server version and the server name.
void ParseStartupParams(LaunchParams& params, const std::wstring& text,
                        const std::wstring& delimiter, ParamsHooks& hooks);

// The parameters as a restart command line: " ip=...,rectid=...,...,
// canshortcut=true," (leading blank, a comma after every pair, values as
// stored). The blank stands where the program name would be, so the new
// process's entry receives the text from "ip=" on. forceLoginUrl, ModelID,
// PID, PROCPARA, is360plugin, updaterHWND and loginType are not written;
// autostart is always "1".
std::wstring BuildParamString(const LaunchParams& params);

}  // namespace lumora
