// Desktop links, the taskbar and the firewall as the rest of the launcher
// reaches them. The services room implements these
// (launch/services/shell_services_win.cpp). Main thread only (COM is
// initialised there); every one is best effort: failures are logged (the
// firewall's are printed) and the launcher carries on.
#pragma once

#include <windows.h>

namespace lumora {

// The desktop shortcut to launch.exe. At start-up (the skin is set up) only
// when the settings and parameters allow it; on the client's relogin
// (`relogin` true) always.
void MakeDesktopShortcut(bool relogin);
// The web link to config "lnkurl". At start-up only in web mode when allowed
// and not already pointing there; on the relogin whatever the settings say.
void MakeWebLink(bool relogin);
// Exit: on Windows 6.1 logs its two lines around pinning the desktop
// shortcut to the taskbar (when config "createTaskBar" is "true").
void PinToTaskbarAtExit();
// The main window, now on the desktop, gets its taskbar button.
void AddMainWindowToTaskbar();

// Remembers what the main thread's CoInitializeEx returned; the firewall
// calls need COM on that thread.
void SetMainThreadComResult(HRESULT result);
// Start-up: launcher folder + "launch.exe" as "tovylaunch".
void AuthorizeLauncherInFirewall();
// Before the game client starts, on a first run: the client in the data
// directory as "tovyexe".
void AuthorizeClientInFirewall();

}  // namespace lumora
