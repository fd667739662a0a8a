#include "percent_decode.h"

#include "text.h"

namespace lumora {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::wstring PercentDecode(const std::wstring& text) {
  // Work on UTF-8 bytes so that escaped bytes and literal characters join
  // into one byte string before it is read back as UTF-8.
  const std::string bytes = ToUtf8(text);
  std::string decoded;
  decoded.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '%' && i + 2 < bytes.size()) {
      const int high = HexDigit(bytes[i + 1]);
      const int low = HexDigit(bytes[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    decoded.push_back(bytes[i]);
  }
  return FromUtf8(decoded);
}

std::optional<std::wstring> LoginAddressParams(const std::wstring& address) {
  static const std::wstring kMarker = L"client_getsys.html?";
  if (address.find(L"http") == std::wstring::npos) return std::nullopt;
  const size_t marker = address.find(kMarker);
  if (marker == std::wstring::npos) return std::nullopt;
  // Cut before decoding: an escape can then never hide or forge the marker.
  return PercentDecode(address.substr(marker + kMarker.size()));
}

}  // namespace lumora
