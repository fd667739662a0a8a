/*
 * Checks a relative path against Windows naming rules, in a fixed order, and reports the first
 * fault found. CheckRelativePath first scans the whole string for control characters, a leading
 * separator, a colon and reserved characters. It then splits the path on either separator and
 * passes each component to CheckComponent, which relies on IsDeviceName. PathFaultText and
 * PrintablePath turn the result and the path into log text.
 */
#include "safe_path.h"

#include <cstdio>

namespace lumora {
namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// The cast to unsigned keeps a signed wchar_t at or above 0x80 from ever counting as a control
// character.
bool IsControl(wchar_t c) { return static_cast<unsigned long>(c) < 0x20 || c == 0x7F; }

bool IsReserved(wchar_t c) {
  return c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'?' || c == L'*';
}

// Only ASCII letters are raised, so every other character must match exactly.
wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c; }

bool EqualsUpper(std::wstring_view text, std::wstring_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (AsciiUpper(text[i]) != upper[i]) return false;
  }
  return true;
}

// Win32 maps these names to devices in any folder, whatever follows the
// first dot and with spaces before it: "con", "Nul.txt", "aux .dat".
bool IsDeviceName(std::wstring_view part) {
  // With no dot, find returns npos and substr keeps the whole part. For example, "aux .dat" gives
  // "aux ", which becomes "aux" once trailing spaces are trimmed.
  std::wstring_view base = part.substr(0, part.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
  for (const wchar_t* name : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
    if (EqualsUpper(base, name)) return true;
  }
  if (base.size() != 4) return false;
  const std::wstring_view stem = base.substr(0, 3);
  if (!EqualsUpper(stem, L"COM") && !EqualsUpper(stem, L"LPT")) return false;
  // Digits, and the superscripts 1 to 3 that Windows also takes as digits.
  const wchar_t digit = base[3];
  return (digit >= L'0' && digit <= L'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

PathFault CheckComponent(std::wstring_view part) {
  // Empty components come from doubled or trailing separators, as in "a//b" or "a/"; they pass
  // along with ".".
  if (part.empty() || part == L".") return PathFault::kNone;
  // Windows trims trailing dots and spaces, so "..." and ".. " are "..".
  if (part.find_first_not_of(L". ") == std::wstring_view::npos) return PathFault::kClimbs;
  if (part.back() == L'.' || part.back() == L' ') return PathFault::kTrailingDotOrSpace;
  if (IsDeviceName(part)) return PathFault::kDeviceName;
  return PathFault::kNone;
}

}  // namespace

PathFault CheckRelativePath(std::wstring_view path) {
  for (const wchar_t c : path) {
    if (IsControl(c)) return PathFault::kControlCharacter;
  }
  if (!path.empty() && IsSeparator(path.front())) return PathFault::kAbsolute;
  if (path.find(L':') != std::wstring_view::npos) return PathFault::kDriveOrStream;
  for (const wchar_t c : path) {
    if (IsReserved(c)) return PathFault::kReservedCharacter;
  }
  size_t begin = 0;
  // The loop runs while begin <= size, so the empty component after a trailing separator is
  // checked too. For "a/b" it checks "a", then "b", and stops with begin at 4.
  while (begin <= path.size()) {
    size_t end = begin;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const PathFault fault = CheckComponent(path.substr(begin, end - begin));
    if (fault != PathFault::kNone) return fault;
    begin = end + 1;
  }
  return PathFault::kNone;
}

const char* PathFaultText(PathFault fault) {
  switch (fault) {
    case PathFault::kNone:
      return "";
    case PathFault::kControlCharacter:
      return "control character in the path";
    case PathFault::kAbsolute:
      return "absolute path";
    case PathFault::kDriveOrStream:
      return "drive or stream name (\":\")";
    case PathFault::kClimbs:
      return "leaves its folder (\"..\")";
    case PathFault::kTrailingDotOrSpace:
      return "name ends in a dot or a space, which Windows drops";
    case PathFault::kDeviceName:
      return "Windows device name";
    case PathFault::kReservedCharacter:
      return "character Windows refuses in a name (< > \" | ? *)";
  }
  // Reached only for a value outside the listed enumerators.
  return "unsafe path";
}

std::wstring PrintablePath(std::wstring_view path) {
  std::wstring out;
  out.reserve(path.size());
  for (const wchar_t c : path) {
    if (!IsControl(c)) {
      out += c;
      continue;
    }
    wchar_t escape[8];
    // Each control character becomes four characters, for example NUL becomes \x00; the 8-slot
    // buffer holds that plus its terminator.
    std::swprintf(escape, 8, L"\\x%02X", static_cast<unsigned>(c));
    out += escape;
  }
  return out;
}

}  // namespace lumora
