#include "parse_integer.h"

#include <limits>

namespace lumora {

long long ParseInteger(std::wstring_view text) {
  // The kept characters fit an 18-character buffer with its terminator.
  constexpr size_t kMaxKept = 17;
  wchar_t kept[kMaxKept];
  size_t count = 0;
  for (size_t i = 0; i < text.size() && count < kMaxKept; ++i) {
    const wchar_t c = text[i];
    if ((c >= L'0' && c <= L'9') || c == L'.' || (c == L'-' && i == 0)) kept[count++] = c;
  }
  size_t pos = 0;
  bool negative = false;
  if (pos < count && kept[pos] == L'-') {
    negative = true;
    ++pos;
  }
  unsigned long long value = 0;
  for (; pos < count && kept[pos] >= L'0' && kept[pos] <= L'9'; ++pos) {
    value = value * 10 + static_cast<unsigned>(kept[pos] - L'0');
  }
  // 17 digits cannot overflow 64 bits; the clamp documents the range anyway.
  constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
  if (value > kMax) value = kMax;
  return negative ? -static_cast<long long>(value) : static_cast<long long>(value);
}

}  // namespace lumora
