// What the launcher does with an unhandled exception, step by step, over
// the system calls it needs (CrashSystem). The Win32 filter
// (crash_handler_win.cpp) supplies them; tests supply fakes.
//
// Runs on the crashing thread. Nothing here shows a window.
#pragma once

#include <string>

namespace lumora {

class CrashSystem {
 public:
  virtual ~CrashSystem() = default;
  // The thread's token, or the process's when the thread has none.
  virtual bool OpenToken() = 0;
  // DBGHELP.DLL from the launcher's folder, else from the system.
  virtual bool LoadDbgHelp() = 0;
  virtual bool FindDumpWriter() = 0;
  // Writes the dump of the crash into the data directory, under the lock
  // that keeps two crashing threads apart. True when a whole dump is on
  // disk under its final name; otherwise nothing is left under that name.
  virtual bool WriteDump() = 0;
  // Statistics point 9999, given a bounded time to go out.
  virtual void ReportDumpPoint() = 0;
  virtual void UnloadDbgHelp() = 0;
  virtual std::wstring ConfigValue(const std::wstring& name) = 0;
  virtual void SetConfigValue(const std::wstring& name, const std::wstring& value) = 0;
  // This launcher was started by a crash restart.
  virtual bool StartedByCrashRestart() = 0;
  // Starts a new launcher with the current parameters and the marker.
  virtual void Restart() = 0;
};

// 1 when a dump was written (the process may end quietly), 0 to let the
// system's default handling go on. Without a token or without a loadable
// DBGHELP nothing else happens. Otherwise the download intensity goes to
// its minimum, and the launcher restarts when ShouldRestartAfterCrash says
// so. Uploading is left to the next launcher (StartDumpUpload).
int HandleCrash(CrashSystem& system);

}  // namespace lumora
