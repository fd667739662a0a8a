/*
 * Turns one text message from the launcher into a LauncherMessage. The word before the first comma
 * picks the kind, and the value after it is parsed only for quit, hide, onsize and downloadinfo;
 * any other word stays kOther. A malformed onsize value leaves the kind kOther, and a downloadinfo
 * value without its sizes leaves them at -1, so parsing never fails. SameResource checks the
 * absolute, lower-case paths that downloadinfo reports against the relative paths the client asked
 * for, after both are put into the same canonical form.
 */
#include "launcher_message.h"

#include <algorithm>
#include <cwctype>

namespace lumora::democlient {
namespace {

// Digits only, all of them; -1 for anything else (empty included).
int64_t WholeNumber(const std::wstring& text) {
  // At most 18 digits, so the value stays below 10^18 and cannot overflow int64_t.
  if (text.empty() || text.size() > 18) return -1;
  int64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return -1;
    value = value * 10 + (c - L'0');
  }
  return value;
}

// The text after "#name=" up to the next "#" (or the end); found is false
// when the key is absent.
std::wstring HashField(const std::wstring& text, const std::wstring& name, bool* found) {
  const std::wstring key = L"#" + name + L"=";
  const size_t at = text.find(key);
  *found = at != std::wstring::npos;
  if (!*found) return std::wstring();
  const size_t start = at + key.size();
  const size_t end = text.find(L'#', start);
  return text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

std::wstring Canonical(const std::wstring& path) {
  std::wstring out;
  out.reserve(path.size());
  // Backslashes become slashes and letters become lower case, so "Res\A.BIN" and "res/a.bin"
  // compare equal; leading "./" and "/" are then dropped.
  for (wchar_t c : path) out += c == L'\\' ? L'/' : static_cast<wchar_t>(std::towlower(c));
  while (out.compare(0, 2, L"./") == 0) out.erase(0, 2);
  while (!out.empty() && out[0] == L'/') out.erase(0, 1);
  return out;
}

}  // namespace

LauncherMessage ParseLauncherMessage(const std::wstring& text) {
  LauncherMessage message;
  const size_t comma = text.find(L',');
  message.word = text.substr(0, comma);
  if (comma != std::wstring::npos) message.value = text.substr(comma + 1);

  if (message.word == L"quit" || message.word == L"e") {
    message.kind = LauncherMessage::Kind::kQuit;
  } else if (message.word == L"hide") {
    message.kind = LauncherMessage::Kind::kHide;
    message.hidden = message.value == L"1";
  } else if (message.word == L"onsize") {
    const size_t dash = message.value.find(L'-');
    const int64_t width = WholeNumber(message.value.substr(0, dash));
    const int64_t height =
        dash == std::wstring::npos ? -1 : WholeNumber(message.value.substr(dash + 1));
    // Out-of-range or malformed sizes such as "800x600" or "800-" leave the kind kOther, so the
    // caller ignores the message.
    if (width >= 0 && height >= 0 && width <= 100000 && height <= 100000) {
      message.kind = LauncherMessage::Kind::kOnSize;
      message.width = static_cast<int>(width);
      message.height = static_cast<int>(height);
    }
  } else if (message.word == L"downloadinfo" && message.value.compare(0, 5, L"file=") == 0) {
    // The path runs up to the first size key, so a path with a "#" of its
    // own still comes out whole.
    const size_t keys_at =
        std::min(message.value.find(L"#fullsize="), message.value.find(L"#cursize="));
    message.kind = LauncherMessage::Kind::kDownloadInfo;
    message.file =
        message.value.substr(5, keys_at == std::wstring::npos ? std::wstring::npos : keys_at - 5);
    const std::wstring rest =
        keys_at == std::wstring::npos ? std::wstring() : message.value.substr(keys_at);
    bool found = false;
    message.full_size = WholeNumber(HashField(rest, L"fullsize", &found));
    message.cur_size = WholeNumber(HashField(rest, L"cursize", &found));
  }
  return message;
}

bool SameResource(const std::wstring& reported, const std::wstring& requested) {
  const std::wstring have = Canonical(reported);
  const std::wstring want = Canonical(requested);
  if (want.empty()) return false;
  if (have == want) return true;
  // Otherwise the wanted path must be a whole trailing run of components: "d:/game/res/a.bin"
  // matches "res/a.bin", but "d:/game/xres/a.bin" does not, because the character before the match
  // is not "/".
  return have.size() > want.size() &&
         have.compare(have.size() - want.size(), want.size(), want) == 0 &&
         have[have.size() - want.size() - 1] == L'/';
}

}  // namespace lumora::democlient
