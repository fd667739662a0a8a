/*
 * Supplies the default resource-file deletion and builds EngineSettings from configuration values,
 * keeping each shipped default when a value is absent or empty.
 */
#include "engine_host.h"

#include <cwchar>

#include "config_store.h"
#include "file_io.h"
#include "parse_integer.h"

namespace lumora {

bool EngineHost::DeleteResourceFile(const std::wstring& path) {
  // A file that is already absent counts as deleted, so repeated calls return true.
  if (!FileExists(path)) return true;
  return RemoveFile(path);
}

EngineSettings ReadEngineSettings(ConfigStore& config) {
  EngineSettings settings;
  const auto decimal = [&config](const wchar_t* name, double fallback) {
    const std::wstring text = config.GetConfigValue(name);
    // Only empty text takes the fallback; text with no leading number parses to 0 and is kept.
    return text.empty() ? fallback : std::wcstod(text.c_str(), nullptr);
  };
  settings.downloadPower = decimal(L"downloadPower", settings.downloadPower);
  settings.minDownloadPower = decimal(L"min_downloadPower", settings.minDownloadPower);
  settings.maxDownloadPower = decimal(L"max_downloadPower", settings.maxDownloadPower);
  const std::wstring speed = config.GetConfigValue(L"freedownloadSpeed");
  if (!speed.empty()) settings.freeDownloadSpeed = ParseInteger(speed);
  settings.logDownload = config.GetBool(L"logdownload");
  settings.recordClientRequest = config.GetBool(L"recordclientrequest");
  settings.reuseConnections = config.GetBool(L"reuseconnections");
  settings.verifyMd5 = config.GetBool(L"verifymd5");
  return settings;
}

}  // namespace lumora
