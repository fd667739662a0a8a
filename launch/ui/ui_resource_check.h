// Whether the UI resource folder (launcher folder + uiversion + "\") is the
// configured UI version or must be fetched as a package first. Portable: it
// only reads the folder; the launcher's start-up acts on the answer (Win32,
// ui_resources_win.h). Any thread.
#pragma once

#include <string>

namespace lumora {

enum class UiResourceAction {
  kUseInstalled,  // set up the UI from what is there
  kFetch,         // fetch uiurl as "<uiversion>.res" first
};

struct UiResourceCheck {
  UiResourceAction action = UiResourceAction::kUseInstalled;
  std::wstring log;  // the line for the log (LogDebug), or ""
  bool logIsError = false;
};

// The folder's version file, trimmed: the text without a UTF-8 BOM and
// surrounding white space (a file written with echo ends in a line break,
// which must not make every start fetch the package again).
std::wstring VersionFileText(const std::string& bytes);

// `launcherDir` ends with a separator. The folder is current when its
// "version.txt" holds `uiVersion`; a different text, a folder without the
// file and a missing folder all fetch. Nothing is fetched when there is
// nothing to fetch: no uiversion configured (no UI at all), no uiurl (the
// download could never succeed and the start-up would wait in the UI update
// stage for ever), or a uiversion that is no plain folder name; those use
// what is installed and say so in the log.
UiResourceCheck CheckUiResourceFolder(const std::wstring& launcherDir,
                                      const std::wstring& uiVersion, const std::wstring& uiUrl);

}  // namespace lumora
