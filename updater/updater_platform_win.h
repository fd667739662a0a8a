// The Win32 side of the updater's flow: messages to the old launcher, the
// bounded wait for its window, the embedded resources, the platform host's
// client (X5Helper), the window's timers, the new process and the log
// file. Main thread only.
#pragma once

#include <windows.h>

#include "updater_flow.h"

namespace lumora::updater {

// How long the old launcher gets to close its window after being told to.
inline constexpr DWORD kLauncherCloseWaitMs = 30000;

class UpdaterPlatformWin final : public UpdaterPlatform {
 public:
  UpdaterPlatformWin(HINSTANCE instance, HWND window) : instance_(instance), window_(window) {}

  // Log lines before this are dropped.
  void SetLogPath(std::wstring path) { log_path_ = std::move(path); }
  // Where the host connection's events and the timers go; set before the
  // flow starts, lives as long as the window.
  void SetFlow(UpdaterFlow* flow) { flow_ = flow; }
  // WM_TIMER of the window: ends the wait `timer_id` names, if it is one.
  void OnTimer(UINT_PTR timer_id);

  void TellLauncherToQuit(uint32_t window) override;
  bool WaitForWindowToClose(uint32_t window) override;
  std::unique_ptr<ArchiveInput> OpenPackage() override;
  bool WriteHelperLibrary() override;
  bool StartHostClient(const std::wstring& procpara) override;
  bool RequestFreshConnection() override;
  void StartWait(UpdaterWait wait, uint32_t milliseconds) override;
  bool StartProcess(const std::wstring& path, const std::wstring& command_line,
                    const std::wstring& folder) override;
  void Quit(int exit_code) override;
  void Log(const std::wstring& line) override;

 private:
  HINSTANCE instance_;
  HWND window_;
  UpdaterFlow* flow_ = nullptr;
  std::wstring log_path_;
};

// The updater's own path, however long.
std::wstring OwnModulePath();
// The first-installation folder for this user.
std::wstring DefaultInstallFolderForUser();

}  // namespace lumora::updater
