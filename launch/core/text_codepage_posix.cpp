// Natively both 8-bit code pages are CP936 (GBK), through iconv.
#include <iconv.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "text.h"

namespace lumora {
namespace {

constexpr const char* kCodePage = "CP936";

// iconv descriptors are not thread-safe; one per direction, serialized.
struct Converter {
  // iconv_open returns (iconv_t)-1 on failure; the converters below then fall back to plain byte
  // widening, or to ASCII with '?'.
  iconv_t handle;
  std::mutex mutex;
  Converter(const char* to, const char* from) : handle(iconv_open(to, from)) {}
};

Converter& ToWide() {
  // Created on first use and kept for the whole process; a function-local static is initialised
  // once even when threads race.
  static Converter converter("WCHAR_T", kCodePage);
  return converter;
}

Converter& FromWide() {
  static Converter converter(kCodePage, "WCHAR_T");
  return converter;
}

}  // namespace

std::wstring FromAnsi(std::string_view text) {
  Converter& conv = ToWide();
  std::wstring out;
  if (text.empty() || conv.handle == reinterpret_cast<iconv_t>(-1)) return Widen(text);
  std::lock_guard<std::mutex> lock(conv.mutex);
  // Resets the shift state so that state left over from an earlier call cannot affect this text.
  iconv(conv.handle, nullptr, nullptr, nullptr, nullptr);
  // Sized at one wchar_t per input byte plus one. If iconv still runs out of room it reports
  // E2BIG; the converted part is appended and the loop goes round with an emptied buffer.
  std::vector<wchar_t> buffer(text.size() + 1);
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  while (in_left > 0) {
    char* out_ptr = reinterpret_cast<char*>(buffer.data());
    size_t out_left = buffer.size() * sizeof(wchar_t);
    const size_t rc = iconv(conv.handle, &in, &in_left, &out_ptr, &out_left);
    out.append(buffer.data(), (buffer.size() * sizeof(wchar_t) - out_left) / sizeof(wchar_t));
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      // Invalid or truncated byte: one '?' for it, as MultiByteToWideChar does.
      out.push_back(L'?');
      ++in;
      --in_left;
    }
  }
  return out;
}

std::string ToAnsi(std::wstring_view text) {
  Converter& conv = FromWide();
  std::string out;
  if (text.empty() || conv.handle == reinterpret_cast<iconv_t>(-1)) {
    for (wchar_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
  }
  std::lock_guard<std::mutex> lock(conv.mutex);
  iconv(conv.handle, nullptr, nullptr, nullptr, nullptr);
  // Four bytes per character plus four; any overflow goes through the same E2BIG loop.
  std::vector<char> buffer(text.size() * 4 + 4);
  char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text.data()));
  size_t in_left = text.size() * sizeof(wchar_t);
  while (in_left > 0) {
    char* out_ptr = buffer.data();
    size_t out_left = buffer.size();
    const size_t rc = iconv(conv.handle, &in, &in_left, &out_ptr, &out_left);
    out.append(buffer.data(), buffer.size() - out_left);
    // An unconvertible character is skipped as a whole wchar_t, so the input pointer stays aligned
    // on character boundaries.
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      out.push_back('?');
      in += sizeof(wchar_t);
      in_left -= sizeof(wchar_t);
    }
  }
  return out;
}

// Natively the OEM and ANSI code pages are the same, so these just forward.
std::wstring FromOem(std::string_view text) { return FromAnsi(text); }
std::string ToOem(std::wstring_view text) { return ToAnsi(text); }

}  // namespace lumora
