// A small profile-file reader/writer in the form the Windows calls use:
// "[section]" lines, then "key=value" lines; keys compared without case,
// as Windows does. Files are rewritten through a new file.
#include <vector>

#include "file_io.h"
#include "profile_file.h"
#include "text.h"

namespace lumora {
namespace {

std::vector<std::wstring> ReadLines(const std::wstring& path) {
  std::vector<std::wstring> lines;
  std::string bytes;
  if (!ReadFileBytes(path, bytes)) return lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    size_t stop = end;
    if (stop > start && bytes[stop - 1] == '\r') --stop;
    lines.push_back(FromUtf8(std::string_view(bytes).substr(start, stop - start)));
    start = end + 1;
  }
  return lines;
}

bool IsSection(const std::wstring& line, std::wstring* name) {
  if (line.size() < 2 || line.front() != L'[') return false;
  const size_t close = line.find(L']');
  if (close == std::wstring::npos) return false;
  *name = line.substr(1, close - 1);
  return true;
}

bool KeyMatches(const std::wstring& line, const std::wstring& key, std::wstring* value) {
  const size_t eq = line.find(L'=');
  if (eq == std::wstring::npos) return false;
  if (AsciiLower(line.substr(0, eq)) != AsciiLower(key)) return false;
  if (value) *value = line.substr(eq + 1);
  return true;
}

}  // namespace

bool WriteProfileValue(const std::wstring& path, const std::wstring& section,
                       const std::wstring& key, const std::wstring& value) {
  CreateDirectories(DirectoryPart(path));
  std::vector<std::wstring> lines = ReadLines(path);
  const std::wstring entry = key + L"=" + value;
  bool in_section = false;
  size_t section_end = std::wstring::npos;
  bool done = false;
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    std::wstring name;
    if (IsSection(lines[i], &name)) {
      if (in_section) {
        section_end = i;
        break;
      }
      in_section = AsciiLower(name) == AsciiLower(section);
      if (in_section) section_end = lines.size();
      continue;
    }
    if (in_section && KeyMatches(lines[i], key, nullptr)) {
      lines[i] = entry;
      done = true;
    }
  }
  if (!done) {
    if (section_end == std::wstring::npos) {
      lines.push_back(L"[" + section + L"]");
      lines.push_back(entry);
    } else {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(section_end), entry);
    }
  }
  std::string out;
  for (const auto& line : lines) out += ToUtf8(line) + "\r\n";
  return WriteFileReplacing(path, out);
}

std::wstring ReadProfileValue(const std::wstring& path, const std::wstring& section,
                              const std::wstring& key) {
  bool in_section = false;
  for (const auto& line : ReadLines(path)) {
    std::wstring name;
    if (IsSection(line, &name)) {
      in_section = AsciiLower(name) == AsciiLower(section);
      continue;
    }
    std::wstring value;
    if (in_section && KeyMatches(line, key, &value)) return value;
  }
  return {};
}

}  // namespace lumora
