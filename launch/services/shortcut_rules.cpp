/*
 * Decides whether the desktop shortcut and the web link are made, and builds the paths for them
 * and for the taskbar pin without touching the shell. The Wanted functions gate on the settings
 * and the occasion. The Plan functions turn folders and settings into a LinkPlan whose error text,
 * when set, takes the place of the paths. WebLinkUpToDate tells whether a stored web link may be
 * kept. Every link name goes through CheckLinkName before it is joined to the desktop folder.
 */
#include "shortcut_rules.h"

#include "safe_path.h"

namespace lumora {
namespace {

std::wstring AsFolder(const std::wstring& folder) {
  // Empty stays empty, and "C:\Desk" becomes "C:\Desk\", while "C:\Desk\" or "C:/Desk/" is
  // returned unchanged.
  if (folder.empty() || folder.back() == L'\\' || folder.back() == L'/') return folder;
  return folder + L"\\";
}

// A link's file name comes from configuration: it must name one file in
// the desktop folder, never a file somewhere else.
std::wstring CheckLinkName(const std::wstring& what, const std::wstring& name) {
  // Returns empty when the name passes; otherwise it returns the reason, prefixed with the setting
  // the name came from.
  if (name.empty()) return what + L" is empty";
  if (name.find_first_of(L"\\/") != std::wstring::npos) {
    return what + L" \"" + PrintablePath(name) + L"\" is not a plain file name";
  }
  const PathFault fault = CheckRelativePath(name);
  if (fault != PathFault::kNone) {
    const std::string cause = PathFaultText(fault);
    // The fault text is widened character by character into the wide message.
    return what + L" \"" + PrintablePath(name) + L"\": " + std::wstring(cause.begin(), cause.end());
  }
  return {};
}

}  // namespace

bool DesktopShortcutWanted(const ShortcutSettings& settings, ShortcutOccasion occasion) {
  if (occasion == ShortcutOccasion::kRelogin) return true;
  // E.g. canShortcut true, createShortcut true and is360Plugin false give true; any one of them
  // the other way gives false.
  return settings.canShortcut && settings.createShortcut && !settings.is360Plugin;
}

bool WebLinkWanted(const ShortcutSettings& settings, ShortcutOccasion occasion) {
  if (occasion == ShortcutOccasion::kRelogin) return true;
  return settings.createUrlLnk && settings.webMode && !settings.is360Plugin;
}

// Only 6.1 qualifies; 6.2, 10.0 and 5.1 all return false.
bool IsTaskbarPinSystem(uint32_t major, uint32_t minor) { return major == 6 && minor == 1; }

LinkPlan PlanDesktopShortcut(const std::wstring& desktopDir, const std::wstring& launcherDir,
                             const ShortcutSettings& settings) {
  LinkPlan plan;
  if (desktopDir.empty()) {
    plan.error = L"no desktop folder";
    return plan;
  }
  if (launcherDir.empty()) {
    plan.error = L"no launcher folder";
    return plan;
  }
  plan.error = CheckLinkName(L"shortcutname", settings.shortcutName);
  if (!plan.error.empty()) return plan;
  const std::wstring launcher = AsFolder(launcherDir);
  // With desktop "C:\D", launcher "C:\L", name "Game" and uiVersion "v2", the plan is link
  // "C:\D\Game.lnk", target "C:\L\launch.exe" and icon "C:\L\v2\icon.ico".
  plan.linkPath = AsFolder(desktopDir) + settings.shortcutName + L".lnk";
  plan.target = launcher + L"launch.exe";
  // The UI version may come from the version service: an icon is only
  // looked for in a folder beside the launcher.
  if (!settings.uiVersion.empty() && CheckRelativePath(settings.uiVersion) == PathFault::kNone) {
    plan.iconPath = launcher + settings.uiVersion + L"\\icon.ico";
  }
  return plan;
}

LinkPlan PlanWebLink(const std::wstring& desktopDir, const std::wstring& launcherExe,
                     const ShortcutSettings& settings) {
  LinkPlan plan;
  if (desktopDir.empty()) {
    plan.error = L"no desktop folder";
    return plan;
  }
  plan.error = CheckLinkName(L"weblnkname", settings.webLinkName);
  if (!plan.error.empty()) return plan;
  // A link that opens nothing is worse than none.
  if (settings.linkUrl.empty()) {
    plan.error = L"lnkurl is empty";
    return plan;
  }
  // The name is used as given, so its extension must come from the configuration.
  plan.linkPath = AsFolder(desktopDir) + settings.webLinkName;
  plan.target = settings.linkUrl;
  plan.iconPath = launcherExe;
  return plan;
}

LinkPlan PlanTaskbarPin(const std::wstring& desktopDir, const ShortcutSettings& settings) {
  LinkPlan plan;
  if (desktopDir.empty()) {
    plan.error = L"no desktop folder";
    return plan;
  }
  plan.error = CheckLinkName(L"shortcutname", settings.shortcutName);
  if (!plan.error.empty()) return plan;
  // The same path as the desktop shortcut, so the pin acts on that link.
  plan.linkPath = AsFolder(desktopDir) + settings.shortcutName + L".lnk";
  return plan;
}

bool WebLinkUpToDate(bool exists, const std::wstring& storedUrl, const std::wstring& linkUrl) {
  // An empty stored address never counts as up to date, so an unreadable link is written again.
  return exists && !storedUrl.empty() && storedUrl == linkUrl;
}

}  // namespace lumora
