// CLang, the language table behind Translate: source texts (the built-in
// Chinese) to their translations, read from the UI folder's language file
// "lang/<code>/qz.lang". Guarded by its own lock: Load runs on the main
// thread at the UI's set-up, Translate on any thread.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lumora {

// The built-in texts are this language's: loading it reads nothing.
inline constexpr wchar_t kSourceLanguage[] = L"zh_CN";

using LanguageMap = std::unordered_map<std::wstring, std::wstring>;

// Adds the pairs of a language file's text (UTF-8, LF or CR LF, an optional
// BOM) to `table`: lines 0, 2, 4, ... are source texts, each following line
// the translation of the one above; a source text already in the table
// keeps its first translation; a last source text without its line gets an
// empty translation.
void AddLanguageText(std::string_view utf8, LanguageMap& table);

class CLang {
 public:
  // Language `code` (e.g. "en_US") from the UI folder `uiDir` (ending with
  // a separator). "zh_CN" loads nothing and leaves the table as it is;
  // any other code empties the table first, so a missing or unreadable file
  // leaves it empty. A code that is not a plain folder name is refused
  // (logged) and loads nothing.
  void Load(const std::wstring& code, const std::wstring& uiDir);
  // The translation of `text`, or `text` itself when the table has none.
  std::wstring Translate(const std::wstring& text) const;
  size_t Size() const;

 private:
  mutable std::mutex lock_;
  LanguageMap table_;  // under lock_
};

// The process-wide table (created on first use, never destroyed).
CLang& TheLang();

}  // namespace lumora
