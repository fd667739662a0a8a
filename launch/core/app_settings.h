// The settings the application reads once at start-up and keeps.
#pragma once

#include <cstdint>
#include <string>

namespace lumora {

class ConfigStore;

// The client's initialisation time-out used when "max_game_error_time" is
// unusable, and the largest value taken as it is (a day).
constexpr int32_t kDefaultMaxGameErrorTimeS = 60;
constexpr int32_t kMaxGameErrorTimeLimitS = 86400;

struct AppSettings {
  std::wstring ui_version;        // "uiversion"
  std::wstring ui_url;            // "uiurl"
  long long ui_size = 0;          // "uisize"
  int32_t heart_time_ms = 20000;  // "hearttime"; below 1 gives 20000
  // "max_game_error_time"; kDefaultMaxGameErrorTimeS when the value is
  // missing, not positive or beyond a day (then `..._defaulted` is set).
  int32_t max_game_error_time_s = 60;
  bool max_game_error_time_defaulted = false;
  bool stretch = false;                  // "stretch"
  bool log_download = false;             // "logdownload"
  bool record_client_request = false;    // "recordclientrequest"
  bool no_record_client_request = true;  // its negation, kept as the readers use it
  bool close_pack_download = false;      // "closepackdownload"
  std::wstring url_record;               // "urlRecord"
  std::wstring url_save_info;            // "urlSaveInfo"
  long long free_download_speed = 0;     // "freedownloadSpeed"
  int32_t log_rotation_ms = 1800000;     // "logtime"; 0 or absent gives 1800000
};

AppSettings LoadAppSettings(ConfigStore& config);

}  // namespace lumora
