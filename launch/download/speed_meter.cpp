/*
 * Turns successive byte totals into a per-second speed text, keeping the last total and the text
 * under one mutex so samples and readers may run on different threads.
 */
#include "speed_meter.h"

#include <cwchar>

namespace lumora {

std::wstring FormatSpeed(int64_t bytes) {
  const int64_t kilobytes = bytes / 1024;
  // The MB branch is chosen from whole kilobytes: 1,048,575 bytes is 1023 KB, so megabytes is
  // under 1 and the KB branch prints 1024.00KB.
  const double megabytes = static_cast<double>(kilobytes) / 1024.0;
  wchar_t text[64];
  if (megabytes >= 1) {
    std::swprintf(text, sizeof text / sizeof text[0], L"%.2fMB", megabytes);
  } else {
    std::swprintf(text, sizeof text / sizeof text[0], L"%.2fKB",
                  static_cast<double>(bytes) / 1024.0);
  }
  return text;
}

void SpeedMeter::Sample(bool listEmpty, int64_t byteSum) {
  std::lock_guard<std::mutex> guard(lock_);
  if (listEmpty) {
    lastSum_ = 0;
    text_.clear();
    return;
  }
  const int64_t delta = byteSum >= lastSum_ ? byteSum - lastSum_ : 0;
  text_ = FormatSpeed(delta) + L"/s";
  lastSum_ = byteSum;
}

void SpeedMeter::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  lastSum_ = 0;
  text_.clear();
}

std::wstring SpeedMeter::Text() const {
  std::lock_guard<std::mutex> guard(lock_);
  return text_;
}

}  // namespace lumora
