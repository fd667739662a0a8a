// What the updater does, from its window's creation to its end, apart from
// the Win32 calls: those sit behind UpdaterPlatform (updater_platform_win.cpp
// on Windows, a fake in the tests). Runs on the updater's one thread.
//
//   Start (window created)
//     no launcher window, or no host  -> Install
//     a host connection parameter     -> helper library written, host client
//                                        started; once connected it asks for
//                                        a fresh parameter and Install runs
//                                        with the answer, or without one when
//                                        the connection fails, breaks, or the
//                                        host stays silent (bounded wait)
//   Install
//     tell the old launcher to quit, wait (bounded) for its window to go,
//     install the package (all or nothing), start the launcher that is now
//     in the folder, and end unless a host connection came up (then the new
//     launcher's "launch_tell_quit" ends it, or a bounded wait for it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "archive_reader.h"
#include "updater_args.h"

namespace lumora::updater {

// The updater's bounded waits; the platform reports the end of one through
// UpdaterFlow::OnWaitOver.
enum class UpdaterWait {
  kFreshConnection = 1,  // the host's answer to our request for a parameter
  kLauncherGoodbye = 2,  // the new launcher's "launch_tell_quit"
};
// A host answers in milliseconds; past this it is not going to.
inline constexpr uint32_t kFreshConnectionWaitMs = 15000;
// The new launcher says goodbye right after reading its command line; a
// cold start under load takes seconds, not minutes.
inline constexpr uint32_t kLauncherGoodbyeWaitMs = 120000;

class UpdaterPlatform {
 public:
  virtual ~UpdaterPlatform() = default;
  // Sends "updater_tell_launch_quit:" to the old launcher's window.
  virtual void TellLauncherToQuit(uint32_t window) = 0;
  // Waits until the window no longer exists; false when the time limit
  // passed first.
  virtual bool WaitForWindowToClose(uint32_t window) = 0;
  // The package to install; null when it cannot be read.
  virtual std::unique_ptr<ArchiveInput> OpenPackage() = 0;
  // Writes the helper library beside the updater; false on failure.
  virtual bool WriteHelperLibrary() = 0;
  // Connects to the host with `procpara`; false when that is not possible.
  // The connection's events reach the flow (OnHostConnected,
  // OnFreshConnection, OnHostLost), the first one possibly before this
  // returns.
  virtual bool StartHostClient(const std::wstring& procpara) = 0;
  // Sends CS_REQUEST_NEWCONN on the host connection; false when it could
  // not be sent.
  virtual bool RequestFreshConnection() = 0;
  // Starts (or restarts) the one-shot wait `wait`; its end calls
  // UpdaterFlow::OnWaitOver.
  virtual void StartWait(UpdaterWait wait, uint32_t milliseconds) = 0;
  // Starts `path` with `command_line` in `folder`; false on failure.
  virtual bool StartProcess(const std::wstring& path, const std::wstring& command_line,
                            const std::wstring& folder) = 0;
  // Ends the message loop with `exit_code`.
  virtual void Quit(int exit_code) = 0;
  virtual void Log(const std::wstring& line) = 0;
};

struct UpdaterSetup {
  std::wstring command_line;    // as received (without the program's name)
  std::wstring own_file_name;   // the updater's file name or path
  std::wstring default_folder;  // DefaultInstallFolder(...)
  uint32_t updater_window = 0;  // our main window's handle
};

class UpdaterFlow {
 public:
  UpdaterFlow(UpdaterPlatform& platform, UpdaterSetup setup);

  // The window's creation.
  void Start();
  // The host accepted our connection: we ask it for a fresh parameter and
  // stay until the new launcher says "launch_tell_quit".
  void OnHostConnected();
  // The host handed out a fresh connection parameter: install with it.
  void OnFreshConnection(std::wstring_view parameter);
  // The host refused one: install without it, at once.
  void OnFreshConnectionRefused();
  // The host connection broke: no answer can come, install without one.
  void OnHostLost();
  // A bounded wait ran out.
  void OnWaitOver(UpdaterWait wait);

  const UpdaterArgs& args() const { return args_; }
  const std::wstring& install_folder() const { return install_folder_; }
  bool installed() const { return install_done_; }
  bool quit_after_install() const { return quit_after_install_; }

 private:
  void Install();

  UpdaterPlatform& platform_;
  UpdaterSetup setup_;
  UpdaterArgs args_;
  std::wstring setup_name_;
  std::wstring install_folder_;
  std::wstring fresh_connection_;
  bool quit_after_install_ = true;
  bool install_done_ = false;
};

}  // namespace lumora::updater
