// The single application object: parameters, cached settings, window
// handles, client state and the flow fields. Reached through App(); lives
// until the process ends. Window and timer fields belong to the main thread;
// the fields workers write (stage, client window, flags) are single words.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app_settings.h"
#include "launch_params.h"
#include "update_service.h"

namespace lumora {

// Main window timers.
enum TimerId : UINT_PTR {
  kTimerEngine = 1,
  kTimerStartup = 2,
  kTimerRepaint = 3,
  kTimerLoginRetry = 4,
  kTimerClientWatch = 5,
  kTimerClientProgress = 6,
  kTimerNonClient = 7,
  kTimerSaveInstalled = 8,
  kTimerWaitGameActive = 9,
  kTimerRebind = 10,
  kTimerLoadingStage = 12,
  kTimerHeartbeat = 14,
  kTimerLogRotation = 15,
  kTimerDelayBright = 16,
  kTimerBrowserReady = 17,
};

// Window messages of our own.
constexpr UINT kMsgResizeRequest = WM_USER + 6;
constexpr UINT kMsgRunTasks = WM_APP + 1;  // closures posted by workers

struct LauncherApp {
  // start-up parameters
  LaunchParams params;

  // cached settings
  AppSettings settings;

  // window
  HWND main_window = nullptr;
  HINSTANCE instance = nullptr;
  LONG ex_style_before_layered = 0;
  LONG style_after_show = 0;
  LONG ex_style_after_show = 0;
  bool layered = true;
  HWND frame_window = nullptr;
  // The work area (screen less taskbar) when the stretch frame came up.
  int work_width = 0;
  int work_height = 0;
  // Timer 1's period: 50 ms until the interface is set up, then 500 ms.
  std::atomic<int> engine_timer_ms{50};

  // client
  std::atomic<HANDLE> client_process{nullptr};
  // Bumped by every return to the start screen: a launch thread that finds
  // it changed ends the client it started instead of keeping it.
  std::atomic<uint64_t> client_generation{0};
  std::atomic<HWND> client_window{nullptr};
  std::atomic<bool> client_active{false};
  std::atomic<bool> client_started{false};
  std::atomic<bool> client_enabled{false};
  std::atomic<bool> heartbeat_running{false};
  std::atomic<bool> game_loading{false};
  // The client's show request waits for timer 16; a map load that starts
  // first takes the request over until the map is loaded.
  bool bright_pending = false;
  bool bright_deferred = false;
  std::atomic<bool> game_playing{false};
  int error_count = 0;
  bool hidden_reported = false;  // "hide,0" was the last visibility report
  bool game_shown = false;
  int requested_client_width = 0;
  int requested_client_height = 0;
  bool role_created = false;
  bool role_created_second = false;
  long long role_created_time = 0;
  std::wstring lead_text;

  // flow
  std::atomic<int> stage{0};
  std::atomic<bool> login_in_progress{false};
  std::atomic<bool> first_run{false};
  std::atomic<bool> first_start{true};
  // The client asked for a relogin ("cmd_client_gift_relogin:"); cleared at
  // the start screen. Statistics mark the player as a web player meanwhile.
  std::atomic<bool> relogin{false};
  // The installed list was thrown away (forced re-fetch): the next update
  // compares versions even when the version is the one installed. Cleared
  // when that update starts.
  std::atomic<bool> force_compare{false};
  std::wstring local_version;
  int log_counter = 0;

  std::unique_ptr<UpdateService> update;

  // The status line of the loading screen (workers set it).
  void SetStatus(const std::wstring& text);
  std::wstring Status();

 private:
  std::mutex status_lock_;
  std::wstring status_;
};

LauncherApp& App();

// Stores the stage and logs its name (any thread).
void SetStage(int stage);
// The loading screen's status line (any thread); also logged by callers.
void ShowStatusMessage(const std::wstring& text);

// Runs `task` on the main thread soon. Dropped once the window is gone.
void PostToMain(std::function<void()> task);
// Runs the posted closures (the main window's kMsgRunTasks handler).
void RunPostedTasks();

// The launcher's own folder, with a trailing "\".
std::wstring LauncherDirectory();

// The main window's size.
constexpr int kMainWidth = 980;
constexpr int kMainHeight = 650;

// Repaints the main window's surface now (main thread).
void PresentMainSurface();

}  // namespace lumora
