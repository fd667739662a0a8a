// Test build only (launch_crashtest.exe): crashes the launcher for real on
// request, so the tests can watch the crash handling end to end. A player's
// launch.exe does not contain this file.
//
// The test sets one of the named events of the launcher's process id:
//   "LumoraTestCrashMain<pid>"    an access violation on the main thread
//   "LumoraTestCrashWorker<pid>"  the same on a worker thread
//   "LumoraTestCrashLocked<pid>"  on a worker that holds the engine lock
//                                 (which the log and the engine take)
#include <windows.h>

#include <cstdint>
#include <string>
#include <thread>

#include "detached_thread.h"
#include "engine_lock.h"
#include "launcher_app_win.h"
#include "log.h"
#include "test_hooks_win.h"

namespace lumora {
namespace {

void CrashHere() {
  // Not a constant null pointer, so the compiler emits a real store.
  volatile uintptr_t address = 16;
  *reinterpret_cast<volatile int*>(address) = 1;
}

}  // namespace

void StartTestHooks() {
  const std::wstring pid = std::to_wstring(GetCurrentProcessId());
  const HANDLE main_event =
      CreateEventW(nullptr, FALSE, FALSE, (L"LumoraTestCrashMain" + pid).c_str());
  const HANDLE worker_event =
      CreateEventW(nullptr, FALSE, FALSE, (L"LumoraTestCrashWorker" + pid).c_str());
  const HANDLE locked_event =
      CreateEventW(nullptr, FALSE, FALSE, (L"LumoraTestCrashLocked" + pid).c_str());
  if (!main_event || !worker_event || !locked_event) return;
  LogDebug(L"测试版崩溃触发已就绪");
  StartDetachedThread([main_event, worker_event, locked_event] {
    const HANDLE events[3] = {main_event, worker_event, locked_event};
    const DWORD which = WaitForMultipleObjects(3, events, FALSE, INFINITE);
    if (which == WAIT_OBJECT_0) {
      PostToMain(CrashHere);
    } else if (which == WAIT_OBJECT_0 + 1) {
      CrashHere();
    } else if (which == WAIT_OBJECT_0 + 2) {
      EngineLockGuard lock(EngineLock());
      CrashHere();
    }
  });
}

}  // namespace lumora
