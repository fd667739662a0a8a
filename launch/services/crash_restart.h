// Whether a crash restarts the launcher, and how the restarted launcher
// knows it was one.
//
// A crash restarts the launcher only when the download intensity was not
// already at its minimum ("downloadPower" other than "1"), and never when
// the crashed launcher was itself started by a crash restart. The second
// rule holds even when "downloadPower" cannot be lowered (a qdconfig.ini
// override, a read-only config.ini): a launcher that crashes at every start
// is restarted once, not for ever.
#pragma once

#include <cstdint>
#include <string>

namespace lumora {

// The parameter that marks a crash restart; its value is the crashed
// launcher's process id.
constexpr wchar_t kCrashRestartParam[] = L"crashrestart";

// The restart's command line: the parameter string (BuildParamString) with
// the marker appended.
std::wstring CrashRestartCommandLine(const std::wstring& paramString, uint32_t crashedProcessId);

// The crashed launcher's process id when `commandLine` carries the marker
// with a valid id, else 0.
uint32_t CrashedLauncherId(const std::wstring& commandLine);

// True when `commandLine` carries the marker at all.
bool StartedByCrashRestart(const std::wstring& commandLine);

// `previousPower` is "downloadPower" as read before the crash lowered it.
bool ShouldRestartAfterCrash(const std::wstring& previousPower, bool startedByCrashRestart);

}  // namespace lumora
