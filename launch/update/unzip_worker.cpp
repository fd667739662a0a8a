#include "unzip_worker.h"

#include <chrono>

#include "engine_lock.h"
#include "log.h"

namespace lumora {
namespace {

constexpr std::chrono::milliseconds kStep{10};

}  // namespace

UnzipWorker::UnzipWorker(UnpackEnvironment& env, PluginWatch watch)
    : env_(env), watch_(std::move(watch)) {}

UnzipWorker::~UnzipWorker() { Stop(); }

void UnzipWorker::Queue(const TaskPtr& task) {
  if (!task) return;
  {
    EngineLockGuard lock(EngineLock());
    if (!listed_.insert(task.get()).second) return;
    list_Unzip.push_back(task);
  }
  {
    std::lock_guard<std::mutex> guard(wakeLock_);
    queued_ = true;
  }
  wake_.notify_all();
}

bool UnzipWorker::Empty() const {
  EngineLockGuard lock(EngineLock());
  return list_Unzip.empty();
}

std::vector<TaskPtr> UnzipWorker::Pending() const {
  EngineLockGuard lock(EngineLock());
  return {list_Unzip.begin(), list_Unzip.end()};
}

int UnzipWorker::Drain() {
  int unpacked = 0;
  for (;;) {
    TaskPtr task;
    {
      EngineLockGuard lock(EngineLock());
      if (list_Unzip.empty()) return unpacked;
      task = list_Unzip.front();
    }
    try {
      Unpack(*task, env_);
    } catch (...) {
      // Out of memory, or a completion hook that threw: the task counts as
      // failed and the engine fetches it again.
      LogError(L"解压文件时发生异常,localPath=" + task->localPath);
      task->state = kTaskFailed;
    }
    env_.Unpacked(task);
    ++unpacked;
    bool more;
    {
      EngineLockGuard lock(EngineLock());
      if (!list_Unzip.empty() && list_Unzip.front() == task) {
        listed_.erase(task.get());
        list_Unzip.pop_front();
      }
      more = !list_Unzip.empty();
    }
    if (StopRequested()) return unpacked;
    // A rest after every file would cap unpacking at a hundred files a
    // second, which is what a first update of many small files waits on;
    // rest only when the list has run dry.
    if (more) continue;
    std::unique_lock<std::mutex> guard(wakeLock_);
    wake_.wait_for(guard, kStep, [this] { return stop_; });
  }
}

void UnzipWorker::Start() {
  std::lock_guard<std::mutex> guard(wakeLock_);
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
}

void UnzipWorker::Stop() {
  {
    std::lock_guard<std::mutex> guard(wakeLock_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool UnzipWorker::StopRequested() {
  std::lock_guard<std::mutex> guard(wakeLock_);
  return stop_;
}

void UnzipWorker::Run() {
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(wakeLock_);
      // Without a plug-in to watch there is nothing to poll: sleep until a
      // task arrives.
      if (watch_.pluginGone) {
        wake_.wait_for(guard, kStep, [this] { return stop_ || queued_; });
      } else {
        wake_.wait(guard, [this] { return stop_ || queued_; });
      }
      if (stop_) return;
      queued_ = false;
    }
    if (watch_.pluginGone && watch_.pluginGone()) {
      LogDebug(L"解压线程中检测到插件失效,微端退出");
      if (watch_.quit) watch_.quit();
      return;
    }
    Drain();
  }
}

}  // namespace lumora
