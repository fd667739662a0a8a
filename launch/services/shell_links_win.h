// The shell's side of the desktop links: shell links (.lnk) through
// IShellLink/IPersistFile, Internet shortcuts (.url) through
// IUniformResourceLocator and their Internet-shortcut property set, the
// "TaskbarPin" verb, and the shell's change notifications.
//
// Callers: a thread with COM initialised (apartment-threaded; the main
// thread). Every call returns an HRESULT and touches nothing else on
// failure; a link is written under a temporary name and moved over the
// final one, so a failed save never leaves half a link behind.
#pragma once

#include <windows.h>

#include <string>

#include "shortcut_rules.h"

namespace lumora {

// The user's desktop directory followed by "\"; empty when the shell has
// none.
std::wstring DesktopFolder();

// A shell link at `linkPath` to `target`, replacing an existing one. The
// icon (index 0) is set only when `iconPath` is not empty and the file
// exists.
HRESULT SaveShellLink(const std::wstring& linkPath, const std::wstring& target,
                      const std::wstring& iconPath);
// What a shell link says: its target, icon file and icon index.
HRESULT ReadShellLink(const std::wstring& linkPath, std::wstring* target, std::wstring* iconPath,
                      int* iconIndex);

// An Internet shortcut at `linkPath` opening `url` (the shell guesses a
// missing protocol), with `iconFile` and icon index 0 written into its
// Internet-shortcut property set; replaces an existing one.
HRESULT SaveWebLink(const std::wstring& linkPath, const std::wstring& url,
                    const std::wstring& iconFile);
// The address an existing Internet shortcut opens.
HRESULT ReadWebLinkUrl(const std::wstring& linkPath, std::wstring* url);

// Runs the shell verb "TaskbarPin" on `linkPath` (normal window state),
// through the link's shell verbs. Where the shell does not list the verb
// (Windows after 6.1, wine) it fails with ERROR_NO_ASSOCIATION and nothing
// else happens.
HRESULT RunTaskbarPinVerb(const std::wstring& linkPath);

// Tells the shell a file was created or changed: a created notification for
// the path (flushed) and an updated-directory notification for its folder.
void NotifyShellOfFile(const std::wstring& path);

// The planned shell link, then the shell's notification.
HRESULT WriteDesktopShortcut(const LinkPlan& plan);
// The planned web link, unless the link there already opens the planned
// address (`*written` false then); then the shell's notification.
HRESULT WriteWebLinkIfChanged(const LinkPlan& plan, bool* written);

// Gives `window` its taskbar button (ITaskbarList::AddTab).
HRESULT AddWindowToTaskbar(HWND window);

}  // namespace lumora
