/*
 * Tests the shortcut rules that decide whether the desktop shortcut and the web link are made, and
 * plan the paths for those links and for the taskbar pin. Every case starts from one fully
 * permissive settings set and changes a single thing. Each plan reports either paths or an error
 * text that names the faulty setting, never both. It also covers the Windows-version check for the
 * pin verb and the test that decides when an existing web link needs rewriting.
 */
#include "shortcut_rules.h"

#include <gtest/gtest.h>

#include "text.h"

namespace lumora {
namespace {

// Turns on every switch that creates a link and gives valid names, address and UI folder.
// canShortcut and is360Plugin keep their defaults, which the first case shows permit both links.
ShortcutSettings Allowed() {
  ShortcutSettings settings;
  settings.createShortcut = true;
  settings.createUrlLnk = true;
  settings.shortcutName = L"Lumora_6262";
  settings.webLinkName = L"Lumora_6262(web).url";
  settings.linkUrl = L"http://game.example/";
  settings.uiVersion = L"ui1";
  settings.webMode = true;
  return settings;
}

// One row: change edits a copy of Allowed(), and the two flags give the expected answers at
// startup.
struct WantCase {
  const char* name;
  void (*change)(ShortcutSettings&);
  bool desktopAtStartup;
  bool webAtStartup;
};

// At startup the desktop shortcut needs canShortcut and createShortcut, and the web link needs web
// mode and createUrlLnk. is360Plugin blocks both.
TEST(ShortcutRulesTest, StartupFollowsSettingsAndParametersReloginMakesBoth) {
  const WantCase cases[] = {
      {"everything allowed, web mode", [](ShortcutSettings&) {}, true, true},
      {"canshortcut=false forbids the desktop shortcut",
       [](ShortcutSettings& s) { s.canShortcut = false; }, false, true},
      {"createShortcut not true", [](ShortcutSettings& s) { s.createShortcut = false; }, false,
       true},
      {"is360plugin suppresses both", [](ShortcutSettings& s) { s.is360Plugin = true; }, false,
       false},
      {"desk mode never makes the web link", [](ShortcutSettings& s) { s.webMode = false; }, true,
       false},
      {"createUrlLnk absent", [](ShortcutSettings& s) { s.createUrlLnk = false; }, true, false},
      {"nothing allowed",
       [](ShortcutSettings& s) {
         // Starts again from default settings, so nothing Allowed() switched on remains.
         s = ShortcutSettings{};
         s.canShortcut = false;
         s.is360Plugin = true;
       },
       false, false},
  };
  for (const WantCase& c : cases) {
    SCOPED_TRACE(c.name);
    ShortcutSettings settings = Allowed();
    c.change(settings);
    EXPECT_EQ(DesktopShortcutWanted(settings, ShortcutOccasion::kStartup), c.desktopAtStartup);
    EXPECT_EQ(WebLinkWanted(settings, ShortcutOccasion::kStartup), c.webAtStartup);
    // The relogin leaves web mode for good: both links, whatever was set.
    EXPECT_TRUE(DesktopShortcutWanted(settings, ShortcutOccasion::kRelogin));
    EXPECT_TRUE(WebLinkWanted(settings, ShortcutOccasion::kRelogin));
  }
}

// Only 6.1 counts. Both neighbours, 6.0 and 6.2, and the later 10.0 are refused.
TEST(ShortcutRulesTest, TaskbarVerbBelongsToWindows61Only) {
  EXPECT_TRUE(IsTaskbarPinSystem(6, 1));
  EXPECT_FALSE(IsTaskbarPinSystem(6, 0));
  EXPECT_FALSE(IsTaskbarPinSystem(6, 2));
  EXPECT_FALSE(IsTaskbarPinSystem(10, 0));
  EXPECT_FALSE(IsTaskbarPinSystem(5, 1));
}

// A desktop folder without a trailing backslash gets one, and a launcher folder that already ends
// in one is not doubled. The target is launch.exe and the icon is <uiVersion>\icon.ico, both in
// the launcher folder.
TEST(ShortcutRulesTest, DesktopShortcutPaths) {
  ShortcutSettings settings = Allowed();
  const LinkPlan plan =
      PlanDesktopShortcut(L"C:\\Users\\p\\Desktop", L"D:\\Games\\Lumora\\", settings);
  EXPECT_EQ(plan.error, L"");
  EXPECT_EQ(plan.linkPath, L"C:\\Users\\p\\Desktop\\Lumora_6262.lnk");
  EXPECT_EQ(plan.target, L"D:\\Games\\Lumora\\launch.exe");
  EXPECT_EQ(plan.iconPath, L"D:\\Games\\Lumora\\ui1\\icon.ico");

  // The pin works on the same file.
  EXPECT_EQ(PlanTaskbarPin(L"C:\\Users\\p\\Desktop\\", settings).linkPath, plan.linkPath);

  // Chinese names pass unchanged.
  settings.shortcutName = L"游戏";
  // Here both folders are given differently: the desktop folder ends in a backslash and the
  // launcher folder does not.
  EXPECT_EQ(PlanDesktopShortcut(L"C:\\D\\", L"E:\\L", settings).linkPath, L"C:\\D\\游戏.lnk");
}

// The icon is kept only when uiVersion is a plain folder name. An empty, climbing or absolute
// value plans the link with no icon rather than with an error.
TEST(ShortcutRulesTest, IconOnlyFromAUiFolderBesideTheLauncher) {
  const struct {
    const wchar_t* uiVersion;
    const wchar_t* icon;
  } cases[] = {
      {L"ui7", L"L:\\ui7\\icon.ico"},
      {L"", L""},                 // no UI folder: no icon of our own
      {L"..\\..\\Windows", L""},  // a version from the service must not climb out
      {L"C:\\elsewhere", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.uiVersion));
    ShortcutSettings settings = Allowed();
    settings.uiVersion = c.uiVersion;
    const LinkPlan plan = PlanDesktopShortcut(L"D:\\", L"L:\\", settings);
    EXPECT_EQ(plan.error, L"");
    EXPECT_EQ(plan.iconPath, c.icon);
  }
}

// The configured web name is used as it is, extension included. The target is the address and the
// icon is the launcher program itself.
TEST(ShortcutRulesTest, WebLinkPaths) {
  const ShortcutSettings settings = Allowed();
  const LinkPlan plan = PlanWebLink(L"C:\\Desk\\", L"D:\\L\\launch.exe", settings);
  EXPECT_EQ(plan.error, L"");
  EXPECT_EQ(plan.linkPath, L"C:\\Desk\\Lumora_6262(web).url");
  EXPECT_EQ(plan.target, L"http://game.example/");
  EXPECT_EQ(plan.iconPath, L"D:\\L\\launch.exe");
}

// A configured name that would put the link elsewhere than on the desktop,
// or nowhere, makes no link and says which value is wrong.
TEST(ShortcutRulesTest, BadNamesMakeNoLink) {
  // Each value is either empty, leaves the desktop folder, or is a name that Windows treats
  // specially or cannot store as a file name.
  const struct {
    const char* name;
    const wchar_t* value;
  } names[] = {
      {"empty", L""},
      {"climbs", L"..\\Startup\\evil"},
      {"forward slash", L"sub/evil"},
      {"parent alone", L".."},
      {"absolute", L"C:\\Windows\\evil"},
      {"stream", L"a:b"},
      {"device", L"CON"},
      {"reserved", L"a?b"},
      {"trailing dot", L"name."},
  };
  // The same bad value is given to both names. The desktop and pin plans must blame shortcutname,
  // and the web plan weblnkname.
  for (const auto& c : names) {
    SCOPED_TRACE(c.name);
    ShortcutSettings settings = Allowed();
    settings.shortcutName = c.value;
    settings.webLinkName = c.value;
    const LinkPlan desktop = PlanDesktopShortcut(L"C:\\Desk\\", L"D:\\L\\", settings);
    EXPECT_EQ(desktop.linkPath, L"");
    EXPECT_NE(desktop.error.find(L"shortcutname"), std::wstring::npos) << ToUtf8(desktop.error);
    const LinkPlan pin = PlanTaskbarPin(L"C:\\Desk\\", settings);
    EXPECT_EQ(pin.linkPath, L"");
    EXPECT_NE(pin.error.find(L"shortcutname"), std::wstring::npos);
    const LinkPlan web = PlanWebLink(L"C:\\Desk\\", L"D:\\L\\launch.exe", settings);
    EXPECT_EQ(web.linkPath, L"");
    EXPECT_NE(web.error.find(L"weblnkname"), std::wstring::npos) << ToUtf8(web.error);
  }
}

// Each missing input gives its own exact error text. An empty address also leaves the web plan
// without a link path.
TEST(ShortcutRulesTest, MissingFoldersOrAddressMakeNoLink) {
  ShortcutSettings settings = Allowed();
  EXPECT_EQ(PlanDesktopShortcut(L"", L"D:\\L\\", settings).error, L"no desktop folder");
  EXPECT_EQ(PlanDesktopShortcut(L"C:\\D\\", L"", settings).error, L"no launcher folder");
  EXPECT_EQ(PlanWebLink(L"", L"x.exe", settings).error, L"no desktop folder");
  EXPECT_EQ(PlanTaskbarPin(L"", settings).error, L"no desktop folder");
  settings.linkUrl.clear();
  const LinkPlan web = PlanWebLink(L"C:\\D\\", L"x.exe", settings);
  EXPECT_EQ(web.linkPath, L"");
  EXPECT_EQ(web.error, L"lnkurl is empty");
}

// A link counts as up to date only if it exists and its stored address equals the configured one
// exactly, letter case included. An unreadable link is passed in as existing with an empty
// address, so it is rewritten.
TEST(ShortcutRulesTest, WebLinkRewrittenUnlessItOpensTheConfiguredAddress) {
  const struct {
    const char* name;
    bool exists;
    const wchar_t* stored;
    const wchar_t* configured;
    bool upToDate;
  } cases[] = {
      {"same address", true, L"http://a/", L"http://a/", true},
      {"address changed", true, L"http://a/", L"http://b/", false},
      {"no link yet", false, L"", L"http://a/", false},
      {"unreadable link", true, L"", L"http://a/", false},
      {"case differs", true, L"http://A/", L"http://a/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WebLinkUpToDate(c.exists, c.stored, c.configured), c.upToDate);
  }
}

}  // namespace
}  // namespace lumora
