/*
 * Builds the engine's map keys from paths however they arrive. CanonicalPath turns backslashes
 * into slashes and lower-cases ASCII letters, and the Ansi helpers decode 8-bit text first.
 * RelativeRequestPath cuts a client path down to what follows the resource root.
 */
#include "canonical_path.h"

#include "text.h"

namespace lumora {

std::wstring CanonicalPath(std::wstring_view path) {
  std::wstring out(path);
  for (auto& c : out) {
    if (c == L'\\') {
      c = L'/';
    } else if (c >= L'A' && c <= L'Z') {
      c = static_cast<wchar_t>(c - L'A' + L'a');
    }
  }
  return out;
}

std::wstring WidenAnsi(std::string_view text) {
  for (char c : text) {
    // Any byte at or above 0x80 sends the whole text through the code page; pure ASCII maps byte
    // for byte.
    if (static_cast<unsigned char>(c) >= 0x80) return FromAnsi(text);
  }
  return Widen(text);
}

std::string NarrowAnsi(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (static_cast<unsigned long>(c) >= 0x80) return ToAnsi(text);
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::wstring CanonicalPathAnsi(std::string_view path) {
  if (!path.empty() && path.back() == '\n') path.remove_suffix(1);
  if (!path.empty() && path.back() == '\r') path.remove_suffix(1);
  return CanonicalPath(WidenAnsi(path));
}

std::wstring RelativeRequestPath(std::wstring_view path, std::wstring_view resourceRoot) {
  if (!path.empty() && path.back() == L'\n') path.remove_suffix(1);
  if (!path.empty() && path.back() == L'\r') path.remove_suffix(1);
  std::wstring canonical = CanonicalPath(path);
  const std::wstring root = CanonicalPath(resourceRoot);
  if (root.empty()) return canonical;
  // find takes the first match anywhere in the path, not only as a prefix. For example, root
  // "Res/" in "c:/game/res/a.txt" leaves "a.txt".
  const size_t at = canonical.find(root);
  if (at == std::wstring::npos) return canonical;
  return canonical.substr(at + root.size());
}

}  // namespace lumora

namespace lumora {

bool IsSafeRelativePath(std::wstring_view canonical) {
  return CheckRelativePath(canonical) == PathFault::kNone;
}

}  // namespace lumora
