/*
 * Percent-encodes a resource path byte by byte for a URL. A wide path is converted to the ANSI
 * code page, encoded, and widened back, so each byte outside the kept set becomes its own %XX.
 */
#include "url_path.h"

#include "text.h"

namespace lumora {
namespace {

bool KeptAsIs(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/' || c == '\\';
}

}  // namespace

std::string EncodeUrlPath(std::string_view ansiPath) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(ansiPath.size());
  for (const char raw : ansiPath) {
    const auto c = static_cast<unsigned char>(raw);
    if (KeptAsIs(c)) {
      out += raw;
    } else {
      out += '%';
      // The high nibble comes first, in upper-case hex: a space (0x20) gives "%20" and byte 0xE9
      // gives "%E9".
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::wstring EncodeUrlPath(std::wstring_view path) { return Widen(EncodeUrlPath(ToAnsi(path))); }

}  // namespace lumora
