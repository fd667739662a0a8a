/*
 * Models how the launcher reads config.ini and its qdconfig.ini overrides, so a deployment can be
 * checked before it is shipped. The kKeys table drives everything: CheckConfig resolves each key
 * in table order, SampleConfig writes a commented file from it, and NearestConfigKey searches it
 * for typo suggestions. ReadEntries parses each file into a name-keyed map with line numbers,
 * warning about blanks and repeated names as it goes. CheckConfig then takes each key's value from
 * qdconfig.ini, else config.ini, else the table's fallback, checks only values that came from a
 * file against the key's kind, and last warns about names the table does not know. All warnings go
 * into one list in the order they are found.
 */
#include "config_check.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace lumora::tool {
namespace {

using K = ConfigKind;

// Shipped values are left out where they are deployment addresses; `absent`
// is what the code falls back to, which is what matters when a key is lost.
const std::vector<ConfigKey> kKeys = {
    {"uiversion", K::kText, "", "installed UI package version; names its folder beside launch.exe"},
    {"uisize", K::kInteger, "0", "size in bytes of the UI package"},
    {"uiurl", K::kUrl, "", "download address of the UI package"},
    {"lnkurl", K::kUrl, "", "target of the web desktop link"},
    {"gtui", K::kUrl, "", "auto-login query address (ends in \"?rstr=\")"},
    {"gtnv", K::kUrl, "", "launcher-version service; empty: no self-update check"},
    {"viewurl", K::kUrl, "", "page of the server-list window"},
    {"loginurl", K::kUrl, "", "login page (ologin.ini and forceLoginUrl take precedence)"},
    {"pt", K::kText, "", "\"zapcorp\" adds the account fields to the login address"},
    {"pointurl", K::kUrl, "",
     "statistics service (ends in \"?str=\"); only http addresses are used"},
    {"apppath", K::kText, "TOVY", "name of the data folder", "TOVY"},
    {"shortcutname", K::kText, "", "desktop shortcut name without \".lnk\"", "Lumora_6262"},
    {"weblnkname", K::kText, "", "file name of the web desktop link", "Lumora_6262(web).url"},
    {"createShortcut", K::kBool, "false", "desktop shortcut allowed; gates canshortcut", "true"},
    {"createTaskBar", K::kBool, "false", "pin the launcher to the taskbar at exit", "false"},
    {"createUrlLnk", K::kBool, "false", "create the web desktop link"},
    {"quitdirect", K::kBool, "false", "the client's quit request ends the launcher at once",
     "true"},
    {"quitnocmd", K::kBool, "false", "close at once when started without a command line"},
    {"ignoreversion", K::kBool, "false", "skip the server version check after login"},
    {"ieopen", K::kBool, "false", "open web pages in Internet Explorer"},
    {"logdownload", K::kBool, "false", "detailed download log", "false"},
    {"clientname", K::kText, "", "file name of the game client in the data folder", "tovy.exe"},
    {"max_update_size", K::kInteger, "17",
     "MiB of required downloads above which first packs are used", "17"},
    {"max_game_error_time", K::kInteger, "60",
     "seconds a new client has to become active (1 to 86400; others give 60)", "30"},
    {"stretch", K::kBool, "false", "stretchable window frame", "true"},
    {"hearttime", K::kInteger, "20000", "client heartbeat time-out in ms (below 1 gives 20000)",
     "20000"},
    {"helpInfoDuration", K::kInteger, "5000", "ms each loading tip stays on screen", "5000"},
    {"freedownloadSpeed", K::kInteger, "548576", "idle download speed in bytes per second",
     "548576"},
    {"downloadPower", K::kNumber, "5", "download intensity; rewritten by the launcher", "5"},
    {"min_downloadPower", K::kNumber, "1", "lower bound of downloadPower", "1"},
    {"max_downloadPower", K::kNumber, "5", "upper bound of downloadPower", "5"},
    {"logtime", K::kInteger, "1800000",
     "ms after which a new log file is started (0 gives 1800000)", "1800000"},
    {"serverdlg_width", K::kInteger, "960", "server-list window width", "960"},
    {"serverdlg_height", K::kInteger, "545", "server-list window height", "545"},
    {"serverdlg_x", K::kInteger, "247", "server-list window left offset", "247"},
    {"serverdlg_y", K::kInteger, "184", "server-list window top offset", "184"},
    {"recordclientrequest", K::kBool, "false", "record the client's file requests", "false"},
    {"closepackdownload", K::kBool, "false", "no first-pack mode for a fresh data folder"},
    {"urlRecord", K::kUrl, "", "address prefix of the per-request report"},
    {"urlSaveInfo", K::kUrl, "", "address prefix of the stored-file report"},
    {"reuseconnections", K::kBool, "false", "keep connections between transfers", "true"},
    {"verifymd5", K::kBool, "false", "check every installed file against its md5", "true"},
    {"dumpserver", K::kText, "",
     "FTP server for crash dumps (host name); empty: dumps stay on disk"},
    {"dumpport", K::kInteger, "21", "its port", "21"},
    {"dumpuser", K::kText, "tovy", "its account", "tovy"},
    {"dumppassword", K::kText, "38qovelamtirsu", "its password", "38qovelamtirsu"},
};

// The cast to unsigned char keeps std::tolower defined for bytes above 127 in UTF-8 names.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Levenshtein distance kept in a single row: before row[j] is overwritten it holds the previous
// row's value, saved as above, and diagonal carries the previous row's value at j - 1 into the
// next column. Example: "hearttme" and "hearttime" differ by one insertion, so the result is 1.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// value is everything after the first "=", and line is the 1-based line number cited in the
// repeated-definition warning.
struct Entry {
  std::string value;
  int line = 0;
};

// The launcher's reading: a line splits at its first "=", nothing is
// trimmed, a line without "=" is kept but never matches, the first
// definition of a name wins.
std::map<std::string, Entry> ReadEntries(const std::string& text, const char* file,
                                         std::vector<std::string>& warnings,
                                         std::vector<std::string>* order) {
  std::map<std::string, Entry> entries;
  size_t start = 0;
  int number = 0;
  // Three leading bytes matching this marker are skipped, so they are not taken as part of the
  // first name.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
  // A text ending in "\n" stops here without an extra empty line; a last line without "\n" is
  // still read because the search falls back to the text's size.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Lines without "=" are counted too, so the numbers in warnings match the file's own line
    // numbers.
    ++number;
    // Stripping one trailing '\r' lets files with CR LF line ends give the same names and values.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq);
    const std::string where = std::string(file) + " line " + std::to_string(number);
    // An empty name, from a line such as "=x", gets no blank warning but is still stored and later
    // reported as an unknown key.
    if (name != "" && (std::isspace(static_cast<unsigned char>(name.front())) ||
                       std::isspace(static_cast<unsigned char>(name.back())))) {
      warnings.push_back(where + ": the name \"" + name +
                         "\" has blanks around it; the launcher does not trim them");
    }
    // A repeated name warns with the first definition's line and is not stored again, matching the
    // first-wins reading; it is not added to order either.
    auto found = entries.find(name);
    if (found != entries.end()) {
      warnings.push_back(where + ": " + name + " is defined again; the launcher uses line " +
                         std::to_string(found->second.line));
      continue;
    }
    entries[name] = Entry{line.substr(eq + 1), number};
    if (order) order->push_back(name);
  }
  return entries;
}

bool IsInteger(const std::string& value) {
  // A lone "-" is not skipped, so it fails the digit test; "" fails the check below, "-12" passes,
  // "+5" and "1.0" do not.
  size_t i = value.size() > 1 && value[0] == '-' ? 1 : 0;
  if (i == value.size()) return false;
  for (; i < value.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(value[i]))) return false;
  }
  return true;
}

// strtod must consume the whole string: "1.5" and "1e3" pass, "5 " and "" do not; leading blanks
// are skipped by strtod and so pass.
bool IsNumber(const std::string& value) {
  char* end = nullptr;
  std::strtod(value.c_str(), &end);
  return !value.empty() && end == value.c_str() + value.size();
}

void CheckValue(const ConfigKey& key, const ConfigLine& line, std::vector<std::string>& warnings) {
  const std::string& value = line.value;
  const std::string where = line.source + ": " + key.name + "=" + value;
  switch (key.kind) {
    case K::kBool:
      // The comparison is exact and case-sensitive, so "True" or "1" gets the warning.
      if (value != "true" && value != "false") {
        warnings.push_back(where + ": only \"true\" is true; this reads as false");
      }
      break;
    case K::kInteger:
      if (!IsInteger(value)) {
        warnings.push_back(where + ": not a whole number; the launcher keeps only its digits");
      }
      break;
    case K::kNumber:
      if (!IsNumber(value)) warnings.push_back(where + ": not a number");
      break;
    case K::kUrl:
      // Only the first four characters are compared, so https addresses pass as well.
      if (value.compare(0, 4, "http") != 0) {
        warnings.push_back(where + ": an address that does not begin with http");
      }
      break;
    case K::kText:
      break;
  }
}

}  // namespace

const std::vector<ConfigKey>& KnownConfigKeys() { return kKeys; }

std::string SampleConfig() {
  std::string out;
  // Lines end in CR LF; none of these comment lines carries "=", so the launcher's reading passes
  // over them.
  out += "; config.ini of the Lumora launcher, UTF-8: a name, an equals sign and a value\r\n";
  out += "; on each line.\r\n";
  out += "; A line without an equals sign is a comment. Names are case-sensitive;\r\n";
  out += "; qdconfig.ini beside this file overrides it. Check it with\r\n";
  out += ";   lumora-tool config check config.ini\r\n";
  for (const ConfigKey& key : kKeys) {
    std::string meaning = key.meaning;
    // An "=" in a meaning would make the launcher read that comment line as a name and a value.
    for (char& c : meaning) {
      if (c == '=') c = ':';  // keeps the comment a comment
    }
    out += "\r\n; " + meaning;
    // The fallback is printed only when it is not empty; a key without a shipped value is written
    // with an empty value, which CheckConfig treats like a missing key.
    if (*key.absent != '\0') out += " (absent: " + std::string(key.absent) + ")";
    out += "\r\n" + std::string(key.name) + "=" + (key.shipped ? key.shipped : "") + "\r\n";
  }
  return out;
}

std::string NearestConfigKey(const std::string& name) {
  const std::string lower = Lower(name);
  std::string best;
  // Starting at 3 accepts distances 0 to 2, and the strict comparison keeps the first key in table
  // order on a tie; an exact match in other case, such as "CREATESHORTCUT", returns the table's
  // spelling "createShortcut".
  size_t best_distance = 3;  // at most two edits away
  for (const ConfigKey& key : kKeys) {
    const size_t distance = EditDistance(lower, Lower(key.name));
    if (distance < best_distance) {
      best_distance = distance;
      best = key.name;
    }
  }
  return best;
}

ConfigReport CheckConfig(const std::string& config, const std::string& overrides) {
  ConfigReport report;
  std::vector<std::string> order;
  // Only config.ini records the order of its names, so its unknown-key warnings follow the file,
  // while qdconfig.ini's come in the map's sorted name order.
  const auto entries = ReadEntries(config, "config.ini", report.warnings, &order);
  const auto overridden = ReadEntries(overrides, "qdconfig.ini", report.warnings, nullptr);
  for (const ConfigKey& key : kKeys) {
    ConfigLine line;
    line.name = key.name;
    line.key = &key;
    line.value = key.absent;
    line.source = "default";
    // An empty value in either file counts as absent and falls through: "uisize=" in qdconfig.ini
    // with "uisize=42" in config.ini gives 42 from config.ini.
    if (auto o = overridden.find(key.name); o != overridden.end() && !o->second.value.empty()) {
      line.value = o->second.value;
      line.source = "qdconfig.ini";
    } else if (auto c = entries.find(key.name); c != entries.end() && !c->second.value.empty()) {
      line.value = c->second.value;
      line.source = "config.ini";
    }
    // Fallback values are not checked, as they come from the table rather than from the files.
    if (line.source != "default") CheckValue(key, line, report.warnings);
    report.lines.push_back(line);
  }
  // The match is exact and case-sensitive, so "CreateShortcut" is reported unknown, with
  // "createShortcut" suggested.
  auto known = [](const std::string& name) {
    return std::any_of(kKeys.begin(), kKeys.end(),
                       [&](const ConfigKey& key) { return name == key.name; });
  };
  auto warn_unknown = [&](const std::string& name, const char* file) {
    if (known(name)) return;
    std::string text = std::string(file) + ": unknown key \"" + name + "\"";
    const std::string nearest = NearestConfigKey(name);
    if (!nearest.empty()) text += "; did you mean " + nearest + "?";
    report.warnings.push_back(text);
  };
  for (const std::string& name : order) warn_unknown(name, "config.ini");
  for (const auto& [name, entry] : overridden) warn_unknown(name, "qdconfig.ini");
  return report;
}

}  // namespace lumora::tool
