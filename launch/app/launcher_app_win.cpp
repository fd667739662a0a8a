/*
 * Holds the one application object and the queue workers use to reach the main thread. PostToMain
 * appends a closure under a lock and posts kMsgRunTasks; RunPostedTasks takes the whole queue
 * under the lock and runs it afterwards.
 */
#include "launcher_app_win.h"

#include <deque>

#include "launch_stage.h"
#include "log.h"

namespace lumora {
namespace {

// Allocated once and never freed, like App(), so workers posting late still find a live lock and
// queue.
std::mutex& TaskLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::deque<std::function<void()>>& Tasks() {
  static auto* tasks = new std::deque<std::function<void()>>;
  return *tasks;
}

}  // namespace

void LauncherApp::SetStatus(const std::wstring& text) {
  std::lock_guard<std::mutex> lock(status_lock_);
  status_ = text;
}

std::wstring LauncherApp::Status() {
  std::lock_guard<std::mutex> lock(status_lock_);
  return status_;
}

LauncherApp& App() {
  static auto* app = new LauncherApp;  // never destroyed: workers may outlive main
  return *app;
}

void SetStage(int stage) {
  App().stage = stage;
  LogGameState(StageName(stage));
}

void ShowStatusMessage(const std::wstring& text) { App().SetStatus(text); }

void PostToMain(std::function<void()> task) {
  const HWND window = App().main_window;
  if (!window || !IsWindow(window)) return;
  {
    std::lock_guard<std::mutex> lock(TaskLock());
    Tasks().push_back(std::move(task));
  }
  PostMessageW(window, kMsgRunTasks, 0, 0);
}

void RunPostedTasks() {
  std::deque<std::function<void()>> ready;
  {
    std::lock_guard<std::mutex> lock(TaskLock());
    // Running the tasks unlocked lets a task call PostToMain without deadlock; its task runs on
    // the next message.
    ready.swap(Tasks());
  }
  for (auto& task : ready) task();
}

std::wstring LauncherDirectory() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path);
  const size_t slash = dir.find_last_of(L"\\/");
  // "C:\Games\launch.exe" gives "C:\Games\"; a path without a separator gives an empty string.
  return slash == std::wstring::npos ? std::wstring() : dir.substr(0, slash + 1);
}

}  // namespace lumora
