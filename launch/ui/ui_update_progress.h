// What the UI update screen shows while the UI package downloads: the bytes
// received so far (set by the download of the package), the bar's fraction
// and the size texts.
#pragma once

#include <string>

namespace lumora {

// Bytes of the UI package received so far; 0 until its download reports.
// Any thread.
void SetUiPackageBytesDownloaded(long long bytes);
long long UiPackageBytesDownloaded();

// downloaded / total, kept within 0..1; 0 when the total is unknown (0 or
// negative) rather than a division by zero.
float UiUpdateFraction(long long downloaded, long long total);

// The size text of the loading screen's format: under 1 MB as KB with two decimals
// ("512.00KB"), otherwise MB with two decimals of whole KB ("1.50MB").
std::wstring UiUpdateSizeText(long long bytes);

}  // namespace lumora
