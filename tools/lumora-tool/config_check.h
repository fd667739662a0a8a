// What the launcher makes of a config.ini: every key it reads with the value
// it will use, and warnings about what it would silently ignore or misread.
// Pure logic over the file's text, for lumora-tool config check.
#pragma once

#include <string>
#include <vector>

namespace lumora::tool {

enum class ConfigKind { kText, kUrl, kBool, kInteger, kNumber };

struct ConfigKey {
  const char* name;
  ConfigKind kind;
  const char* absent;  // what the launcher uses when the key is missing or empty
  const char* meaning;
};

// Every key the launcher and the updater read from config.ini.
const std::vector<ConfigKey>& KnownConfigKeys();

struct ConfigLine {
  std::string name;
  std::string value;   // the value the launcher will use
  std::string source;  // "config.ini", "qdconfig.ini" or "default"
  const ConfigKey* key = nullptr;
};

struct ConfigReport {
  std::vector<ConfigLine> lines;  // the known keys, in table order
  std::vector<std::string> warnings;
};

// `config` is config.ini's text (UTF-8), `overrides` qdconfig.ini's (empty
// when there is none); their values win over config.ini's.
ConfigReport CheckConfig(const std::string& config, const std::string& overrides);

// The known key nearest to `name` (edit distance, case ignored), or empty
// when none is near enough to be a likely typo.
std::string NearestConfigKey(const std::string& name);

}  // namespace lumora::tool
