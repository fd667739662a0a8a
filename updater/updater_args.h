// The updater's command line: one string of key=value items separated by
// commas, as the launcher writes it when it hands itself over, or nothing
// when a player runs the updater file directly. Pure functions, so the
// parsing, naming and argument building are checked without a window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumora::updater {

// What the command line says.
struct UpdaterArgs {
  std::wstring received;  // the whole command line as received
  // The text before "gamehwnd=" when a launcher window is named; otherwise
  // the whole command line. The new launcher's arguments start with it.
  std::wstring prefix;
  bool has_launcher_window = false;  // a `gamehwnd` value other than "-1" or empty
  uint32_t launcher_window = 0;      // its decimal value (0 when not a number)
  std::wstring procpara;             // host connection parameter; empty when none
  std::wstring launch_folder;        // empty when absent or "-1"
  bool pass_through = false;         // needCmdLineParam=true exactly
  std::wstring real_cmd_line;
};

// The value of `key` (with its "=", e.g. L"gamehwnd="): from just after the
// key's first occurrence to the next "," or the end; "-1" when the key is
// absent. One exception, for `realCmdLine=`: the launcher writes it last,
// in double quotes around its own comma-separated command line, so a value
// that starts with a quote runs to the last quote of the line and comes
// back without the quotes.
std::wstring CommandLineValue(std::wstring_view line, std::wstring_view key);

UpdaterArgs ParseUpdaterArgs(std::wstring_view command_line);

// The setup name from the updater's own file name (a folder in front is
// dropped): every ".exe" removed (any case), cut before the first "(" or
// "[" and trailing spaces dropped (a browser saves a second download as
// "tovy_6262 (2).exe"), then the text after the first "_". Empty when there
// is no "_".
std::wstring SetupNameFromFileName(std::wstring_view path);

// Where a first installation goes: drive + ":" + home path +
// "\RvGame\tovy_web/6262\". An empty home path means the drive's root.
std::wstring DefaultInstallFolder(wchar_t system_drive, std::wstring_view home_path);

// The folder the package goes to: `launchFolder` when given (with a
// trailing separator added when it has none), else `default_folder`.
std::wstring ChooseInstallFolder(const UpdaterArgs& args, const std::wstring& default_folder);

// The new launcher's argument string: the prefix, ",SetupName=" and the
// setup name when there is one; under a host the fresh connection argument
// (",PROCPARA=..." or empty), ",updaterHWND=" + our window and "," + the
// received command line; without a host and with the pass-through flag,
// just the `realCmdLine` value.
std::wstring LauncherArguments(const UpdaterArgs& args, std::wstring_view setup_name,
                               std::wstring_view fresh_connection, uint32_t updater_window);

// The full command line: the launcher's path in double quotes (the folder
// may hold spaces), one space, the arguments.
std::wstring LauncherCommandLine(std::wstring_view folder, std::wstring_view arguments);

inline constexpr wchar_t kLauncherFileName[] = L"launch.exe";

}  // namespace lumora::updater
