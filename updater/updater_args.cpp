/*
 * Reads the comma-separated key=value command line the updater gets and builds the launcher's
 * command line from it. CommandLineValue extracts single values, ParseUpdaterArgs gathers them,
 * ChooseInstallFolder and SetupNameFromFileName settle the folder and setup name, and
 * LauncherArguments with LauncherCommandLine assemble what is passed on.
 */
#include "updater_args.h"

#include <algorithm>

#include "archive_path.h"
#include "text.h"

namespace lumora::updater {
namespace {

constexpr std::wstring_view kRealCmdLineKey = L"realCmdLine=";

// CommandLineValue gives "-1" for a missing key, so a missing key and an empty value both count as
// absent.
bool IsNone(std::wstring_view value) { return value.empty() || value == L"-1"; }

// A window handle in decimal; 0 for anything that is not a plain number
// that fits, so a malformed value never names some other window.
uint32_t ParseWindowHandle(std::wstring_view text) {
  // Ten digits keep the 64-bit sum from overflowing; "4294967296" passes here but exceeds
  // 0xFFFFFFFF and gives 0.
  if (text.empty() || text.size() > 10) return 0;
  uint64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return 0;
    value = value * 10 + static_cast<uint64_t>(c - L'0');
  }
  return value > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(value);
}

void RemoveAllCaseless(std::wstring& text, std::wstring_view what) {
  size_t at = 0;
  while (at + what.size() <= text.size()) {
    // Only the text is lowered, so `what` must be lower case; after an erase `at` stays, since the
    // following characters have moved there.
    if (AsciiLower(text.substr(at, what.size())) == what) {
      text.erase(at, what.size());
    } else {
      ++at;
    }
  }
}

}  // namespace

// Takes the key's first, case-sensitive occurrence and returns the text up to the next comma; a
// quoted realCmdLine value runs instead to the line's last quote, so for realCmdLine="x,y" z it
// gives x,y.
std::wstring CommandLineValue(std::wstring_view line, std::wstring_view key) {
  const size_t at = line.find(key);
  if (at == std::wstring_view::npos) return L"-1";
  const size_t start = at + key.size();
  if (key == kRealCmdLineKey && start < line.size() && line[start] == L'"') {
    const size_t close = line.rfind(L'"');
    if (close > start) return std::wstring(line.substr(start + 1, close - start - 1));
  }
  const size_t end = line.find(L',', start);
  return std::wstring(line.substr(start, end == std::wstring_view::npos ? end : end - start));
}

UpdaterArgs ParseUpdaterArgs(std::wstring_view command_line) {
  UpdaterArgs args;
  args.received = std::wstring(command_line);
  args.prefix = args.received;
  args.pass_through = CommandLineValue(command_line, L"needCmdLineParam=") == L"true";
  const std::wstring window = CommandLineValue(command_line, L"gamehwnd=");
  const std::wstring procpara = CommandLineValue(command_line, L"PROCPARA=");
  const std::wstring folder = CommandLineValue(command_line, L"launchFolder=");
  if (!IsNone(folder)) args.launch_folder = folder;
  if (!IsNone(window)) {
    args.has_launcher_window = true;
    args.launcher_window = ParseWindowHandle(window);
    // With a window given, the prefix handed back is the line before "gamehwnd=", and PROCPARA is
    // taken only then.
    args.prefix = std::wstring(command_line.substr(0, command_line.find(L"gamehwnd=")));
    if (!IsNone(procpara)) args.procpara = procpara;
  }
  const std::wstring real = CommandLineValue(command_line, kRealCmdLineKey);
  if (real != L"-1") args.real_cmd_line = real;
  return args;
}

// Example: "C:\dl\Game_Setup (2).exe" loses its folder and ".exe", is cut at "(" and trimmed to
// "Game_Setup", giving "Setup"; no underscore gives empty.
std::wstring SetupNameFromFileName(std::wstring_view path) {
  const size_t slash = path.find_last_of(L"\\/");
  std::wstring name(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
  RemoveAllCaseless(name, L".exe");
  const size_t cut = name.find_first_of(L"([");
  if (cut != std::wstring::npos) name.erase(cut);
  while (!name.empty() && name.back() == L' ') name.pop_back();
  const size_t underscore = name.find(L'_');
  if (underscore == std::wstring::npos) return std::wstring();
  return name.substr(underscore + 1);
}

std::wstring DefaultInstallFolder(wchar_t system_drive, std::wstring_view home_path) {
  std::wstring folder(1, system_drive);
  folder += L':';
  folder += home_path;
  if (folder.back() == L'\\' || folder.back() == L'/') folder.pop_back();
  return folder + L"\\RvGame\\tovy_web/6262\\";
}

std::wstring ChooseInstallFolder(const UpdaterArgs& args, const std::wstring& default_folder) {
  if (args.launch_folder.empty()) return default_folder;
  return WithTrailingSeparator(args.launch_folder);
}

std::wstring LauncherArguments(const UpdaterArgs& args, std::wstring_view setup_name,
                               std::wstring_view fresh_connection, uint32_t updater_window) {
  // With PROCPARA, the connection text, our window handle and the whole received line follow;
  // otherwise needCmdLineParam=true makes realCmdLine replace everything, setup name included.
  std::wstring result = args.prefix;
  if (!setup_name.empty()) {
    result += L",SetupName=";
    result += setup_name;
  }
  if (!args.procpara.empty()) {
    result += fresh_connection;
    result += L",updaterHWND=" + std::to_wstring(updater_window) + L",";
    result += args.received;
  } else if (args.pass_through) {
    result = args.real_cmd_line;
  }
  return result;
}

std::wstring LauncherCommandLine(std::wstring_view folder, std::wstring_view arguments) {
  std::wstring line = L"\"";
  line += folder;
  line += kLauncherFileName;
  line += L"\" ";
  line += arguments;
  return line;
}

}  // namespace lumora::updater
