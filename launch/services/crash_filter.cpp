/*
 * Runs the crash steps in a fixed order: DbgHelp is loaded, the dump is written, and DbgHelp is
 * unloaded. Only then are the download settings forced to 1 and the restart decided.
 */
#include "crash_filter.h"

#include "crash_restart.h"
#include "log.h"

namespace lumora {

int HandleCrash(CrashSystem& system) {
  if (!system.OpenToken()) return 0;
  if (!system.LoadDbgHelp()) return 0;
  int result = 0;
  if (system.FindDumpWriter() && system.WriteDump()) {
    system.ReportDumpPoint();
    result = 1;
  }
  system.UnloadDbgHelp();

  // Read before the overwrite, so the restart decision sees the value from before the crash.
  const std::wstring previous_power = system.ConfigValue(L"downloadPower");
  system.SetConfigValue(L"downloadPower", L"1");
  system.SetConfigValue(L"min_downloadPower", L"1");
  system.SetConfigValue(L"max_downloadPower", L"1");

  const bool restarted_before = system.StartedByCrashRestart();
  if (ShouldRestartAfterCrash(previous_power, restarted_before)) {
    LogError(L"--------重启微端");
    system.Restart();
  } else if (restarted_before) {
    LogError(L"--------微端崩溃重启后再次崩溃,不再重启");
  }
  return result;
}

}  // namespace lumora
