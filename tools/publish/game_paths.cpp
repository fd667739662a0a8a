/*
 * Decides whether a relative game path can be published, and derives the keys used to compare
 * paths. PathProblem runs four checks in order and returns the first failure as text, or empty
 * when the path can be published: the UTF-8 round trip, then each "/"-separated component through
 * ComponentProblem (which calls IsReservedDeviceName), then the ANSI code page round trip, then
 * CheckRelativePath on the canonical form. CanonicalKey and FoldedKey both build on CanonicalPath.
 * EngineSideNames lists the names that sit beside a canonical path.
 */
#include "game_paths.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include "canonical_path.h"
#include "text.h"

namespace lumora::publish {
namespace {

bool IsReservedDeviceName(std::wstring_view component) {
  // Windows reserves these with any extension ("con.txt") and ignores
  // trailing spaces before it.
  std::wstring base(component.substr(0, component.find(L'.')));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  base = AsciiLower(base);
  for (const wchar_t* name : {L"con", L"prn", L"aux", L"nul", L"conin$", L"conout$"}) {
    if (base == name) return true;
  }
  // Only a single digit from 1 to 9 counts, so "com1" and "lpt9" are refused but "com0" and
  // "com10" pass.
  if (base.size() == 4 && (base.compare(0, 3, L"com") == 0 || base.compare(0, 3, L"lpt") == 0) &&
      base[3] >= L'1' && base[3] <= L'9') {
    return true;
  }
  return false;
}

std::string ComponentProblem(std::wstring_view component) {
  if (component.empty()) return "empty folder or file name";
  for (wchar_t c : component) {
    // This catches tab, newline and DEL as well as the other characters below 0x20.
    if (c < 0x20 || c == 0x7F) return "control character in the name";
    if (c == L',') return "\",\" cannot be written in a manifest (it separates the fields)";
    if (std::wstring_view(L"<>:\"\\|?*").find(c) != std::wstring_view::npos) {
      return std::string("character '") + ToUtf8(std::wstring(1, c)) +
             "' is not allowed in Windows file names";
    }
  }
  // The empty case already returned above, so front() and back() always have a character here.
  if (component.front() == L' ') {
    return "name starts with a space, which 7-Zip's list files drop";
  }
  if (component.back() == L'.' || component.back() == L' ') {
    return "name ends in \".\" or a space, which Windows drops";
  }
  if (IsReservedDeviceName(component)) return "reserved Windows device name";
  return {};
}

}  // namespace

std::string PathProblem(std::string_view relative) {
  const std::wstring wide = FromUtf8(relative);
  // A string whose bytes do not come back unchanged after decoding and re-encoding is refused
  // before any other check.
  if (ToUtf8(wide) != relative) return "name is not valid UTF-8";
  if (wide.empty()) return "empty path";
  size_t start = 0;
  // The loop runs while start <= size, so a trailing "/" or a "//" yields an empty component. For
  // "a/", the second pass has start 2, end 2 and the empty component "", which is refused.
  while (start <= wide.size()) {
    size_t end = wide.find(L'/', start);
    if (end == std::wstring::npos) end = wide.size();
    std::string problem = ComponentProblem(std::wstring_view(wide).substr(start, end - start));
    if (!problem.empty()) return problem;
    start = end + 1;
  }
  // A character that CP936 cannot hold changes on the trip to ANSI and back, so the comparison
  // fails.
  if (FromAnsi(ToAnsi(wide)) != wide) {
    return "character outside the ANSI code page (CP936) the manifests are written in";
  }
  const PathFault fault = CheckRelativePath(CanonicalPath(wide));
  if (fault != PathFault::kNone) return PathFaultText(fault);
  return {};
}

std::wstring CanonicalKey(std::string_view relative) { return CanonicalPath(FromUtf8(relative)); }

std::wstring FoldedKey(std::wstring_view canonical) {
  // Full Unicode lower-casing, independent of the process locale.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  std::wstring out(canonical);
  for (auto& c : out) {
    c = utf8 ? static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), utf8))
             : static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  }
  return out;
}

std::vector<std::wstring> EngineSideNames(const std::wstring& canonical) {
  // Each name is the canonical path plus a suffix, in this fixed order.
  return {canonical + L".qz", canonical + L".qz.tmp", canonical + L".tmp", canonical + L".ztemp",
          canonical + L".temp"};
}

}  // namespace lumora::publish
