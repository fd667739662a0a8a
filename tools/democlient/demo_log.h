// democlient.log: one UTF-8 line per event, handed to the system as soon as
// it is written so a test can read it while the client runs. Several runs
// append to the same file; every line carries the process id.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>

namespace lumora::democlient {

class DemoLog {
 public:
  explicit DemoLog(const std::wstring& path);
  ~DemoLog();
  DemoLog(const DemoLog&) = delete;
  DemoLog& operator=(const DemoLog&) = delete;

  // "YYYY-MM-DD HH:MM:SS.mmm [pid] event". Any thread.
  void Write(const std::wstring& event);

 private:
  std::mutex mutex_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

std::string ToUtf8(const std::wstring& text);

}  // namespace lumora::democlient
