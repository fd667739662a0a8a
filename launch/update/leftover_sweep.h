// Files renamed aside (".RenameByOccupy.") that an earlier run could not
// delete: its deleter thread stopped with names still queued, or the
// process died. The next start sweeps them so they do not pile up.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace lumora {

// The renamed-aside files under `root` (every folder below it; links are
// not followed), at most `limit` of them. `stop`, when given, ends the
// walk early.
std::vector<std::wstring> FindOccupiedLeftovers(const std::wstring& root, size_t limit,
                                                const std::atomic<bool>* stop = nullptr);

// Deletes the leftovers under `root`; one still held by a process stays for
// the next start. Returns how many were deleted. Any thread.
size_t SweepOccupiedLeftovers(const std::wstring& root, const std::atomic<bool>* stop = nullptr);

}  // namespace lumora
