/*
 * Parses language files into pairs of source text and translation and holds the loaded table
 * behind a mutex. Load reads and parses the file into a new map outside the lock, then swaps it
 * in, so Translate never waits on file reading and never sees a half-filled table.
 */
#include "language_table.h"

#include <vector>

#include "file_io.h"
#include "log.h"
#include "safe_path.h"
#include "text.h"

namespace lumora {

void AddLanguageText(std::string_view utf8, LanguageMap& table) {
  // Files saved by Windows editors start with a BOM; it is no part of the
  // first source text.
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  std::vector<std::string_view> lines;
  size_t begin = 0;
  // Splitting keeps blank lines, so a stray blank line shifts the pairing of every line after it.
  // A trailing newline adds no empty line: for "a\r\nb\n" the lines are "a" and "b".
  while (begin < utf8.size()) {
    size_t end = utf8.find('\n', begin);
    if (end == std::string_view::npos) end = utf8.size();
    std::string_view line = utf8.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    begin = end + 1;
  }
  for (size_t i = 0; i < lines.size(); i += 2) {
    // An odd last line pairs with an empty translation, which Translate then returns instead of
    // the source text.
    const std::wstring translation = i + 1 < lines.size() ? FromUtf8(lines[i + 1]) : L"";
    table.emplace(FromUtf8(lines[i]), translation);  // the first one stays
  }
}

void CLang::Load(const std::wstring& code, const std::wstring& uiDir) {
  // Returns before the table is cleared, so the built-in language keeps whatever table was loaded
  // before.
  if (code == kSourceLanguage) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    table_.clear();
  }
  LogDebug(L"加载语言包:" + code);
  if (code.empty() || code.find_first_of(L"\\/") != std::wstring::npos ||
      CheckRelativePath(code) != PathFault::kNone) {
    LogError(L"语言代码不是有效的目录名,不加载语言包:" + PrintablePath(code));
    return;
  }
  std::string text;
  // A failed read returns with the table already emptied above.
  if (!ReadFileBytes(uiDir + L"lang\\" + code + L"\\qz.lang", text)) return;
  LanguageMap loaded;
  AddLanguageText(text, loaded);
  std::lock_guard<std::mutex> guard(lock_);
  table_.swap(loaded);
}

std::wstring CLang::Translate(const std::wstring& text) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto found = table_.find(text);
  return found == table_.end() ? text : found->second;
}

size_t CLang::Size() const {
  std::lock_guard<std::mutex> guard(lock_);
  return table_.size();
}

CLang& TheLang() {
  static CLang* lang = new CLang;  // used by painting until the process ends
  return *lang;
}

}  // namespace lumora
