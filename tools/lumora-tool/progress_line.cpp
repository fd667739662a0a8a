#include "progress_line.h"

#include <cstdint>
#include <cstdio>

#include "tool_args.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace lumora::tool {

bool StdoutIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdout)) != 0;
#else
  return isatty(fileno(stdout)) != 0;
#endif
}

void ProgressLine::Show(const std::string& utf8, bool now) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> guard(lock_);
  const auto at = std::chrono::steady_clock::now();
  if (!now && shown_ && at - last_ < std::chrono::milliseconds(100)) return;
  last_ = at;
  shown_ = true;
  Draw(utf8);
}

void ProgressLine::Clear() {
  if (!enabled_) return;
  std::lock_guard<std::mutex> guard(lock_);
  if (!shown_) return;
  shown_ = false;
  Draw(std::string());
}

// A Windows console may not know the erase sequence: the old line is
// overwritten with blanks instead, and the text goes through PrintText so
// Chinese names survive the console's code page.
void ProgressLine::Draw(const std::string& utf8) {
#ifdef _WIN32
  std::string line = "\r" + utf8;
  if (utf8.size() < drawn_) line.append(drawn_ - utf8.size(), ' ');
  PrintText(line + "\r" + utf8);
  drawn_ = utf8.size();
#else
  std::fputs("\r\033[K", stdout);
  std::fputs(utf8.c_str(), stdout);
#endif
  std::fflush(stdout);
}

std::string Mebibytes(int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

}  // namespace lumora::tool
