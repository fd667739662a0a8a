// The unhandled-exception filter and the dump upload worker, bound to the
// application object, the configuration and the statistics sender.
#include "crash_handler_win.h"

#include <windows.h>
#include <dbghelp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "client_process_win.h"
#include "config_store.h"
#include "crash_dump_files.h"
#include "crash_filter.h"
#include "crash_restart.h"
#include "data_dir.h"
#include "detached_thread.h"
#include "dump_upload.h"
#include "dump_upload_win.h"
#include "launch_params.h"
#include "launcher_app_win.h"
#include "log.h"
#include "statistics_access_win.h"

namespace lumora {
namespace {

// How long the crash handling may take before the process is ended.
constexpr std::chrono::seconds kCrashHandlingLimit(60);
// How long the crashing process gives point 9999 to go out.
constexpr std::chrono::milliseconds kDumpPointWait(3000);
// How long a restarted launcher waits for the crashed one to end.
constexpr DWORD kCrashedLauncherWaitMs = 10000;
// How long the shutdown waits for an upload that is being cut short.
constexpr std::chrono::milliseconds kUploadStopWait(2000);

using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                          PMINIDUMP_EXCEPTION_INFORMATION,
                                          PMINIDUMP_USER_STREAM_INFORMATION,
                                          PMINIDUMP_CALLBACK_INFORMATION);

// Made at installation, never destroyed. The lock serialises the whole
// filter: two threads crashing together write two dumps but restart the
// launcher once (the second finds downloadPower lowered already).
CRITICAL_SECTION crash_lock;
std::atomic<bool> installed{false};
// The thread in the filter: a fault while handling a fault goes to the
// system instead of round again.
std::atomic<DWORD> handling_thread{0};

class WinCrashSystem : public CrashSystem {
 public:
  explicit WinCrashSystem(EXCEPTION_POINTERS* exception) : exception_(exception) {}
  ~WinCrashSystem() override {
    if (token_) CloseHandle(token_);
  }

  bool OpenToken() override {
    if (OpenThreadToken(GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, TRUE, &token_)) {
      return true;
    }
    token_ = nullptr;
    if (GetLastError() != ERROR_NO_TOKEN) return false;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token_)) {
      return true;
    }
    token_ = nullptr;
    return false;
  }

  bool LoadDbgHelp() override {
    const std::wstring beside = LauncherDirectory() + L"DBGHELP.DLL";
    dbghelp_ = LoadLibraryW(beside.c_str());
    if (!dbghelp_) dbghelp_ = LoadLibraryW(L"DBGHELP.DLL");
    return dbghelp_ != nullptr;
  }

  bool FindDumpWriter() override {
    writer_ = reinterpret_cast<MiniDumpWriteDumpFn>(
        reinterpret_cast<void*>(GetProcAddress(dbghelp_, "MiniDumpWriteDump")));
    return writer_ != nullptr;
  }

  bool WriteDump() override {
    const std::wstring dir = GetDataDir();
    if (dir.empty()) return false;
    SYSTEMTIME now;
    GetLocalTime(&now);
    LocalTime time;
    time.month = now.wMonth;
    time.day = now.wDay;
    time.hour = now.wHour;
    time.minute = now.wMinute;
    time.second = now.wSecond;
    const std::wstring path = dir + DumpFileName(time);
    const std::wstring part = path + kDumpPartSuffix;
    const HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;

    TOKEN_PRIVILEGES previous{};
    const bool raised = EnableDebugPrivilege(&previous);
    MINIDUMP_EXCEPTION_INFORMATION info{};
    info.ThreadId = GetCurrentThreadId();
    info.ExceptionPointers = exception_;
    info.ClientPointers = FALSE;
    bool written = writer_(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, &info,
                           nullptr, nullptr) != FALSE;
    if (raised) AdjustTokenPrivileges(token_, FALSE, &previous, 0, nullptr, nullptr);
    CloseHandle(file);
    if (written)
      written = MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    if (!written) DeleteFileW(part.c_str());
    return written;
  }

  void ReportDumpPoint() override {
    SendSingleStatisticsPoint(9999);
    WaitForStatisticsSent(kDumpPointWait);
  }

  void UnloadDbgHelp() override {
    if (dbghelp_) FreeLibrary(dbghelp_);
    dbghelp_ = nullptr;
    writer_ = nullptr;
  }

  std::wstring ConfigValue(const std::wstring& name) override {
    return Config().GetConfigValue(name);
  }
  void SetConfigValue(const std::wstring& name, const std::wstring& value) override {
    Config().SetConfigValue(name, value);
  }

  bool StartedByCrashRestart() override {
    return lumora::StartedByCrashRestart(App().params.commandLine);
  }

  void Restart() override {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring command_line =
        CrashRestartCommandLine(BuildParamString(App().params), GetCurrentProcessId());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path, command_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process)) {
      LogError(L"崩溃后重启微端失败,错误码:" + std::to_wstring(GetLastError()));
      return;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The orderly shutdown is not run here: it waits for worker threads,
    // and the crashing thread may be one of them. The process ends when
    // the filter returns; the new launcher waits for that.
  }

 private:
  bool EnableDebugPrivilege(TOKEN_PRIVILEGES* previous) {
    TOKEN_PRIVILEGES wanted{};
    wanted.PrivilegeCount = 1;
    if (!LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &wanted.Privileges[0].Luid)) {
      return false;
    }
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    DWORD size = sizeof *previous;
    return AdjustTokenPrivileges(token_, FALSE, &wanted, sizeof *previous, previous, &size) &&
           GetLastError() == ERROR_SUCCESS;
  }

  EXCEPTION_POINTERS* exception_;
  HANDLE token_ = nullptr;
  HMODULE dbghelp_ = nullptr;
  MiniDumpWriteDumpFn writer_ = nullptr;
};

// Ends the process if the crash handling is not done in time: the crashing
// thread may hold a lock the handling needs (the configuration's is not
// re-entrant), and a crashed launcher must not linger for ever.
struct CrashWatchdog {
  std::mutex lock;
  std::condition_variable done_signal;
  bool done = false;  // under lock
};

std::shared_ptr<CrashWatchdog> StartCrashWatchdog(DWORD exit_code) {
  try {
    auto watchdog = std::make_shared<CrashWatchdog>();
    StartDetachedThread([watchdog, exit_code] {
      std::unique_lock<std::mutex> guard(watchdog->lock);
      if (!watchdog->done_signal.wait_for(guard, kCrashHandlingLimit,
                                          [&watchdog] { return watchdog->done; })) {
        TerminateProcess(GetCurrentProcess(), exit_code);
      }
    });
    return watchdog;
  } catch (...) {
    return nullptr;  // no thread to be had: the handling runs unguarded
  }
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* exception) {
  if (!installed) return EXCEPTION_CONTINUE_SEARCH;
  const DWORD self = GetCurrentThreadId();
  if (handling_thread == self) return EXCEPTION_CONTINUE_SEARCH;
  EnterCriticalSection(&crash_lock);
  handling_thread = self;
  const DWORD code = exception && exception->ExceptionRecord
                         ? exception->ExceptionRecord->ExceptionCode
                         : static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION);
  const std::shared_ptr<CrashWatchdog> watchdog = StartCrashWatchdog(code);
  int result = 0;
  try {
    WinCrashSystem system(exception);
    result = HandleCrash(system);
  } catch (...) {
    // Out of memory while crashing: the system's handling takes over.
  }
  if (watchdog) {
    std::lock_guard<std::mutex> guard(watchdog->lock);
    watchdog->done = true;
    watchdog->done_signal.notify_all();
  }
  handling_thread = 0;
  LeaveCriticalSection(&crash_lock);
  return result ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH;
}

// The upload worker of this process; never destroyed (a worker cut loose at
// shutdown may still use it).
struct DumpUploadState {
  std::unique_ptr<WinInetDumpTransport> transport;
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::condition_variable finished_signal;
  bool finished = false;  // under lock
  std::thread worker;
};

DumpUploadState& UploadState() {
  static auto* state = new DumpUploadState;
  return *state;
}

}  // namespace

void InstallCrashHandler() {
  if (installed.exchange(true)) return;
  InitializeCriticalSection(&crash_lock);
  SetUnhandledExceptionFilter(CrashFilter);
}

void StartDumpUpload() {
  DumpUploadState& state = UploadState();
  if (state.transport) return;
  const std::wstring dir = GetDataDir();
  if (PendingDumps(dir).empty() && UnfinishedDumps(dir).empty()) return;
  const DumpServer server = DumpServerFromSettings(
      [](const std::wstring& name) { return Config().GetConfigValue(name); });
  if (server.host.empty()) {
    LogDebug(L"没有配置崩溃转储服务器(dumpserver),转储文件留待以后上传");
    return;
  }
  LogDebug(L"开始上传崩溃转储文件");
  const int version = OwnVersionNumber();
  state.transport = std::make_unique<WinInetDumpTransport>(server);
  state.worker = std::thread([&state, dir, version] {
    try {
      const DumpUploadSummary summary =
          UploadPendingDumps(*state.transport, dir, version, state.stop);
      LogDebug(L"崩溃转储文件上传结束,成功:" + std::to_wstring(summary.uploaded) + L",失败:" +
               std::to_wstring(summary.failed));
    } catch (...) {
      LogError(L"崩溃转储文件上传异常");
    }
    std::lock_guard<std::mutex> guard(state.lock);
    state.finished = true;
    state.finished_signal.notify_all();
  });
}

void StopDumpUpload() {
  DumpUploadState& state = UploadState();
  if (!state.worker.joinable()) return;
  state.stop = true;
  state.transport->Abort();
  std::unique_lock<std::mutex> guard(state.lock);
  const bool ended =
      state.finished_signal.wait_for(guard, kUploadStopWait, [&state] { return state.finished; });
  guard.unlock();
  // A connection the system will not let go of keeps its worker; the
  // process ends around it.
  if (ended) {
    state.worker.join();
  } else {
    state.worker.detach();
  }
}

void WaitForCrashedLauncher(const std::wstring& commandLine) {
  const uint32_t id = CrashedLauncherId(commandLine);
  if (id == 0 || id == GetCurrentProcessId()) return;
  const HANDLE crashed = OpenProcess(SYNCHRONIZE, FALSE, id);
  if (!crashed) return;  // gone already
  WaitForSingleObject(crashed, kCrashedLauncherWaitMs);
  CloseHandle(crashed);
}

}  // namespace lumora
