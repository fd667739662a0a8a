// lumora-tool params [--delim D] TEXT: shows how the launcher reads a
// parameter text. TEXT is treated as the raw command line; config.ini is the
// one Config() finds (none: createShortcut is not "true", so canshortcut
// keeps its default). Text fields print as given, flags as true/false,
// handles and the web-mode field as decimal numbers.
#include <cstdio>
#include <string>

#include "commands.h"
#include "launch_params.h"
#include "text.h"
#include "tool_args.h"

namespace lumora::tool {
namespace {

int Usage() {
  std::fprintf(stderr, "usage: lumora-tool params [--delim D] TEXT\n");
  return 2;
}

const wchar_t* Flag(bool value) { return value ? L"true" : L"false"; }

std::wstring Describe(const LaunchParams& p) {
  std::wstring out;
  const auto line = [&out](const wchar_t* name, const std::wstring& value) {
    out += name;
    out += L'=';
    out += value;
    out += L'\n';
  };
  line(L"forceLoginUrl", p.forceLoginUrl);
  line(L"ip", p.ip);
  line(L"rectid", p.rectid);
  line(L"pf", p.pf);
  line(L"SetupName", p.SetupName);
  line(L"key", p.key);
  line(L"pwd", p.pwd);
  line(L"ModelID", p.ModelID);
  line(L"PID", p.PID);
  line(L"PROCPARA", p.PROCPARA);
  line(L"os", p.os);
  line(L"wb", p.wb);
  line(L"isie", p.isie);
  line(L"resourceurl", p.resourceurl);
  line(L"cdnurl", p.cdnurl);
  line(L"version", p.version);
  line(L"port", p.port);
  line(L"servername", p.servername);
  line(L"fcm", p.fcm);
  line(L"exts", p.exts);
  line(L"sign", p.sign);
  line(L"time", p.time);
  line(L"isNewAccount", Flag(p.isNewAccount));
  line(L"pfkey", p.pfkey);
  line(L"autostart", Flag(p.autostart));
  line(L"is360plugin", Flag(p.is360plugin));
  line(L"updaterHWND", std::to_wstring(p.updaterHWND));
  line(L"PHWND", p.PHWND);
  line(L"pluginWindow", std::to_wstring(p.pluginWindow));
  line(L"webMode", std::to_wstring(p.webMode));
  line(L"loginType", p.loginType);
  line(L"canshortcut", Flag(p.canshortcut));
  line(L"commandLine", p.commandLine);
  line(L"NeedCommandLine", Flag(p.NeedCommandLine));
  line(L"serialized", BuildParamString(p));
  return out;
}

}  // namespace

int RunParams(const Args& args) {
  std::wstring delimiter = L",";
  size_t next = 0;
  if (next < args.size() && args[next] == "--delim") {
    if (next + 1 >= args.size()) return Usage();
    delimiter = WideArg(args[next + 1]);
    next += 2;
  }
  if (args.size() != next + 1) return Usage();

  LaunchParams params;
  params.commandLine = WideArg(args[next]);
  DefaultParamsHooks hooks;
  ParseStartupParams(params, params.commandLine, delimiter, hooks);
  PrintText(ToUtf8(Describe(params)));
  return 0;
}

}  // namespace lumora::tool
