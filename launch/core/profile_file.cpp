/*
 * Edits INI-style profiles held as a vector of lines: text is split into lines, values are found
 * or set in place by case-insensitive section and key, and lines are joined back as CRLF text. The
 * save and read helpers pass fixed ServerInfo keys, a version and a screen size to
 * WriteProfileValue and ReadProfileValue for recent.ini or config.ini under a data directory.
 */
#include "profile_file.h"

#include "file_io.h"
#include "text.h"

namespace lumora {
namespace {

bool IsSection(const std::wstring& line, std::wstring* name) {
  // A header must start with "[" and its name ends at the first "]": "[Main] x" gives "Main", and
  // "[" alone is rejected.
  if (line.size() < 2 || line.front() != L'[') return false;
  const size_t close = line.find(L']');
  if (close == std::wstring::npos) return false;
  *name = line.substr(1, close - 1);
  return true;
}

bool KeyMatches(const std::wstring& line, const std::wstring& key, std::wstring* value) {
  const size_t eq = line.find(L'=');
  if (eq == std::wstring::npos) return false;
  // Keys compare case-insensitively on everything before the first "=", with no trimming, so "Size
  // =1" does not match "size".
  if (AsciiLower(line.substr(0, eq)) != AsciiLower(key)) return false;
  if (value) *value = line.substr(eq + 1);
  return true;
}

}  // namespace

std::vector<std::wstring> SplitProfileLines(std::string_view utf8) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  while (start < utf8.size()) {
    size_t end = utf8.find('\n', start);
    if (end == std::string_view::npos) end = utf8.size();
    size_t stop = end;
    // A trailing CR is dropped, so CRLF and LF text give the same lines; a final newline adds no
    // empty line.
    if (stop > start && utf8[stop - 1] == '\r') --stop;
    lines.push_back(FromUtf8(utf8.substr(start, stop - start)));
    start = end + 1;
  }
  return lines;
}

std::wstring FindProfileValue(const std::vector<std::wstring>& lines, const std::wstring& section,
                              const std::wstring& key) {
  bool in_section = false;
  for (const auto& line : lines) {
    std::wstring name;
    if (IsSection(line, &name)) {
      // Each header resets the flag, so a repeated section is searched again and the first match
      // in file order wins.
      in_section = AsciiLower(name) == AsciiLower(section);
      continue;
    }
    std::wstring value;
    if (in_section && KeyMatches(line, key, &value)) return value;
  }
  return {};
}

void SetProfileValue(std::vector<std::wstring>& lines, const std::wstring& section,
                     const std::wstring& key, const std::wstring& value) {
  const std::wstring entry = key + L"=" + value;
  bool in_section = false;
  size_t section_end = std::wstring::npos;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::wstring name;
    if (IsSection(lines[i], &name)) {
      if (in_section) {
        section_end = i;
        break;
      }
      in_section = AsciiLower(name) == AsciiLower(section);
      // Until another header closes it, the matched section runs to the end of the lines.
      if (in_section) section_end = lines.size();
      continue;
    }
    if (in_section && KeyMatches(lines[i], key, nullptr)) {
      lines[i] = entry;
      return;
    }
  }
  // Without the section, a new header and entry are appended; otherwise the entry goes just before
  // the next header.
  if (section_end == std::wstring::npos) {
    lines.push_back(L"[" + section + L"]");
    lines.push_back(entry);
  } else {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(section_end), entry);
  }
}

std::string JoinProfileLines(const std::vector<std::wstring>& lines) {
  std::string out;
  for (const auto& line : lines) out += ToUtf8(line) + "\r\n";
  return out;
}

bool SaveRecentServer(const std::wstring& data_dir, const RecentServer& server) {
  const std::wstring path = data_dir + L"recent.ini";
  bool ok = WriteProfileValue(path, L"ServerInfo", L"recentserverip", server.ip);
  // The call comes before "&& ok", so every key is still written after an earlier failure.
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
