// The unzip thread: unpacks the downloads the engine queues (state 5), one
// at a time in queue order. A task stays on the list while it is being
// unpacked, so the engine, which queues every task it sees in state 5 on
// each tick, never queues it twice.
//
// The list is guarded by EngineLock(); the unpacking itself runs without
// it. Queue, Empty and Pending may be called from any thread; Start and
// Stop belong to the owner (the application starts the thread with the
// engine and stops it before the environment goes away).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "download_task.h"
#include "unpack.h"

namespace lumora {

class UnzipWorker {
 public:
  // Web mode: `pluginGone` tells that the browser plug-in's window no
  // longer exists; the thread then logs it and calls `quit` (the
  // application ends the process there).
  struct PluginWatch {
    std::function<bool()> pluginGone;
    std::function<void()> quit;
  };

  explicit UnzipWorker(UnpackEnvironment& env, PluginWatch watch = {});
  ~UnzipWorker();  // stops the thread
  UnzipWorker(const UnzipWorker&) = delete;
  UnzipWorker& operator=(const UnzipWorker&) = delete;

  // Appends the task unless it is already on the list (EngineHost's
  // QueueUnzip).
  void Queue(const TaskPtr& task);
  // No task waiting or being unpacked (a relogin waits for this).
  bool Empty() const;
  std::vector<TaskPtr> Pending() const;

  void Start();
  // Ends the thread after the task being unpacked, if any; the tasks still
  // on the list stay there.
  void Stop();

  // Unpacks every queued task, front first, as the thread does; returns
  // how many it unpacked. For tests, which drive the worker without the
  // thread.
  int Drain();

 private:
  void Run();
  bool StopRequested();

  UnpackEnvironment& env_;
  PluginWatch watch_;
  std::deque<TaskPtr> list_Unzip;  // under EngineLock()
  // The tasks of list_Unzip: the engine queues every waiting task on each
  // tick, and a scan of the list per call would make a tick quadratic
  // while holding the lock every log line needs.
  std::unordered_set<const DownloadTask*> listed_;  // under EngineLock()

  std::mutex wakeLock_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool queued_ = false;  // a Queue call since the thread last looked
  std::thread thread_;
};

}  // namespace lumora
