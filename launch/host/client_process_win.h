// Starting and supervising the game client. StartClient returns at once and
// runs the launch on its own thread; the supervision handlers run on the
// main thread from the main window's timers.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace lumora {

void StartClient();
void RedownloadResources();
void StartHeartbeatSupervision();
void OnClientHeartbeat();
void TerminateClient();
// The launcher's version number from its product version (2.2.1.0: 2210).
int OwnVersionNumber();

// Timer handlers: 9 (not active in time), 5 (client gone), 14 (heartbeat lost).
void OnWaitGameActiveTimer();
void OnClientWatchTimer();
void OnHeartbeatTimer();

// Starts `path` hidden without a console in `directory`, waits for it to be
// idle and looks for a top-level window of its main thread: at once, then up
// to `retries` more times `retry_ms` apart. `started`, when given, sees the
// process handle as soon as the process exists (before the search). Returns
// the process handle (null when the start failed) and the window found
// (null when none).
HANDLE StartProcessAndFindWindow(const std::wstring& path, const std::wstring& command_line,
                                 const std::wstring& directory, HWND* window, int retries = 5,
                                 DWORD retry_ms = 3000,
                                 const std::function<void(HANDLE)>& started = nullptr);

}  // namespace lumora
