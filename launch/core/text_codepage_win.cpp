// The system's code pages (936 on a Chinese installation).
#include <windows.h>

#include "text.h"

namespace lumora {
namespace {

// Uses two calls: the first, with no buffer, returns the needed length, and the second fills a
// string of exactly that length. A failed size query (0) yields an empty string.
std::wstring Decode(UINT code_page, std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int needed = MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<size_t>(needed > 0 ? needed : 0), L'\0');
  if (needed > 0) MultiByteToWideChar(code_page, 0, text.data(), size, out.data(), needed);
  return out;
}

std::string Encode(UINT code_page, std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // The same two-call pattern. Because the length is passed explicitly, no terminating null is
  // counted or written.
  const int needed =
      WideCharToMultiByte(code_page, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(needed > 0 ? needed : 0), '\0');
  if (needed > 0) {
    WideCharToMultiByte(code_page, 0, text.data(), size, out.data(), needed, nullptr, nullptr);
  }
  return out;
}

}  // namespace

// CP_ACP and CP_OEMCP select the system's current ANSI and OEM code pages.
std::wstring FromAnsi(std::string_view text) { return Decode(CP_ACP, text); }
std::string ToAnsi(std::wstring_view text) { return Encode(CP_ACP, text); }
std::wstring FromOem(std::string_view text) { return Decode(CP_OEMCP, text); }
std::string ToOem(std::wstring_view text) { return Encode(CP_OEMCP, text); }

}  // namespace lumora
