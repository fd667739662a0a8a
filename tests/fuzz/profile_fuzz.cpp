// libFuzzer target for config.ini (ParseConfigText/SerializeConfig) and the
// profile text form behind recent.ini and the state config.ini. Input: UTF-8
// text; the first line's bytes also give a section, key and value to set.
// Properties, beyond not crashing:
// - config.ini written back and read again gives the same entries;
// - profile lines written and split again give the same lines;
// - a value set in a profile reads back (for names the form can hold).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config_store.h"
#include "profile_file.h"
#include "text.h"

namespace {

using namespace lumora;

void Require(bool condition) {
  if (!condition) std::abort();
}

bool SameEntries(const std::vector<ConfigEntry>& a, const std::vector<ConfigEntry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].value != b[i].value || a[i].plain != b[i].plain) {
      return false;
    }
  }
  return true;
}

// Names the profile form can hold: no line break, no "=" in a key, no "]"
// in a section, and a key that does not read as a section line.
bool Holdable(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
  for (const std::wstring* text : {&section, &key, &value}) {
    if (text->find_first_of(L"\r\n") != std::wstring::npos) return false;
  }
  if (key.find(L'=') != std::wstring::npos) return false;
  if (section.find(L']') != std::wstring::npos) return false;
  return key.empty() || key[0] != L'[';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const std::vector<ConfigEntry> entries = ParseConfigText(text);
  Require(SameEntries(ParseConfigText(SerializeConfig(entries)), entries));

  std::vector<std::wstring> lines = SplitProfileLines(text);
  Require(SplitProfileLines(JoinProfileLines(lines)) == lines);

  // "section|key|value" from the first line, when it has that shape.
  const std::wstring first = lines.empty() ? std::wstring() : lines[0];
  const size_t bar1 = first.find(L'|');
  const size_t bar2 = bar1 == std::wstring::npos ? bar1 : first.find(L'|', bar1 + 1);
  if (bar2 == std::wstring::npos) return 0;
  const std::wstring section = first.substr(0, bar1);
  const std::wstring key = first.substr(bar1 + 1, bar2 - bar1 - 1);
  const std::wstring value = first.substr(bar2 + 1);
  (void)FindProfileValue(lines, section, key);
  if (!Holdable(section, key, value)) return 0;
  SetProfileValue(lines, section, key, value);
  Require(FindProfileValue(lines, section, key) == value);
  Require(FindProfileValue(SplitProfileLines(JoinProfileLines(lines)), section, key) == value);
  return 0;
}
