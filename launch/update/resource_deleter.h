// The engine's file deletion. A file that cannot simply go away because a
// process holds it (the game client keeps its resources open) is renamed
// aside to path + ".RenameByOccupy." + local time stamp, which frees its
// name for the new version at once; the deleter thread removes the renamed
// file once it can.
//
// The list of files waiting for deletion is guarded by EngineLock().
// DeleteResourceFile may be called from any thread; Start and Stop belong
// to the owner (the application starts the thread with the engine and
// stops it before it goes away).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "log.h"

namespace lumora {

class ResourceDeleter {
 public:
  using Clock = std::chrono::steady_clock;

  // `clock` gives the local time for the renamed files' stamps.
  explicit ResourceDeleter(LocalClock clock = SystemLocalTime);
  ~ResourceDeleter();  // stops the thread
  ResourceDeleter(const ResourceDeleter&) = delete;
  ResourceDeleter& operator=(const ResourceDeleter&) = delete;

  // True when nothing is left at `path`: it did not exist, it was renamed
  // aside (and queued for deletion), or, when even the rename failed, it
  // could be deleted directly.
  bool DeleteResourceFile(const std::wstring& path);

  // The deleter thread: every 10 ms it takes the first queued name and
  // deletes the file. A file that cannot be deleted yet (still in use) is
  // tried again later, first after a second, then less often, up to once a
  // minute; its first failure is logged.
  void Start();
  // Ends the thread (returns once it has ended). Queued names stay queued.
  void Stop();

  // One step of the thread: handles the first queued name when its time
  // has come. For tests, which drive it without the thread.
  void RunStep(Clock::time_point now = Clock::now());

  // The queued names, front first.
  std::vector<std::wstring> Pending() const;

 private:
  struct Entry {
    std::wstring name;
    Clock::time_point due;
    std::chrono::milliseconds delay{0};
    bool failureLogged = false;
  };

  void Run();

  LocalClock clock_;
  std::deque<Entry> list_Delete;  // under EngineLock()
  // The names of list_Delete, so queueing one more does not scan the
  // list under the lock that every log line takes.
  std::unordered_set<std::wstring> queuedNames_;  // under EngineLock()

  std::mutex stopLock_;
  std::condition_variable stopWake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace lumora
