// Settings: config.ini beside the launcher (comments and order kept on
// rewrite), qdconfig.ini overrides, ologin.ini for "loginurl", and the
// per-installation data directory with its profile files.
//
// One ConfigStore per process, reached through Config(). Lookups may come
// from any thread (the override map has its own lock); SetConfigValue
// belongs to the main thread and the crash handler.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumora {

struct ConfigEntry {
  std::wstring name;
  std::wstring value;
  bool plain = false;  // a line without "=": never matches, written back verbatim
};

// Splits one config.ini line at its first "=".
ConfigEntry ParseConfigLine(const std::wstring& line);
// config.ini text (UTF-8, optional BOM, LF or CR LF) to entries.
std::vector<ConfigEntry> ParseConfigText(const std::string& utf8);
// Entries to config.ini text: UTF-8 without BOM, CR LF after every line.
std::string SerializeConfig(const std::vector<ConfigEntry>& entries);

class ConfigStore {
 public:
  // `launcher_dir` ends with a separator.
  explicit ConfigStore(std::wstring launcher_dir);

  const std::wstring& LauncherDir() const { return launcher_dir_; }

  // Empty when not found, and always empty when config.ini is absent.
  std::wstring GetConfigValue(const std::wstring& name);
  // Changes the first entry of that name (or appends one) and rewrites
  // config.ini through a new file, so a crash never leaves it half written.
  // False when the rewrite failed (the in-memory value is changed anyway).
  bool SetConfigValue(const std::wstring& name, const std::wstring& value);

  // True only for the exact value "true".
  bool GetBool(const std::wstring& name);
  // Through ParseInteger: missing or empty gives 0.
  long long GetInteger(const std::wstring& name);

  // The start-up parameter forceLoginUrl, which overrides "loginurl".
  void SetForceLoginUrlSource(std::function<std::wstring()> source);

 private:
  void EnsureOverridesLoaded();
  // config_lock_ held.
  void EnsureEntriesLoaded();

  std::wstring launcher_dir_;
  // config.ini's entries, read on first use; lookups from other threads
  // wait for the first read instead of finding the list still empty.
  std::mutex config_lock_;
  bool config_loaded_ = false;        // under config_lock_
  std::vector<ConfigEntry> entries_;  // under config_lock_
  std::mutex override_lock_;
  bool overrides_loaded_ = false;
  std::unordered_map<std::string, std::wstring> overrides_;  // key: ANSI name
  std::function<std::wstring()> force_login_url_;
};

// The process-wide store. InitConfig sets the launcher directory and must
// come first (the program entry does it); later calls replace the store
// (tests only).
void InitConfig(const std::wstring& launcher_dir);
ConfigStore& Config();

}  // namespace lumora
