// Threads that run transfers, kept between them. A transfer used to get a
// thread of its own; an update of thousands of small files then spent as
// much time making and tearing down threads as on the files. A job runs on
// an idle worker, or on a new one when all are busy, so there are as many
// workers as transfers ever ran at once.
//
// Run may be called from any thread. The destructor lets the workers finish
// the jobs already given, then joins them: the owner makes sure no job
// waits on anything the destructor's caller holds.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lumora {

class TransferWorkers {
 public:
  TransferWorkers() = default;
  ~TransferWorkers();
  TransferWorkers(const TransferWorkers&) = delete;
  TransferWorkers& operator=(const TransferWorkers&) = delete;

  // Runs `job` on a worker. False, with the job dropped, when every worker
  // is busy and no thread can be made.
  bool Run(std::function<void()> job);
  // Workers made so far, and those of them waiting for a job.
  size_t WorkerCount();
  size_t IdleCount();

 private:
  void Work();

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;  // under lock_
  size_t idle_ = 0;                         // workers waiting for a job
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace lumora
