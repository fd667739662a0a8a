// Sends the launcher log (download trace included) to a scratch folder for
// one test, and reads it back.
#pragma once

#include <string>

#include "file_io.h"
#include "log.h"
#include "test_support.h"
#include "text.h"

namespace lumora::test {

class LogCapture {
 public:
  LogCapture() {
    LogConfig config;
    config.data_dir = dir_.Path();
    config.download_enabled = true;
    ConfigureLog(config);
    OpenLog();
  }
  ~LogCapture() {
    CloseLog();
    ResetLogForTesting();
  }
  std::wstring Text() const { return FromUtf8(ReadAll(CurrentLogPath())); }
  // How many times `needle` occurs in the log.
  int Count(const std::wstring& needle) const {
    const std::wstring text = Text();
    int count = 0;
    for (size_t at = text.find(needle); at != std::wstring::npos;
         at = text.find(needle, at + needle.size())) {
      ++count;
    }
    return count;
  }

 private:
  TempDir dir_;
};

}  // namespace lumora::test
