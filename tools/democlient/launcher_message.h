// The launcher's messages to its client: a word, a comma and a value
// ("hide,1", "onsize,800-600", "downloadinfo,file=P#fullsize=N#cursize=M").
#pragma once

#include <cstdint>
#include <string>

namespace lumora::democlient {

struct LauncherMessage {
  enum class Kind { kQuit, kHide, kOnSize, kDownloadInfo, kOther };
  Kind kind = Kind::kOther;
  std::wstring word;                      // before the first ","
  std::wstring value;                     // after it
  bool hidden = false;                    // kHide
  int width = 0, height = 0;              // kOnSize
  std::wstring file;                      // kDownloadInfo
  int64_t full_size = -1, cur_size = -1;  // kDownloadInfo; -1 when missing
};

// "quit,..." and "e,..." both ask the client to end.
LauncherMessage ParseLauncherMessage(const std::wstring& text);

// Whether a path the launcher reports (its resource root in front, lower
// case, "/" separators) names the file the client asked for by a relative
// path. Compares case-insensitively with either separator.
bool SameResource(const std::wstring& reported, const std::wstring& requested);

}  // namespace lumora::democlient
