// The launcher's crash handling: the unhandled-exception filter that writes
// a dump, lowers the download intensity and restarts the launcher once, and
// the worker that uploads the dumps at the next start.
//
//   crashing process                     next launcher (restarted or not)
//   ────────────────                     ─────────────────────────────────
//   filter (crashing thread):            program entry: waits for the
//     dump -> data dir, point 9999,        crashed one to end
//     downloadPower=1, restart ──────►   start-up: StartDumpUpload worker
//                                          FTP put, delete once uploaded
#pragma once

#include <string>

namespace lumora {

// Start-up, main thread, once: the filter and its lock.
void InstallCrashHandler();

// Start-up, once the data directory and the log are up (main thread):
// uploads the dumps in the data directory on a worker. Returns at once.
void StartDumpUpload();

// Shutdown (main thread): ends the upload worker, waiting a short bounded
// time for it; an upload cut short keeps its dump for the next start.
void StopDumpUpload();

// Program entry: when `commandLine` comes from a crash restart, waits (a
// bounded time) for the crashed launcher to end, so its port and files
// are free.
void WaitForCrashedLauncher(const std::wstring& commandLine);

}  // namespace lumora
