#include "statistics_points.h"

namespace lumora {

const int32_t kPointTableCodes[] = {1,    2,    200,  300,  350,  400,  500,  600,  700,  800,
                                    801,  802,  803,  804,  900,  950,  1000, 1100, 1200, 1300,
                                    1400, 1500, 1600, 1700, 1800, 1900, 2000, 2100, 2200};
const size_t kPointTableSize = sizeof kPointTableCodes / sizeof kPointTableCodes[0];

namespace {

// The plug-in's page reports the first steps itself in web mode.
bool SkippedInWebMode(int32_t code) { return code == 1 || code == 2 || code == 200 || code == 300; }

// Only a newly made data directory counts as a first install.
constexpr int32_t kFirstRunPoint = 350;

}  // namespace

PointTable::PointTable() {
  entries_.reserve(kPointTableSize);
  for (size_t i = 0; i < kPointTableSize; ++i) entries_.push_back({kPointTableCodes[i], false});
}

std::vector<int32_t> PointTable::TakeDue(int32_t code, bool webMode, bool firstRun) {
  std::vector<int32_t> due;
  // Marking under the lock is what keeps two threads asking for the same
  // milestone from both delivering it.
  std::lock_guard<std::mutex> guard(lock_);
  for (Entry& entry : entries_) {
    if (entry.sent || entry.code > code) continue;
    if (entry.code == kFirstRunPoint && !firstRun) continue;
    entry.sent = true;
    // Those steps of a desktop installation never happened for a web
    // player; reporting them after a relogin would invent them.
    if (webMode && SkippedInWebMode(entry.code)) continue;
    due.push_back(entry.code);
  }
  return due;
}

ProgressPoints::ProgressPoints()
    : entries_{{801, 0.2f, false}, {802, 0.4f, false}, {803, 0.6f, false}, {804, 0.8f, false}} {}

std::vector<int32_t> ProgressPoints::TakeReached(double fraction) {
  const float value = static_cast<float>(fraction);
  std::vector<int32_t> reached;
  std::lock_guard<std::mutex> guard(lock_);
  for (Entry& entry : entries_) {
    if (entry.sent || !(entry.threshold <= value)) continue;
    entry.sent = true;
    reached.push_back(entry.code);
  }
  return reached;
}

}  // namespace lumora
