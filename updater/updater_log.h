// The updater's own log: "updater.log" in the install folder, UTF-8 lines
// with the local time in front. The updater shows nothing to the player, so
// this file is where support finds out what an update did.
#pragma once

#include <string>

namespace lumora::updater {

// Appends one line to `path`. A log longer than 256 KiB starts over, so
// years of updates never fill the folder. Failures are ignored: a log that
// cannot be written must not stop the installation.
void AppendLogLine(const std::wstring& path, const std::wstring& line) noexcept;

}  // namespace lumora::updater
