// The operator's inputs that name game files: the needfirst list and the
// packs file. Both are UTF-8 text, one entry per line, "#" starts a
// comment.
//
// A pattern is matched against canonical paths (lower case, "/" between
// folders; "\" in a pattern counts as "/"):
//   "*"   any run of characters inside one file or folder name,
//   "**"  any run of characters, "/" included ("**/" also matches nothing),
//   "?"   one character other than "/" (write a space as "?").
// A pattern that matches a folder matches every file under it; a pattern
// ending in "/" matches folders only. Plain paths are patterns too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumora::publish {

class PathPattern {
 public:
  PathPattern(std::string_view text, int line);

  bool Matches(std::wstring_view canonical) const;
  const std::string& text() const { return text_; }
  int line() const { return line_; }

 private:
  bool MatchesWhole(std::wstring_view canonical) const;

  std::string text_;      // as written
  std::wstring pattern_;  // canonical, without a trailing "/"
  bool folders_only_ = false;
  int line_ = 0;
};

// Why a pattern cannot be used (empty, absolute, ".."); empty when fine.
std::string PatternProblem(std::string_view text);

// Needfirst list: one pattern per line. False with `error` ("line N: ...")
// on a bad pattern.
[[nodiscard]] bool ParsePatternList(std::string_view text, std::vector<PathPattern>* patterns,
                                    std::string* error);

// One line of the packs file: "NAME first|rest PATTERN...".
struct PackRule {
  std::string name;  // lower-case letters, digits, "_" and "-"
  bool first = false;
  std::vector<PathPattern> patterns;
  int line = 0;
};

// Packs file: rules in file order. False with `error` ("line N: ...") on a
// malformed line, a bad name or pattern, or a name used twice.
[[nodiscard]] bool ParsePacksFile(std::string_view text, std::vector<PackRule>* rules,
                                  std::string* error);

}  // namespace lumora::publish
