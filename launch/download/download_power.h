// The engine's download intensity: how many foreground transfers may run at
// once, adapted to how well transfers succeed.
//
// Changes come from transfer threads under EngineLock(); the main thread
// reads the value without a lock (an atomic), once per tick.
#pragma once

#include <atomic>
#include <cstdint>

namespace lumora {

class DownloadPower {
 public:
  // The start value is clamped into [minimum, maximum] like every later one.
  DownloadPower(double start, double minimum, double maximum);

  double Value() const { return value_.load(); }
  // A transfer that ended by itself: success x 1.1, failure x 0.9, then
  // raised to the minimum and lowered to the maximum.
  void Raise();
  void Lower();

  // Integer part of the power minus the running transfers.
  int Slots(int running) const;
  // Integer part of freeDownloadSpeed / power: the receive limit of each
  // idle transfer, in bytes per second.
  int64_t IdleSpeedLimit(int64_t freeDownloadSpeed) const;

 private:
  void Set(double value);

  std::atomic<double> value_;
  double min_;
  double max_;
};

}  // namespace lumora
