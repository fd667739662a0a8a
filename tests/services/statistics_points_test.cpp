/*
 * Tests the code tables that decide which statistics points are sent. PointTable.TakeDue returns
 * the requested code together with every earlier code not yet sent, in table order, and removes
 * them all. Web mode and the first-run flag decide which earlier codes are skipped.
 * ProgressPoints.TakeReached returns progress codes 801 to 804 once each as a fraction passes
 * their thresholds. The last test has eight threads share one table and one progress tracker, and
 * each code must reach exactly one of them.
 */
#include "statistics_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace lumora {
namespace {

using Codes = std::vector<int32_t>;

// One row: the mode and first-run flag for every call, and the codes the first request for 400
// returns.
struct CatchUpCase {
  const char* name;
  bool webMode;
  bool firstRun;
  Codes first400;  // what SendPoint(400) delivers on a fresh table
};

// In desk mode asking for 400 brings 1, 2, 200 and 300 with it, plus 350 on a first run. In web
// mode only 350 (on a first run) comes along. A skipped code is gone for good: after leaving web
// mode the catch-up up to 2200 still starts at 600.
TEST(PointTableTest, CatchUpDeliversEarlierPointsOnceInTableOrder) {
  const CatchUpCase cases[] = {
      {"desk, existing directory", false, false, {1, 2, 200, 300, 400}},
      {"desk, first run", false, true, {1, 2, 200, 300, 350, 400}},
      {"web, existing directory", true, false, {400}},
      {"web, first run", true, true, {350, 400}},
  };
  for (const CatchUpCase& c : cases) {
    SCOPED_TRACE(c.name);
    PointTable table;
    EXPECT_EQ(table.TakeDue(400, c.webMode, c.firstRun), c.first400);
    EXPECT_EQ(table.TakeDue(400, c.webMode, c.firstRun), Codes{});
    // 500 follows alone; the skipped codes never come later either.
    EXPECT_EQ(table.TakeDue(500, c.webMode, c.firstRun), Codes{500});
    // Nor after leaving web mode.
    EXPECT_EQ(table.TakeDue(2200, false, c.firstRun).front(), 600);
  }
}

// 350 is the only code a run that is not first holds back rather than drops. A later first-run
// call sends it ahead of the requested 500.
TEST(PointTableTest, SkippedFirstRunPointStaysUnsentUntilARunThatIsFirst) {
  PointTable table;
  EXPECT_EQ(table.TakeDue(400, false, false), (Codes{1, 2, 200, 300, 400}));
  // Still unsent: a later call with the flag set delivers it.
  EXPECT_EQ(table.TakeDue(500, false, true), (Codes{350, 500}));
}

// A code outside the table, such as 250, returns only the table codes before it, and 0 returns
// nothing. 99999 with the first-run flag returns every remaining code from 300 to 2200, the
// held-back 350 included.
TEST(PointTableTest, CodesOutsideTheTableOnlyCatchUp) {
  PointTable table;
  EXPECT_EQ(table.TakeDue(250, false, false), (Codes{1, 2, 200}));
  EXPECT_EQ(table.TakeDue(0, false, false), Codes{});
  const Codes all = table.TakeDue(99999, false, true);
  EXPECT_EQ(all.front(), 300);
  EXPECT_EQ(all.back(), 2200);
}

TEST(ProgressPointsTest, ThresholdsInSinglePrecision) {
  struct Step {
    double fraction;
    Codes reached;
  };
  // Each inner list is one tracker's run of fractions. A code once returned never comes again, and
  // zero or a negative fraction reaches nothing.
  const std::vector<std::vector<Step>> runs = {
      {{0.5, {801, 802}}, {0.5, {}}, {0.61, {803}}, {1.0, {804}}},
      // 0.2 as a double is below 0.2f: compared as floats it reaches 801.
      {{0.2, {801}}, {0.2, {}}},
      {{0.1999, {}}, {0.4, {802, 801}}},
      {{0.0, {}}, {-1.0, {}}, {0.8, {801, 802, 803, 804}}},
  };
  for (const auto& run : runs) {
    ProgressPoints progress;
    for (const Step& step : run) {
      SCOPED_TRACE(step.fraction);
      Codes got = progress.TakeReached(step.fraction);
      Codes want = step.reached;
      // TakeReached returns codes in ascending order, so the expected list is sorted before
      // comparing.
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want);
    }
  }
}

// Main thread and engine threads asking at once: every code goes to exactly
// one caller.
TEST(PointTableTest, ConcurrentCallersShareEachCodeExactlyOnce) {
  // Twenty rounds give the threads more chances to interleave.
  for (int round = 0; round < 20; ++round) {
    PointTable table;
    ProgressPoints progress;
    std::mutex lock;
    std::map<int32_t, int> delivered;
    // The threads spin on go so that all eight start their calls at nearly the same moment.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        while (!go) std::this_thread::yield();
        for (int32_t code : {400, 900, 1100, 2200}) {
          // Odd threads ask for code + 1, a code outside the table, so they only catch up. The
          // first-run flag is set so that 350 is sent as well.
          Codes due = table.TakeDue(code + t % 2, false, true);
          // Thread t reports fraction 0.25 * (t % 4 + 1), up to 1.0. Each progress code reached is
          // passed to TakeDue, so it too is counted only when the table hands it out.
          for (int32_t p : progress.TakeReached(0.25 * (t % 4 + 1))) {
            Codes more = table.TakeDue(p, false, true);
            due.insert(due.end(), more.begin(), more.end());
          }
          std::lock_guard<std::mutex> guard(lock);
          for (int32_t d : due) ++delivered[d];
        }
      });
    }
    go = true;
    for (auto& thread : threads) thread.join();
    // Every table code must have been delivered, and each one exactly once.
    ASSERT_EQ(delivered.size(), kPointTableSize);
    for (const auto& entry : delivered) EXPECT_EQ(entry.second, 1) << "code " << entry.first;
  }
}

}  // namespace
}  // namespace lumora
