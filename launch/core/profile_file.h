// Windows profile files (section/key=value): recent.ini and the state
// config.ini in the data directory. On Windows through the system's profile
// calls; natively a small reader/writer of the same form (UTF-8).
#pragma once

#include <string>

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

}  // namespace lumora
