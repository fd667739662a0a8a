/*
 * Builds the texts that report a game file request: the path relative to the data directory, the
 * clock value, and two URLs made by appending the Base64 of the OEM-encoded path to configured
 * prefixes.
 */
#include "request_record.h"

#include "text.h"

namespace lumora {

std::string Base64Encode(const std::string& bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Each full three-byte group becomes four characters, six bits each taken from the top; "Man"
  // gives "TWFu".
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t group = static_cast<uint8_t>(bytes[i]) << 16 |
                           static_cast<uint8_t>(bytes[i + 1]) << 8 |
                           static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[group >> 18 & 63];
    out += kAlphabet[group >> 12 & 63];
    out += kAlphabet[group >> 6 & 63];
    out += kAlphabet[group & 63];
  }
  const size_t rest = bytes.size() - i;
  // One leftover byte gives two characters and "==", two bytes give three characters and "="; "M"
  // gives "TQ==" and "Ma" gives "TWE=".
  if (rest > 0) {
    uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
    if (rest == 2) group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kAlphabet[group >> 18 & 63];
    out += kAlphabet[group >> 12 & 63];
    out += rest == 2 ? kAlphabet[group >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

namespace {

std::wstring Comparable(std::wstring text) {
  for (wchar_t& c : text) {
    if (c == L'\\') c = L'/';
  }
  return AsciiLower(text);
}

}  // namespace

std::wstring RelativeRequestPath(const std::wstring& path, const std::wstring& dataDir) {
  // Only a leading directory is cut: a path that merely contains the
  // directory's text somewhere else is reported whole.
  if (dataDir.empty() || path.size() < dataDir.size()) return path;
  // With dataDir "C:\Game\", "c:/game/data/a.pak" gives "data/a.pak"; the remainder keeps its own
  // case and separators.
  if (Comparable(path.substr(0, dataDir.size())) != Comparable(dataDir)) return path;
  return path.substr(dataDir.size());
}

std::wstring RequestClockText(const RequestClock& clock, int64_t nowSeconds) {
  if (!clock.running) return L"-1";
  if (clock.firstSceneLoading) return L"-2";
  const int64_t elapsed = nowSeconds - clock.startSeconds;
  // A clock that went backwards reports 0 instead of a negative count.
  return std::to_wstring(elapsed < 0 ? 0 : elapsed);
}

std::string BuildRecordUrl(const std::wstring& urlRecord, const std::string& oemRelativePath,
                           const std::wstring& clockText, int64_t size) {
  return ToOem(urlRecord) + Base64Encode(oemRelativePath) + "&second=" + ToOem(clockText) +
         "&size=" + std::to_string(size);
}

std::string BuildSaveInfoUrl(const std::wstring& urlSaveInfo, const std::string& oemRelativePath) {
  return ToOem(urlSaveInfo) + Base64Encode(oemRelativePath);
}

}  // namespace lumora
