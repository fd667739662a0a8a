#include "profile_file.h"

#include "file_io.h"

namespace lumora {

bool SaveRecentServer(const std::wstring& data_dir, const RecentServer& server) {
  const std::wstring path = data_dir + L"recent.ini";
  bool ok = WriteProfileValue(path, L"ServerInfo", L"recentserverip", server.ip);
  ok = WriteProfileValue(path, L"ServerInfo", L"recentserverport", server.port) && ok;
  ok = WriteProfileValue(path, L"ServerInfo", L"recenttitle", server.title) && ok;
  ok = WriteProfileValue(path, L"ServerInfo", L"recentid", server.id) && ok;
  return ok;
}

bool SaveRecentVersion(const std::wstring& data_dir, const std::wstring& version) {
  return WriteProfileValue(data_dir + L"recent.ini", L"ServerInfo", L"recentversion", version);
}

std::wstring ReadRecentVersion(const std::wstring& data_dir) {
  return ReadProfileValue(data_dir + L"recent.ini", L"ServerInfo", L"recentversion");
}

bool SaveScreenSize(const std::wstring& data_dir, const std::wstring& section, int width,
                    int height) {
  return WriteProfileValue(data_dir + L"config.ini", section, L"size",
                           std::to_wstring(width) + L"x" + std::to_wstring(height));
}

}  // namespace lumora
