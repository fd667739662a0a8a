// Windows profile files (section/key=value): recent.ini and the state
// config.ini in the data directory. On Windows through the system's profile
// calls; natively a small reader/writer of the same form (UTF-8).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// Creates the file's folder when missing. False when the file cannot be written.
bool WriteProfileValue(const std::wstring& path, const std::wstring& section,
                       const std::wstring& key, const std::wstring& value);
std::wstring ReadProfileValue(const std::wstring& path, const std::wstring& section,
                              const std::wstring& key);

// recent.ini, section "ServerInfo".
struct RecentServer {
  std::wstring ip, port, title, id;
};
bool SaveRecentServer(const std::wstring& data_dir, const RecentServer& server);
bool SaveRecentVersion(const std::wstring& data_dir, const std::wstring& version);
std::wstring ReadRecentVersion(const std::wstring& data_dir);

// State config.ini: `section` is "ScreenSize" or "TextScreenSize"; the value
// is "<width>x<height>".
bool SaveScreenSize(const std::wstring& data_dir, const std::wstring& section, int width,
                    int height);

// The profile form as text, behind the native half: "[section]" lines, then
// "key=value" lines; section and key names compare without ASCII case, as
// Windows does. Pure functions of the lines.
//
// UTF-8 text to lines: "\n" ends a line, a "\r" before it goes with it.
std::vector<std::wstring> SplitProfileLines(std::string_view utf8);
// The value of the first `key` line of the first `section` that has one;
// empty when there is none.
std::wstring FindProfileValue(const std::vector<std::wstring>& lines, const std::wstring& section,
                              const std::wstring& key);
// Replaces the first `key` line of the first `section`, or adds one at the
// end of that section, or adds the section at the end.
void SetProfileValue(std::vector<std::wstring>& lines, const std::wstring& section,
                     const std::wstring& key, const std::wstring& value);
// Lines to UTF-8 text, CR LF after each.
std::string JoinProfileLines(const std::vector<std::wstring>& lines);

}  // namespace lumora
