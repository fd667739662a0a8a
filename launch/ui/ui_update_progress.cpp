#include "ui_update_progress.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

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
  if (bytes < 0) bytes = 0;
  const long long kilobytes = bytes / 1024;
  wchar_t text[64];
  if (kilobytes >= 1024) {
    std::swprintf(text, 64, L"%.2fMB", static_cast<double>(kilobytes) / 1024.0);
  } else {
    std::swprintf(text, 64, L"%.2fKB", static_cast<double>(bytes) / 1024.0);
  }
  return text;
}

}  // namespace lumora
