/*
 * Keeps config.ini as an ordered list of name/value entries, with qdconfig.ini and ologin.ini
 * consulted ahead of it. A lookup tries the override map first, then (for "loginurl" only)
 * ologin.ini and the forced source, and then config.ini's entries. The override map and
 * config.ini's entries are each read on first need and kept for the life of the store. A write
 * changes the in-memory list and serializes all of it back, so lines without "=" stay where they
 * were. One store lives in a function-local slot: InitConfig replaces it and Config creates it on
 * demand.
 */
#include "config_store.h"

#include "file_io.h"
#include "parse_integer.h"
#include "text.h"

namespace lumora {
namespace {

// InitConfig and Config share this slot, so a store made by Config before InitConfig is later
// replaced.
std::unique_ptr<ConfigStore>& StoreSlot() {
  static std::unique_ptr<ConfigStore> store;
  return store;
}

// Splits UTF-8 text into lines the way a text-mode line read does: "\n"
// ends a line, a "\r" before it goes with it, a last line without an end
// still counts.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Tolerate a BOM, also one written twice: a second one left in the first
  // name would be lost on the next rewrite (which writes none) and change it.
  while (text.compare(start, 3, "\xEF\xBB\xBF") == 0) start += 3;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t stop = end;
    // Only a CR right before the LF is dropped, so "a=b\r\n" gives "a=b". A text ending in "\n"
    // adds no empty last line, because start then equals size.
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.push_back(text.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

ConfigEntry ParseConfigLine(const std::wstring& line) {
  ConfigEntry entry;
  // Only the first "=" splits the line, so "url=a=b" gives name "url" and value "a=b", and "=x"
  // gives an empty name.
  const size_t eq = line.find(L'=');
  if (eq == std::wstring::npos) {
    entry.name = line;
    // A plain line keeps its whole text as the name, which SerializeConfig writes back alone.
    entry.value = line;
    entry.plain = true;
  } else {
    entry.name = line.substr(0, eq);
    entry.value = line.substr(eq + 1);
  }
  return entry;
}

std::vector<ConfigEntry> ParseConfigText(const std::string& utf8) {
  std::vector<ConfigEntry> entries;
  for (const auto& line : SplitLines(utf8)) entries.push_back(ParseConfigLine(FromUtf8(line)));
  return entries;
}

std::string SerializeConfig(const std::vector<ConfigEntry>& entries) {
  std::string out;
  for (const auto& entry : entries) {
    out += ToUtf8(entry.name);
    if (!entry.plain) {
      out += '=';
      out += ToUtf8(entry.value);
    }
    out += "\r\n";
  }
  return out;
}

ConfigStore::ConfigStore(std::wstring launcher_dir) : launcher_dir_(std::move(launcher_dir)) {}

void ConfigStore::EnsureOverridesLoaded() {
  std::lock_guard<std::mutex> lock(override_lock_);
  // The flag is set before the read, so a missing or unreadable qdconfig.ini is not tried again on
  // later calls.
  if (overrides_loaded_) return;
  overrides_loaded_ = true;
  std::string text;
  if (ReadFileBytes(launcher_dir_ + L"qdconfig.ini", text)) {
    for (const auto& entry : ParseConfigText(text)) {
      if (entry.plain) continue;
      // Keys go through ToAnsi here and in GetConfigValue alike. emplace keeps an existing key,
      // and plain lines are skipped.
      overrides_.emplace(ToAnsi(entry.name), entry.value);  // first one wins
    }
  }
}

void ConfigStore::EnsureEntriesLoaded() {
  if (config_loaded_) return;
  std::string text;
  // The flag is set even when the read fails, so config.ini is read at most once per store.
  if (ReadFileBytes(launcher_dir_ + L"config.ini", text)) entries_ = ParseConfigText(text);
  config_loaded_ = true;
}

std::wstring ConfigStore::GetConfigValue(const std::wstring& name) {
  // With no config.ini, even overrides and "loginurl" sources give an empty result.
  if (launcher_dir_.empty() || !FileExists(launcher_dir_ + L"config.ini")) return {};
  EnsureOverridesLoaded();
  {
    std::lock_guard<std::mutex> lock(override_lock_);
    const auto found = overrides_.find(ToAnsi(name));
    if (found != overrides_.end()) return found->second;
  }
  if (name == L"loginurl") {
    bool supplied = false;
    std::wstring value;
    std::string text;
    if (ReadFileBytes(launcher_dir_ + L"ologin.ini", text)) {
      // Only the first line counts, with its CR and a leading BOM removed. A file that exists but
      // is empty still counts as supplied and returns an empty value.
      const size_t end = text.find('\n');
      std::string first = text.substr(0, end);
      if (!first.empty() && first.back() == '\r') first.pop_back();
      if (first.compare(0, 3, "\xEF\xBB\xBF") == 0) first.erase(0, 3);
      value = FromUtf8(first);
      supplied = true;
    }
    // The forced source replaces the ologin.ini value only when it returns non-empty text.
    if (force_login_url_) {
      std::wstring forced = force_login_url_();
      if (!forced.empty()) {
        value = std::move(forced);
        supplied = true;
      }
    }
    if (supplied) return value;
  }
  // Concurrent first lookups wait here for the single read rather than seeing an empty list.
  std::lock_guard<std::mutex> lock(config_lock_);
  EnsureEntriesLoaded();
  for (const auto& entry : entries_) {
    // The match is the first non-plain entry whose name is exactly equal, so names are
    // case-sensitive.
    if (!entry.plain && entry.name == name) return entry.value;
  }
  return {};
}

bool ConfigStore::SetConfigValue(const std::wstring& name, const std::wstring& value) {
  if (launcher_dir_.empty()) return false;
  EnsureOverridesLoaded();
  std::lock_guard<std::mutex> lock(config_lock_);
  EnsureEntriesLoaded();
  bool found = false;
  for (auto& entry : entries_) {
    if (!entry.plain && entry.name == name) {
      entry.value = value;
      found = true;
      break;
    }
  }
  // New names go at the end, after any existing lines.
  if (!found) entries_.push_back(ConfigEntry{name, value, false});
  // entries_ has already changed by now, whatever the write returns.
  return WriteFileReplacing(launcher_dir_ + L"config.ini", SerializeConfig(entries_));
}

bool ConfigStore::GetBool(const std::wstring& name) { return GetConfigValue(name) == L"true"; }

long long ConfigStore::GetInteger(const std::wstring& name) {
  return ParseInteger(GetConfigValue(name));
}

void ConfigStore::SetForceLoginUrlSource(std::function<std::wstring()> source) {
  force_login_url_ = std::move(source);
}

void InitConfig(const std::wstring& launcher_dir) {
  StoreSlot() = std::make_unique<ConfigStore>(launcher_dir);
}

ConfigStore& Config() {
  auto& store = StoreSlot();
  // Used before InitConfig (a tool, a test): an empty folder finds no file.
  if (!store) store = std::make_unique<ConfigStore>(std::wstring());
  return *store;
}

}  // namespace lumora
