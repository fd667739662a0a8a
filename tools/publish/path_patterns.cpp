/*
 * Parses the needfirst list and the packs file into PathPattern objects, and matches canonical
 * paths against them. ForEachLine supplies numbered lines and Words splits them. PatternProblem
 * vets each pattern text before a PathPattern is built, and parsing stops at the first bad line,
 * recording it in `error`. Matching tokenizes the canonical pattern and runs Glob, a table-driven
 * matcher. Matches also tries every folder prefix, so a folder pattern covers the files under it.
 */
#include "path_patterns.h"

#include <set>

#include "canonical_path.h"
#include "text.h"

namespace lumora::publish {
namespace {

enum class Token { kLiteral, kQuestion, kStar, kAnyDepth, kAnyFolders };

struct Piece {
  Token token;
  wchar_t literal;
};

std::vector<Piece> Tokenize(std::wstring_view pattern) {
  std::vector<Piece> pieces;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const wchar_t c = pattern[i];
    if (c == L'*' && i + 1 < pattern.size() && pattern[i + 1] == L'*') {
      ++i;
      while (i + 1 < pattern.size() && pattern[i + 1] == L'*') ++i;
      if (i + 1 < pattern.size() && pattern[i + 1] == L'/') {
        ++i;
        pieces.push_back({Token::kAnyFolders, 0});
      } else {
        pieces.push_back({Token::kAnyDepth, 0});
      }
    } else if (c == L'*') {
      pieces.push_back({Token::kStar, 0});
    } else if (c == L'?') {
      pieces.push_back({Token::kQuestion, 0});
    } else {
      pieces.push_back({Token::kLiteral, c});
    }
  }
  return pieces;
}

// Table matching, so patterns with many stars cost no more than
// pattern length x path length.
bool Glob(std::wstring_view pattern, std::wstring_view text) {
  const std::vector<Piece> pieces = Tokenize(pattern);
  const size_t m = pieces.size(), n = text.size();
  // next[j]: pieces i+1.. match text[j..]; cur[j]: pieces i.. match text[j..].
  std::vector<char> next(n + 1, 0), cur(n + 1, 0);
  next[n] = 1;  // no pieces left matches only the end
  // The pieces are processed from last to first. Each pass fills cur from the next table of the
  // piece after it, and only two rows of length n + 1 are ever kept.
  for (size_t i = m; i-- > 0;) {
    const Piece& piece = pieces[i];
    bool folder_ahead = false;  // for "**/": some "/" at k >= j with next[k + 1]
    // At the end of the text, only the star-like tokens can match, and each of them matches only
    // the empty string.
    cur[n] = (piece.token == Token::kStar || piece.token == Token::kAnyDepth ||
              piece.token == Token::kAnyFolders) &&
             next[n];
    for (size_t j = n; j-- > 0;) {
      const wchar_t c = text[j];
      switch (piece.token) {
        case Token::kLiteral:
          cur[j] = c == piece.literal && next[j + 1];
          break;
        case Token::kQuestion:
          cur[j] = c != L'/' && next[j + 1];
          break;
        case Token::kStar:
          // A star either matches nothing here (next[j]) or consumes one non-"/" character and
          // keeps going (cur[j + 1]).
          cur[j] = next[j] || (c != L'/' && cur[j + 1]);
          break;
        case Token::kAnyDepth:
          cur[j] = next[j] || cur[j + 1];
          break;
        case Token::kAnyFolders:
          folder_ahead = folder_ahead || (c == L'/' && next[j + 1]);
          cur[j] = next[j] || folder_ahead;
          break;
      }
    }
    // Every entry of cur, including cur[n], is rewritten on the next pass, so the swapped-in old
    // values never leak.
    next.swap(cur);
  }
  return next[0] != 0;
}

std::string LinePrefix(int line) { return "line " + std::to_string(line) + ": "; }

// Splits on blanks and drops a "#" comment.
std::vector<std::string_view> Words(std::string_view line) {
  // A "#" anywhere cuts the line there, even inside a name.
  const size_t hash = line.find('#');
  if (hash != std::string_view::npos) line = line.substr(0, hash);
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
    if (end > i) words.push_back(line.substr(i, end - i));
    i = end;
  }
  return words;
}

template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  int number = 0;
  size_t start = 0;
  // An empty text visits nothing, and a final newline adds no empty line. Lines are numbered from
  // 1.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    visit(++number, text.substr(start, end - start));
    start = end + 1;
  }
}

bool IsPackNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

PathPattern::PathPattern(std::string_view text, int line) : text_(text), line_(line) {
  pattern_ = CanonicalPath(FromUtf8(text));
  // All trailing slashes are stripped, so "ui//" becomes "ui" with folders_only_ set.
  if (!pattern_.empty() && pattern_.back() == L'/') {
    folders_only_ = true;
    while (!pattern_.empty() && pattern_.back() == L'/') pattern_.pop_back();
  }
}

bool PathPattern::MatchesWhole(std::wstring_view canonical) const {
  return Glob(pattern_, canonical);
}

// Example: the pattern "ui" against "ui/icons/a.png" tries the whole path, then the prefixes "ui"
// and "ui/icons", and "ui" matches. With "ui/", the whole path is never tried, so a file named
// "ui" fails while "ui/a" matches.
bool PathPattern::Matches(std::wstring_view canonical) const {
  if (!folders_only_ && MatchesWhole(canonical)) return true;
  for (size_t slash = canonical.find(L'/'); slash != std::wstring_view::npos;
       slash = canonical.find(L'/', slash + 1)) {
    if (MatchesWhole(canonical.substr(0, slash))) return true;
  }
  return false;
}

std::string PatternProblem(std::string_view text) {
  const std::wstring canonical = CanonicalPath(FromUtf8(text));
  if (ToUtf8(FromUtf8(text)) != text) return "not valid UTF-8";
  std::wstring trimmed = canonical;
  while (!trimmed.empty() && trimmed.back() == L'/') trimmed.pop_back();
  if (trimmed.empty()) return "empty pattern";
  // canonical cannot be empty here, because trimmed is not empty.
  if (canonical.front() == L'/') return "absolute path (patterns are relative to the game folder)";
  // The wildcards are the pattern's own; every other character must be one
  // a file name can hold.
  std::wstring literal = trimmed;
  for (wchar_t& c : literal) {
    // The wildcards are stood in by a plain letter so that CheckRelativePath judges only the
    // literal characters. For example, "*.dds" is checked as "x.dds".
    if (c == L'*' || c == L'?') c = L'x';
  }
  const PathFault fault = CheckRelativePath(literal);
  if (fault != PathFault::kNone) return std::string("pattern refused: ") + PathFaultText(fault);
  return {};
}

bool ParsePatternList(std::string_view text, std::vector<PathPattern>* patterns,
                      std::string* error) {
  bool ok = true;
  ForEachLine(text, [&](int number, std::string_view line) {
    // After the first failure, later lines are skipped, so `error` keeps the first problem found.
    if (!ok) return;
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) return;
    // Words splits on blanks, so a name with a space reads as two words and the line is refused.
    if (words.size() > 1) {
      *error = LinePrefix(number) + "one path per line (write a space in a name as \"?\")";
      ok = false;
      return;
    }
    const std::string problem = PatternProblem(words[0]);
    if (!problem.empty()) {
      *error = LinePrefix(number) + std::string(words[0]) + ": " + problem;
      ok = false;
      return;
    }
    patterns->emplace_back(words[0], number);
  });
  return ok;
}

bool ParsePacksFile(std::string_view text, std::vector<PackRule>* rules, std::string* error) {
  bool ok = true;
  // names is shared across lines, so a name reused on any later line is reported as defined twice.
  std::set<std::string> names;
  auto fail = [&](int number, const std::string& message) {
    *error = LinePrefix(number) + message;
    ok = false;
  };
  ForEachLine(text, [&](int number, std::string_view line) {
    if (!ok) return;
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) return;
    if (words.size() < 3) {
      return fail(number, "expected \"NAME first|rest PATTERN...\"");
    }
    PackRule rule;
    rule.name = std::string(words[0]);
    rule.line = number;
    // The length is checked before the characters, so an overlong name gets the length message
    // even when it also holds bad characters.
    if (rule.name.size() > 64) return fail(number, "pack name longer than 64 characters");
    for (char c : rule.name) {
      if (!IsPackNameChar(c)) {
        return fail(number, "pack name \"" + rule.name +
                                "\": use lower-case letters, digits, \"_\" and \"-\" only");
      }
    }
    if (!names.insert(rule.name).second) {
      return fail(number, "pack \"" + rule.name + "\" is defined twice");
    }
    if (words[1] == "first") {
      rule.first = true;
    } else if (words[1] != "rest") {
      return fail(number, "second word must be \"first\" or \"rest\", not \"" +
                              std::string(words[1]) + "\"");
    }
    for (size_t i = 2; i < words.size(); ++i) {
      const std::string problem = PatternProblem(words[i]);
      // One bad pattern fails the whole line, and the rule is never pushed.
      if (!problem.empty()) return fail(number, std::string(words[i]) + ": " + problem);
      rule.patterns.emplace_back(words[i], number);
    }
    rules->push_back(std::move(rule));
  });
  return ok;
}

}  // namespace lumora::publish
