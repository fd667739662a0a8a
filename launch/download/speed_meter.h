// Download speed for display: sampled once a second from the bytes received
// by the tasks of the download list.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace lumora {

// "1.00MB" from 1 MiB up (megabytes with two decimals), "1023.00KB" below.
std::wstring FormatSpeed(int64_t bytes);

class SpeedMeter {
 public:
  // One sample: `listEmpty` clears the meter; otherwise `byteSum` is the sum
  // of curSize over the download list. The text becomes the bytes received
  // since the last sample + "/s". When the sum went down (a task left the
  // list or restarted) the second counts as 0 bytes.
  void Sample(bool listEmpty, int64_t byteSum);
  void Clear();
  std::wstring Text() const;

 private:
  mutable std::mutex lock_;
  int64_t lastSum_ = 0;
  std::wstring text_;
};

}  // namespace lumora
