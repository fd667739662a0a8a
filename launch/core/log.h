// The launcher's diagnostic log: UTF-8 lines without BOM, CR LF, each line
// "【<category> HH:MM:SS】<message>", flushed at once, written under
// EngineLock() so lines from many threads never interleave.
//
// Any thread may call the Log* operations; OpenLog, CloseLog and RotateLog
// belong to the main thread. Lines before ConfigureLog/OpenLog, after
// CloseLog, or when the file cannot be opened are dropped silently.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lumora {

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Reads the system's local time; replaceable for tests.
using LocalClock = std::function<LocalTime()>;
LocalTime SystemLocalTime();

struct LogConfig {
  std::wstring data_dir;          // with a trailing separator
  bool download_enabled = false;  // "logdownload"
  int32_t rotation_ms = 1800000;  // "logtime"; <= 0 means 1800000
};

// "2016-03-07-09-41-05-018.log" for the given time.
std::wstring LogBaseName(const LocalTime& time);
// Rotation period from the "logtime" value: 0, negative or missing -> 1800000.
int32_t LogRotationPeriod(int64_t configured_ms);

// Sets the folder, the switches and the base name (stamped with the clock's
// time now). Called once, when the settings are read.
void ConfigureLog(const LogConfig& config, LocalClock clock = SystemLocalTime);

void OpenLog();
void CloseLog();
// Next index: close, then open "<stamp>.log.<index+1>".
void RotateLog();

// The full path of the current log file (empty before ConfigureLog).
std::wstring CurrentLogPath();

void LogDebug(std::wstring_view message);
void LogError(std::wstring_view message);
void LogPoint(std::wstring_view message);
void LogGameState(std::wstring_view message);
void LogDownload(std::wstring_view message);

// Writes one composed line (no line break) under EngineLock().
void WriteLogLine(std::wstring_view line);

// Back to the unconfigured, closed state with index 0 (tests only).
void ResetLogForTesting();

}  // namespace lumora
