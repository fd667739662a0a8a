#include "crash_restart.h"

#include "launch_params.h"

namespace lumora {

std::wstring CrashRestartCommandLine(const std::wstring& paramString, uint32_t crashedProcessId) {
  std::wstring line = paramString;
  // BuildParamString ends every pair with ","; a hand-made one may not.
  if (!line.empty() && line.back() != L',' && line.back() != L' ') line += L',';
  line += kCrashRestartParam;
  line += L'=';
  line += std::to_wstring(crashedProcessId);
  line += L',';
  return line;
}

namespace {

// The marker's value; false when the command line has no marker. Blanks
// before a name are the program name's place holder, not part of it.
bool FindMarker(const std::wstring& commandLine, std::wstring* value) {
  for (const std::wstring& token : SplitText(commandLine, L",")) {
    const size_t equals = token.find(L'=');
    const std::wstring name = token.substr(0, equals);
    const size_t first = name.find_first_not_of(L' ');
    if (first == std::wstring::npos || name.substr(first) != kCrashRestartParam) continue;
    *value = equals == std::wstring::npos ? std::wstring() : token.substr(equals + 1);
    return true;
  }
  return false;
}

}  // namespace

uint32_t CrashedLauncherId(const std::wstring& commandLine) {
  std::wstring value;
  if (!FindMarker(commandLine, &value) || value.empty() || value.size() > 10) return 0;
  uint64_t id = 0;
  for (const wchar_t c : value) {
    if (c < L'0' || c > L'9') return 0;
    id = id * 10 + static_cast<uint64_t>(c - L'0');
  }
  return id > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(id);
}

bool StartedByCrashRestart(const std::wstring& commandLine) {
  // Any value counts: a marker that names no process still forbids a
  // second restart.
  std::wstring value;
  return FindMarker(commandLine, &value);
}

bool ShouldRestartAfterCrash(const std::wstring& previousPower, bool startedByCrashRestart) {
  return previousPower != L"1" && !startedByCrashRestart;
}

}  // namespace lumora
