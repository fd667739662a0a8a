// Unpacking a 7z pack into a folder. On Windows through the archive library
// 7zra.dll beside the executable (loaded for each call, its 7z handler
// driven through CreateObject and IInArchive); natively with the archive
// reader linked in. Both write the same files.
//
// Any thread may call ExtractArchive; calls run independently. Items are
// written under the output folder only: an archive naming a path that
// would leave it (absolute, with a drive, or with "..") is refused whole
// before anything is written. A damaged item fails the call and its partial
// file is removed. Encrypted archives fail (no password is ever given).
#pragma once

#include <functional>
#include <string>

namespace lumora {

enum ExtractResult : int {
  kExtractOk = 0,
  kExtractNoLibrary = 1,           // 7zra.dll cannot be loaded
  kExtractNoCreateObject = 2,      // it exports no "CreateObject"
  kExtractCreateObjectFailed = 3,  // its 7z handler cannot be created
  kExtractCannotOpenFile = 4,      // the archive file cannot be opened
  kExtractNotArchive = 5,          // the library cannot open it as a 7z archive
  kExtractFailed = 6,              // extraction failed (damage, password, unsafe path, I/O)
};

// Called on the extracting thread as each item starts:
// (number of items in the archive, items started so far).
using UnpackProgressHook = std::function<void(int item_count, int items_started)>;

// One per unpack call.
struct UnpackProgress {
  UnpackProgressHook hook;
  int item_count = 0;
  int items_started = 0;
  // Optional: told each item's path (relative to the output folder, as
  // written) when the item starts; for tools that list what they unpack.
  std::function<void(const std::wstring& path)> item_hook;
  // The first item that failed (as written, relative) and why
  // (kExtractDiskFull, "CRC error", ...); empty when none did.
  std::wstring failed_item;
  std::wstring failure;
};

// UnpackProgress::failure of an item the disk had no room for.
inline constexpr wchar_t kExtractDiskFull[] = L"disk full";

// Extracts every item of `archive_path` under `output_dir` (a trailing
// separator is added when missing), replacing files of the same names.
// `hook` is stored in `progress` (which may be null); `progress` receives
// the item count and the running count of started items. Returns an
// ExtractResult; 1 to 3 only on Windows.
int ExtractArchive(const std::wstring& output_dir, UnpackProgressHook hook,
                   UnpackProgress* progress, const std::wstring& archive_path);

}  // namespace lumora
