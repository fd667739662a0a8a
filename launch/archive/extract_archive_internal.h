// Pieces shared by the Windows and the native ExtractArchive.
#pragma once

#include <string>

#include "extract_archive.h"

namespace lumora::extract_detail {

// Where the counters go: the caller's record, or `fallback` when none was
// given; the hook is stored in it and the counters start at 0.
UnpackProgress& StartProgress(UnpackProgressHook hook, UnpackProgress* progress,
                              UnpackProgress& fallback);

// Counts one started item and tells the hook.
void CountStartedItem(UnpackProgress& progress);

// Windows: ExtractArchive with the archive library at `library_path`
// instead of 7zra.dll beside the executable (tests).
int ExtractArchiveWithLibrary(const std::wstring& library_path, const std::wstring& output_dir,
                              UnpackProgressHook hook, UnpackProgress* progress,
                              const std::wstring& archive_path);

void LogUnsafeItemPath(UnpackProgress& progress, const std::wstring& archive_path,
                       const std::wstring& item_path);
// Logs a failed item (`full_path` as written) and notes the first failure
// in `progress`. `cause` (may be empty: the result's own text) says why,
// e.g. the system's text for a failed write.
void LogItemFailure(UnpackProgress& progress, const std::wstring& full_path,
                    const std::wstring& item, int operation_result,
                    const std::wstring& cause = std::wstring());

// Items are written under this name beside their final one and renamed into
// place only when complete and checked: a failure (a full disk, a damaged
// block, a stop) leaves the installed file as it was.
inline std::wstring ItemTempName(const std::wstring& full_path) { return full_path + L".ztemp"; }

}  // namespace lumora::extract_detail
