/*
 * Keeps the download power as a clamped atomic value: Raise and Lower scale it under EngineLock,
 * while Slots and IdleSpeedLimit read it without a lock.
 */
#include "download_power.h"

#include "engine_lock.h"

namespace lumora {

DownloadPower::DownloadPower(double start, double minimum, double maximum)
    : value_(start), min_(minimum), max_(maximum) {
  Set(start);
}

void DownloadPower::Set(double value) {
  if (value < min_) value = min_;
  if (value > max_) value = max_;
  value_.store(value);
}

void DownloadPower::Raise() {
  EngineLockGuard lock(EngineLock());
  Set(value_.load() * 1.1);
}

void DownloadPower::Lower() {
  EngineLockGuard lock(EngineLock());
  Set(value_.load() * 0.9);
}

// For example, a power of 4.7 with 2 running gives 4 - 2 = 2, and more running transfers than
// power gives a negative count.
int DownloadPower::Slots(int running) const { return static_cast<int>(value_.load()) - running; }

int64_t DownloadPower::IdleSpeedLimit(int64_t freeDownloadSpeed) const {
  const double power = value_.load();
  // A power of zero or less returns the speed undivided.
  if (power <= 0) return freeDownloadSpeed;
  return static_cast<int64_t>(static_cast<double>(freeDownloadSpeed) / power);
}

}  // namespace lumora
