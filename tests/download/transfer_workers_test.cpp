// The workers that run transfers: kept between jobs, one more whenever all
// are busy (transfers wait on the network, never on each other), and every
// job given before the end still runs.
#include "transfer_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace lumora {
namespace {

using namespace std::chrono_literals;

TEST(TransferWorkers, SequentialJobsShareOneWorker) {
  TransferWorkers workers;
  for (int i = 0; i < 50; ++i) {
    std::promise<void> done;
    ASSERT_TRUE(workers.Run([&done] { done.set_value(); }));
    done.get_future().wait();
    // The worker waits again only after the job's end: let it get there.
    for (int spin = 0; spin < 5000 && workers.IdleCount() < 1; ++spin) {
      std::this_thread::sleep_for(1ms);
    }
  }
  EXPECT_EQ(workers.WorkerCount(), 1u);
}

TEST(TransferWorkers, BusyWorkersNeverHoldUpANewJob) {
  // Five jobs that each wait until all five run at once: queued behind a
  // busy worker instead of getting one of its own, one would wait forever.
  TransferWorkers workers;
  std::mutex lock;
  std::condition_variable all;
  int running = 0;
  std::atomic<int> finished{0};
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(workers.Run([&] {
      std::unique_lock<std::mutex> guard(lock);
      ++running;
      all.notify_all();
      if (all.wait_for(guard, 10s, [&] { return running == 5; })) ++finished;
    }));
  }
  for (int spin = 0; spin < 10000 && finished.load() < 5; ++spin) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(finished.load(), 5);
  EXPECT_EQ(workers.WorkerCount(), 5u);
}

TEST(TransferWorkers, EndRunsEveryJobGivenAndSurvivesAThrowingOne) {
  auto count = std::make_shared<std::atomic<int>>(0);
  {
    TransferWorkers workers;
    ASSERT_TRUE(workers.Run([] { throw std::runtime_error("a failed job"); }));
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(workers.Run([count] {
        std::this_thread::sleep_for(1ms);
        ++*count;
      }));
    }
  }
  EXPECT_EQ(count->load(), 20);
}

}  // namespace
}  // namespace lumora
