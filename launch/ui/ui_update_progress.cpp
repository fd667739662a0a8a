#include "ui_update_progress.h"

#include <algorithm>
#include <atomic>

#include "loading_screen.h"

namespace lumora {
namespace {
std::atomic<long long> downloaded_bytes{0};
}  // namespace

void SetUiPackageBytesDownloaded(long long bytes) { downloaded_bytes = bytes; }
long long UiPackageBytesDownloaded() { return downloaded_bytes; }

float UiUpdateFraction(long long downloaded, long long total) {
  if (total <= 0 || downloaded <= 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(static_cast<double>(downloaded) / total));
}

std::wstring UiUpdateSizeText(long long bytes) {
  // The loading screen's size format, with a negative count shown as none.
  return SizeText(std::max(bytes, 0LL));
}

}  // namespace lumora
