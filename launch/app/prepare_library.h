// The optional preparation library "<launcher dir><ui version>\prepare.dll",
// supplied by a platform, which may rewrite the command line before it is
// parsed and say whether the raw command line must be handed on to the
// updater. Main thread, once, at login preparation.
#pragma once

#include <string>

namespace lumora {

// The library's path, or empty when `ui_version` is not a plain folder name
// (a separator, ":", "." or ".."), so that a bad setting cannot make the
// launcher load code from outside its own folder. `launcher_dir` ends with a
// separator.
std::wstring PrepareLibraryPath(const std::wstring& launcher_dir, const std::wstring& ui_version);

// Returns the command line to parse: the text from the library's
// PrepareCommand when the library and that export exist (and it returns
// text), else `command_line` unchanged. When the library exports
// NeedCommandLine, its answer is stored in `*need_command_line`; otherwise
// that flag is left as it is. A missing or unloadable library or export is
// skipped silently; the library is unloaded before returning. Natively there
// is no library: the command line comes back unchanged.
std::wstring ApplyPrepareLibrary(const std::wstring& launcher_dir, const std::wstring& ui_version,
                                 const std::wstring& command_line, bool* need_command_line);

}  // namespace lumora
