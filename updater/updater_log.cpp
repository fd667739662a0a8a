#include "updater_log.h"

#include <cstdio>
#include <ctime>

#include "file_io.h"
#include "text.h"

namespace lumora::updater {

void AppendLogLine(const std::wstring& path, const std::wstring& line) noexcept {
  constexpr int64_t kMaxLogBytes = 256 * 1024;
  try {
    const char* mode = FileSize(path) > kMaxLogBytes ? "wb" : "ab";
    FilePtr file = OpenFile(path, mode);
    if (!file) return;
    const std::time_t now = std::time(nullptr);
    // The updater has one thread, so localtime's shared buffer is safe here.
    const std::tm* local = std::localtime(&now);
    char stamp[32] = "";
    if (local) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", local);
    const std::string text = stamp + ToUtf8(line) + "\r\n";
    std::fwrite(text.data(), 1, text.size(), file.get());
  } catch (...) {
    // Out of memory while logging: the line is lost, nothing else.
  }
}

}  // namespace lumora::updater
