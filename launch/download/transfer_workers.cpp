#include "transfer_workers.h"

#include <exception>

namespace lumora {

TransferWorkers::~TransferWorkers() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

bool TransferWorkers::Run(std::function<void()> job) {
  std::lock_guard<std::mutex> guard(lock_);
  jobs_.push_back(std::move(job));
  if (idle_ >= jobs_.size()) {
    wake_.notify_one();
    return true;
  }
  try {
    workers_.emplace_back([this] { Work(); });
  } catch (const std::exception&) {
    jobs_.pop_back();  // ours: the lock is held since it was added
    return false;
  }
  return true;
}

size_t TransferWorkers::WorkerCount() {
  std::lock_guard<std::mutex> guard(lock_);
  return workers_.size();
}

size_t TransferWorkers::IdleCount() {
  std::lock_guard<std::mutex> guard(lock_);
  return idle_;
}

void TransferWorkers::Work() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    ++idle_;
    wake_.wait(guard, [this] { return stop_ || !jobs_.empty(); });
    --idle_;
    // Jobs given before the stop still run.
    if (jobs_.empty()) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    guard.unlock();
    try {
      job();
    } catch (...) {
      // A job reports its own failures; a worker outlives them.
    }
    job = nullptr;  // what the job holds goes before the worker waits again
    guard.lock();
  }
}

}  // namespace lumora
