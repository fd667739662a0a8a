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

void LogUnsafeItemPath(const std::wstring& archive_path, const std::wstring& item_path);
void LogItemFailure(const std::wstring& item_path, int operation_result);

}  // namespace lumora::extract_detail
