// The one process-wide re-entrant lock that serializes log writes, the
// download engine's shared lists, server switching, download-power changes
// and LZARI decoding. Created on first use (thread-safe), never destroyed.
#pragma once

#include <mutex>

namespace lumora {

std::recursive_mutex& EngineLock();

using EngineLockGuard = std::lock_guard<std::recursive_mutex>;

}  // namespace lumora
