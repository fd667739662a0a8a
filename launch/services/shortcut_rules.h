// What the launcher puts on the desktop and the taskbar, when, and where:
// decisions and paths only, free of the shell. The links themselves are
// made by shell_links_win.cpp; shell_services_win.cpp feeds these rules
// from the configuration and the start-up parameters.
#pragma once

#include <cstdint>
#include <string>

namespace lumora {

// The configuration values and start-up parameters the links depend on.
struct ShortcutSettings {
  bool createShortcut = false;  // config "createShortcut" is "true"
  bool createUrlLnk = false;    // config "createUrlLnk" is "true"
  bool createTaskBar = false;   // config "createTaskBar" is "true"
  std::wstring shortcutName;    // config "shortcutname", without ".lnk"
  std::wstring webLinkName;     // config "weblnkname", with its extension
  std::wstring linkUrl;         // config "lnkurl", the web link's address
  std::wstring uiVersion;       // config "uiversion", the UI folder's name
  bool canShortcut = true;      // start-up parameter canshortcut
  bool is360Plugin = false;     // start-up parameter is360plugin
  bool webMode = false;         // start-up parameter logintype is "web"
};

// Start-up makes the links when their settings allow it; the client's
// relogin ("cmd_client_gift_relogin:", the player leaves web mode for good)
// makes both whatever the settings say.
enum class ShortcutOccasion { kStartup, kRelogin };

bool DesktopShortcutWanted(const ShortcutSettings& settings, ShortcutOccasion occasion);
bool WebLinkWanted(const ShortcutSettings& settings, ShortcutOccasion occasion);

// The taskbar verb exists on Windows 6.1 only: exit pins (and logs its two
// lines) there and nowhere else.
bool IsTaskbarPinSystem(uint32_t major, uint32_t minor);

// One link to write. When `error` is set, nothing is written and `error`
// says why (for the log); otherwise `linkPath` is set.
struct LinkPlan {
  std::wstring linkPath;  // the file on the desktop
  std::wstring target;    // shell link: the program; web link: the address
  std::wstring iconPath;  // may be empty (no icon of our own)
  std::wstring error;
};

// `desktopDir` and `launcherDir` are folders (a trailing "\" is added when
// missing). The shell link: desktop + shortcutname + ".lnk" to launcher
// folder + "launch.exe", icon launcher folder + uiversion + "\icon.ico"
// (none without a usable UI version; whether the file exists is the
// caller's check).
LinkPlan PlanDesktopShortcut(const std::wstring& desktopDir, const std::wstring& launcherDir,
                             const ShortcutSettings& settings);
// The web link: desktop + weblnkname, address lnkurl, icon the running
// launcher's own executable.
LinkPlan PlanWebLink(const std::wstring& desktopDir, const std::wstring& launcherExe,
                     const ShortcutSettings& settings);
// The taskbar pin's subject: the desktop shortcut (target and icon unset).
LinkPlan PlanTaskbarPin(const std::wstring& desktopDir, const ShortcutSettings& settings);

// Whether an existing web link may stay as it is: it exists and already
// opens the configured address.
bool WebLinkUpToDate(bool exists, const std::wstring& storedUrl, const std::wstring& linkUrl);

}  // namespace lumora
