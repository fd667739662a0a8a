#include "resource_deleter.h"

#include <algorithm>

#include "engine_lock.h"
#include "file_io.h"
#include "resource_names.h"

namespace lumora {
namespace {

constexpr std::chrono::milliseconds kStep{10};
constexpr std::chrono::milliseconds kFirstRetry{1000};
constexpr std::chrono::milliseconds kLongestRetry{60000};

}  // namespace

ResourceDeleter::ResourceDeleter(LocalClock clock) : clock_(std::move(clock)) {}

ResourceDeleter::~ResourceDeleter() { Stop(); }

bool ResourceDeleter::DeleteResourceFile(const std::wstring& path) {
  if (!FileExists(path)) return true;
  const std::wstring aside = OccupiedName(path, FormatTimeStamp(clock_()));
  if (!RenameFile(path, aside)) {
    const bool deleted = RemoveFile(path);
    LogError(L"CTool::DeleteFile中重命名文件失败:" + path + L",尝试直接删除文件。" +
             (deleted ? L"删除成功" : L"删除失败"));
    return deleted;
  }
  EngineLockGuard lock(EngineLock());
  if (queuedNames_.insert(aside).second) list_Delete.push_back(Entry{aside, Clock::time_point{}});
  return true;
}

void ResourceDeleter::RunStep(Clock::time_point now) {
  Entry entry;
  {
    EngineLockGuard lock(EngineLock());
    if (list_Delete.empty()) return;
    if (list_Delete.front().due > now) {
      // Not yet: let the next name have its turn.
      list_Delete.push_back(std::move(list_Delete.front()));
      list_Delete.pop_front();
      return;
    }
    entry = std::move(list_Delete.front());
    list_Delete.pop_front();
    queuedNames_.erase(entry.name);
  }
  if (!FileExists(entry.name) || RemoveFile(entry.name)) return;

  // Still held by its process: the whole point of renaming it aside was
  // to wait for that process, so the file is tried again later.
  if (!entry.failureLogged) {
    LogError(L"文件删除失败:" + entry.name);
    entry.failureLogged = true;
  }
  entry.delay = std::min(kLongestRetry, std::max(kFirstRetry, entry.delay * 2));
  entry.due = now + entry.delay;
  EngineLockGuard lock(EngineLock());
  // Queued again meanwhile (the same name renamed aside twice): one entry.
  if (!queuedNames_.insert(entry.name).second) return;
  list_Delete.push_back(std::move(entry));
}

std::vector<std::wstring> ResourceDeleter::Pending() const {
  EngineLockGuard lock(EngineLock());
  std::vector<std::wstring> names;
  for (const Entry& entry : list_Delete) names.push_back(entry.name);
  return names;
}

void ResourceDeleter::Start() {
  std::lock_guard<std::mutex> guard(stopLock_);
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

void ResourceDeleter::Stop() {
  {
    std::lock_guard<std::mutex> guard(stopLock_);
    stop_ = true;
  }
  stopWake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ResourceDeleter::Run() {
  std::unique_lock<std::mutex> guard(stopLock_);
  while (!stopWake_.wait_for(guard, kStep, [this] { return stop_; })) {
    guard.unlock();
    try {
      RunStep();
    } catch (...) {
      // Out of memory while queueing a retry: the name is dropped, the
      // thread goes on.
    }
    guard.lock();
  }
}

}  // namespace lumora
