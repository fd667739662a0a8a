/*
 * Builds the start-up settings by reading each key once from a ConfigStore, and turns unusable
 * numbers into defaults so that later readers need no checks of their own.
 */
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
  // A value of zero, a negative value, or one above INT32_MAX (which the cast could not hold)
  // gives 20000 ms. A missing key reads as 0 and so also gives 20000, while 5000 stays 5000.
  settings.heart_time_ms = heart < 1 || heart > INT32_MAX ? 20000 : static_cast<int32_t>(heart);
  // A missing or zero time-out would kill every client the moment it
  // starts, over and over: such a value gets the default instead.
  const long long init_wait = config.GetInteger(L"max_game_error_time");
  // Anything outside 1..86400 takes kDefaultMaxGameErrorTimeS and sets the flag, so callers can
  // tell the value was replaced. For example, a missing key (0) or 90000 gives 60 with the flag
  // set.
  settings.max_game_error_time_defaulted = init_wait < 1 || init_wait > kMaxGameErrorTimeLimitS;
  settings.max_game_error_time_s = settings.max_game_error_time_defaulted
                                       ? kDefaultMaxGameErrorTimeS
                                       : static_cast<int32_t>(init_wait);
  settings.stretch = config.GetBool(L"stretch");
  settings.log_download = config.GetBool(L"logdownload");
  settings.record_client_request = config.GetBool(L"recordclientrequest");
  // It is derived right after record_client_request is read, so the two fields never disagree.
  settings.no_record_client_request = !settings.record_client_request;
  settings.close_pack_download = config.GetBool(L"closepackdownload");
  settings.url_record = config.GetConfigValue(L"urlRecord");
  settings.url_save_info = config.GetConfigValue(L"urlSaveInfo");
  settings.free_download_speed = config.GetInteger(L"freedownloadSpeed");
  settings.log_rotation_ms = LogRotationPeriod(config.GetInteger(L"logtime"));
  return settings;
}

}  // namespace lumora
