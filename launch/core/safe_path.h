// The one rule for a relative path that names a file under a folder: every
// path that comes from outside (manifests, client requests, archive items,
// tool lists) passes it before anything is written, moved or deleted for
// it. The rule is Windows's, wherever the code runs: a name the Win32 layer
// would change or map elsewhere is refused, so two spellings never reach
// one file and a download never lands on a device.
#pragma once

#include <string>
#include <string_view>

namespace lumora {

enum class PathFault {
  kNone,
  kControlCharacter,    // NUL or another control character: the file system
                        // would see a shorter or different name
  kAbsolute,            // starts with a separator
  kDriveOrStream,       // a ":": a drive ("c:") or an NTFS stream ("a:s")
  kClimbs,              // a ".." component, or dots and spaces Windows reads so
  kTrailingDotOrSpace,  // Windows drops them: "ok.txt." is "ok.txt"
  kDeviceName,          // CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$,
                        // CONOUT$, with any extension and in any case
  kReservedCharacter,   // < > " | ? *: no Windows file has them in its name,
                        // so a list naming one is broken or hostile
};

// Checks `path` (either separator; "." and empty components are allowed).
// The empty path names nothing and passes; callers that need a name check
// for it themselves.
PathFault CheckRelativePath(std::wstring_view path);

// A short English cause for log lines and tool output ("control character
// in the path", ...); "" for kNone.
const char* PathFaultText(PathFault fault);

// `path` for a log line: control characters shown as "\xHH", so a NUL
// cannot end the line early and the refused name reads as it came.
std::wstring PrintablePath(std::wstring_view path);

}  // namespace lumora
