// The loading screen's rotating tips and the about text of the bottom
// border strip. Portable; the random numbers come from the caller.
#pragma once

#include <cstdint>
#include <string>

namespace lumora {

constexpr int kTipCount = 9;
// Tip `index` (0..8; wraps), translated, "小提示：" first.
std::wstring TipText(int index);

// The current tip and the clock that changes it every `helpInfoDuration`
// milliseconds, counted in the 500 ms steps of its timer.
class LoadingTips {
 public:
  // `durationMs` is the configured value ("helpInfoDuration").
  void SetDuration(int durationMs) { durationMs_ = durationMs; }
  // Picks tip random mod 9.
  void NextTip(uint32_t random);
  // One timer call: a new tip (from `random`) once the duration is
  // reached, then 500 ms more on the clock.
  void Tick(uint32_t random);
  const std::wstring& Current() const { return current_; }

 private:
  int durationMs_ = 5000;
  int elapsedMs_ = 0;
  std::wstring current_;
};

// "玩家id:（" + id + "）" followed by the operator's service notice.
std::wstring AboutText(const std::wstring& playerId);

}  // namespace lumora
