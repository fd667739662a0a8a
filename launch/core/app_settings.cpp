#include "app_settings.h"

#include "config_store.h"
#include "log.h"

namespace lumora {

AppSettings LoadAppSettings(ConfigStore& config) {
  AppSettings settings;
  settings.ui_version = config.GetConfigValue(L"uiversion");
  settings.ui_url = config.GetConfigValue(L"uiurl");
  settings.ui_size = config.GetInteger(L"uisize");
  const long long heart = config.GetInteger(L"hearttime");
  settings.heart_time_ms = heart < 1 || heart > INT32_MAX ? 20000 : static_cast<int32_t>(heart);
  settings.max_game_error_time_s = static_cast<int32_t>(config.GetInteger(L"max_game_error_time"));
  settings.stretch = config.GetBool(L"stretch");
  settings.log_download = config.GetBool(L"logdownload");
  settings.record_client_request = config.GetBool(L"recordclientrequest");
  settings.no_record_client_request = !settings.record_client_request;
  settings.close_pack_download = config.GetBool(L"closepackdownload");
  settings.url_record = config.GetConfigValue(L"urlRecord");
  settings.url_save_info = config.GetConfigValue(L"urlSaveInfo");
  settings.free_download_speed = config.GetInteger(L"freedownloadSpeed");
  settings.log_rotation_ms = LogRotationPeriod(config.GetInteger(L"logtime"));
  return settings;
}

}  // namespace lumora
