// One line of progress redrawn in place on a terminal ("\r", erase line),
// and nothing at all when standard output is a pipe or a file, so logs and
// scripts see only the results. Safe to call from several threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace lumora::tool {

// True when standard output is a terminal.
bool StdoutIsTerminal();

class ProgressLine {
 public:
  explicit ProgressLine(bool enabled = StdoutIsTerminal()) : enabled_(enabled) {}
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool enabled() const { return enabled_; }
  // Redraws the line with `utf8`, at most ten times a second unless `now`.
  void Show(const std::string& utf8, bool now = false);
  // Erases the line, before other output or at the end.
  void Clear();

 private:
  void Draw(const std::string& utf8);

  const bool enabled_;
  size_t drawn_ = 0;  // the width last drawn (Windows)
  std::mutex lock_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

// "12.3 MiB"
std::string Mebibytes(int64_t bytes);

}  // namespace lumora::tool
