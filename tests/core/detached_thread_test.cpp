#include "detached_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace lumora {
namespace {

// Counts the bodies that ran, and waits for a number of them.
class Ran {
 public:
  void One() {
    std::lock_guard<std::mutex> guard(lock_);
    ++count_;
    changed_.notify_all();
  }
  bool WaitFor(int count) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(60), [&] { return count_ >= count; });
  }
  int Count() {
    std::lock_guard<std::mutex> guard(lock_);
    return count_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int count_ = 0;
};

// Threads whose bodies end at once, each followed by another thread: with a
// plain detach, the one after a thread that ended before its detach could
// start and run nothing (MinGW's thread records). Every body must run.
TEST(StartDetachedThread, EveryBodyRunsAfterThreadsThatEndAtOnce) {
  auto ran = std::make_shared<Ran>();
  constexpr int kPairs = 1500;
  for (int i = 0; i < kPairs; ++i) {
    StartDetachedThread([ran] { ran->One(); });
    StartDetachedThread([ran] { ran->One(); });
  }
  EXPECT_TRUE(ran->WaitFor(2 * kPairs)) << ran->Count() << " of " << 2 * kPairs << " ran";
}

// What the body holds is let go when the body ends, not when the thread
// gets to end.
TEST(StartDetachedThread, TheBodysCapturesGoWhenItEnds) {
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> watch = held;
  auto ran = std::make_shared<Ran>();
  StartDetachedThread([held = std::move(held), ran] { ran->One(); });
  ASSERT_TRUE(ran->WaitFor(1));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!watch.expired() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace lumora
