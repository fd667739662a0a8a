// Which statistics points are due. The point table remembers every
// milestone delivered in this process; the progress list remembers which
// download-progress thresholds were passed. Both are safe to use from the
// main thread and the engine's threads at once: each code is handed out at
// most once, to exactly one caller.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace lumora {

// Milestones in delivery order. 1, 2, 200, 300 and 350 are never asked for
// directly; they go out as catch-up points ahead of a later one.
extern const int32_t kPointTableCodes[];
extern const size_t kPointTableSize;

class PointTable {
 public:
  PointTable();

  // The unsent codes up to and including `code`, in table order, now marked
  // sent. In web mode 1, 2, 200 and 300 are passed over for good: leaving
  // web mode later never delivers them. 350 is skipped (and stays unsent)
  // unless `firstRun`. Empty when nothing is due.
  std::vector<int32_t> TakeDue(int32_t code, bool webMode, bool firstRun);

 private:
  struct Entry {
    int32_t code;
    bool sent;
  };
  std::mutex lock_;
  std::vector<Entry> entries_;  // under lock_
};

class ProgressPoints {
 public:
  ProgressPoints();

  // The codes of the thresholds `fraction` has reached and that were not
  // passed before, in order, now marked passed. The comparison is made in
  // single precision, so a progress of exactly 0.2 reaches 801.
  std::vector<int32_t> TakeReached(double fraction);

 private:
  struct Entry {
    int32_t code;
    float threshold;
    bool sent;
  };
  std::mutex lock_;
  std::vector<Entry> entries_;  // under lock_
};

}  // namespace lumora
