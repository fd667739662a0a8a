/*
 * Keeps one process-wide LogState holding the folder, base name, rotation index, open file and
 * clock, and reads or changes it only under EngineLock(). Each Log* call composes its timestamped
 * line outside the lock, reading only the clock under it, and WriteLogLine encodes it, then
 * appends and flushes it under the lock. ConfigureLog must come before OpenLog: while the base
 * name is empty, OpenLog and WriteLogLine do nothing. RotateLog keeps the base name and reopens
 * under the next index.
 */
#include "log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "engine_lock.h"
#include "file_io.h"
#include "text.h"

namespace lumora {
namespace {

struct LogState {
  std::wstring data_dir;
  std::wstring base_name;  // "<stamp>.log"; empty until configured
  // Suffix after the base name; starts at 0, so the first file is "<stamp>.log.0".
  int32_t index = 0;
  bool download_enabled = false;
  FilePtr file;
  bool failed = false;  // a write or flush failed; dropped until reopened
  LocalClock clock = SystemLocalTime;
};

// Leaked on purpose, like the lock: workers may log during static teardown.
LogState& State() {
  static auto* state = new LogState;
  return *state;
}

void TwoDigits(std::wstring& out, int value) {
  // The extra "% 10" keeps a single tens digit: 7 gives "07", 107 gives "07".
  out.push_back(static_cast<wchar_t>(L'0' + (value / 10) % 10));
  out.push_back(static_cast<wchar_t>(L'0' + value % 10));
}

// The clock is replaced by ConfigureLog under the lock, so it is read
// (and called: it is cheap) under the lock too; the rest of the line is
// composed outside.
LocalTime Now() {
  EngineLockGuard lock(EngineLock());
  return State().clock();
}

std::wstring ComposeLine(const wchar_t* category, std::wstring_view message) {
  const LocalTime now = Now();
  std::wstring line;
  line.reserve(message.size() + 24);
  line += L"\u3010";  // 【
  line += category;
  line += L' ';
  TwoDigits(line, now.hour);
  line += L':';
  TwoDigits(line, now.minute);
  line += L':';
  TwoDigits(line, now.second);
  line += L"\u3011";  // 】
  line += message;
  return line;
}

std::wstring PathFor(const LogState& state) {
  // data_dir must end with a separator because "log/" is appended directly: "D:/game/" and index 2
  // give "D:/game/log/<stamp>.log.2".
  return state.data_dir + L"log/" + state.base_name + L"." + std::to_wstring(state.index);
}

}  // namespace

LocalTime SystemLocalTime() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm parts{};
#ifdef _WIN32
  localtime_s(&parts, &seconds);
#else
  localtime_r(&seconds, &parts);
#endif
  LocalTime time;
  time.year = parts.tm_year + 1900;
  time.month = parts.tm_mon + 1;
  time.day = parts.tm_mday;
  time.hour = parts.tm_hour;
  time.minute = parts.tm_min;
  time.second = parts.tm_sec;
  time.millisecond =
      static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return time;
}

std::wstring LogBaseName(const LocalTime& t) {
  char stamp[64];
  // Precision 3 zero-pads the millisecond: 18 gives "018".
  std::snprintf(stamp, sizeof stamp, "%4.4d-%2.2d-%2.2d-%2.2d-%2.2d-%2.2d-%2.3d", t.year, t.month,
                t.day, t.hour, t.minute, t.second, t.millisecond);
  return Widen(stamp) + L".log";
}

int32_t LogRotationPeriod(int64_t configured_ms) {
  // Values above INT32_MAX fall back rather than clamp: 5000000000 gives 1800000.
  if (configured_ms <= 0 || configured_ms > INT32_MAX) return 1800000;
  return static_cast<int32_t>(configured_ms);
}

void ConfigureLog(const LogConfig& config, LocalClock clock) {
  EngineLockGuard lock(EngineLock());
  LogState& state = State();
  state.data_dir = config.data_dir;
  state.download_enabled = config.download_enabled;
  // A null clock is replaced so later calls never invoke an empty std::function, which would
  // throw.
  state.clock = clock ? std::move(clock) : LocalClock(SystemLocalTime);
  // The stamp is fixed here; rotation changes only the index.
  state.base_name = LogBaseName(state.clock());
}

void OpenLog() {
  LogState& state = State();
  {
    EngineLockGuard lock(EngineLock());
    if (state.file) {
      // Falls through to the line below, written into the open file.
    } else {
      if (state.base_name.empty()) return;
      const std::wstring path = PathFor(state);
      // The result is ignored; a missing folder surfaces as OpenFile failing.
      CreateDirectories(DirectoryPart(path));
      // Append mode lets a reopened index continue its file.
      state.file = OpenFile(path, "ab");
      // Each fresh open clears an earlier write failure so lines flow again.
      state.failed = false;
      if (!state.file) return;
      // Logged after the file is set, so the message lands in the new file.
      LogDebug(L"OpenLog函数:打开log文件");
      return;
    }
  }
  LogDebug(L"OpenLog函数:log文件已经打开,不重复打开");
}

void CloseLog() {
  LogState& state = State();
  EngineLockGuard lock(EngineLock());
  if (!state.file) return;
  // Logged before the reset so the closing line still reaches the file.
  LogDebug(L"CloseLog函数:关闭log文件");
  state.file.reset();
}

void RotateLog() {
  {
    EngineLockGuard lock(EngineLock());
    // Raised before closing, so the close message goes to the old file and OpenLog builds the next
    // name.
    ++State().index;
  }
  CloseLog();
  OpenLog();
}

std::wstring CurrentLogPath() {
  EngineLockGuard lock(EngineLock());
  const LogState& state = State();
  return state.base_name.empty() ? std::wstring() : PathFor(state);
}

void WriteLogLine(std::wstring_view line) {
  // Encoded outside the lock; only the write and the flush are serialized.
  std::string bytes = ToUtf8(line);
  bytes += "\r\n";
  EngineLockGuard lock(EngineLock());
  LogState& state = State();
  // Lines are dropped silently while unconfigured, closed, or after a failure.
  if (state.base_name.empty() || !state.file || state.failed) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), state.file.get()) != bytes.size() ||
      std::fflush(state.file.get()) != 0) {
    // From here every line is dropped until OpenLog opens a file afresh.
    state.failed = true;
  }
}

void LogDebug(std::wstring_view message) { WriteLogLine(ComposeLine(L"Debug", message)); }
void LogError(std::wstring_view message) { WriteLogLine(ComposeLine(L"Error", message)); }
void LogPoint(std::wstring_view message) { WriteLogLine(ComposeLine(L"Point", message)); }
void LogGameState(std::wstring_view message) {
  WriteLogLine(ComposeLine(L"游戏状态切换到", message));
}
void LogDownload(std::wstring_view message) {
  bool enabled;
  {
    EngineLockGuard lock(EngineLock());
    // The flag is copied under the lock so composing the line runs without holding it.
    enabled = State().download_enabled;
  }
  if (enabled) WriteLogLine(ComposeLine(L"Download", message));
}

void ResetLogForTesting() {
  EngineLockGuard lock(EngineLock());
  LogState& state = State();
  state.file.reset();
  state.failed = false;
  state.base_name.clear();
  state.data_dir.clear();
  state.index = 0;
  state.download_enabled = false;
  // Restores the system clock; logging stays off until ConfigureLog sets a base name again.
  state.clock = SystemLocalTime;
}

}  // namespace lumora
