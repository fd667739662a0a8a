// The desktop links through the real shell objects, in the test prefix's
// desktop folder: written, read back through the shell's own interfaces
// and, for the web link, through the file's INI form.
#include "shell_links_win.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <string>

#include "test_support.h"
#include "text.h"

namespace lumora {
namespace {

class ShellLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    desktop_ = DesktopFolder();
    ASSERT_FALSE(desktop_.empty());
    ASSERT_NE(GetFileAttributesW(desktop_.c_str()), INVALID_FILE_ATTRIBUTES) << ToUtf8(desktop_);
    // Names of our own, so runs and other tests never meet.
    stem_ = L"LumoraShellTest" + std::to_wstring(GetCurrentProcessId()) + L"_" +
            Widen(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    for (const std::wstring& path : made_) DeleteFileW(path.c_str());
    CoUninitialize();
  }
  std::wstring OnDesktop(const std::wstring& suffix) {
    made_.push_back(desktop_ + stem_ + suffix);
    made_.push_back(desktop_ + stem_ + suffix + L".new");
    return desktop_ + stem_ + suffix;
  }
  static bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  static std::wstring IniValue(const std::wstring& path, const wchar_t* key) {
    wchar_t value[1024] = {};
    GetPrivateProfileStringW(L"InternetShortcut", key, L"", value, 1024, path.c_str());
    return value;
  }

  std::wstring desktop_;
  std::wstring stem_;
  std::vector<std::wstring> made_;
  test::TempDir dir_;
};

TEST_F(ShellLinksTest, DesktopShortcutPointsAtTheLauncherWithTheUiIcon) {
  // An installation: launch.exe and the UI folder's icon.
  CreateDirectoryW((dir_ / L"ui1").c_str(), nullptr);
  test::WriteAll(dir_ / L"launch.exe", "MZ");
  test::WriteAll(dir_ / L"ui1\\icon.ico", std::string("\0\0\1\0", 4));
  ShortcutSettings settings;
  settings.shortcutName = stem_;
  settings.uiVersion = L"ui1";
  const LinkPlan plan = PlanDesktopShortcut(desktop_, dir_.Path(), settings);
  ASSERT_EQ(plan.error, L"");
  made_.push_back(plan.linkPath);
  made_.push_back(plan.linkPath + L".new");

  ASSERT_EQ(WriteDesktopShortcut(plan), S_OK);
  ASSERT_TRUE(Exists(desktop_ + stem_ + L".lnk"));
  EXPECT_FALSE(Exists(plan.linkPath + L".new"));
  std::wstring target, icon;
  int index = -1;
  ASSERT_EQ(ReadShellLink(plan.linkPath, &target, &icon, &index), S_OK);
  EXPECT_EQ(AsciiLower(target), AsciiLower(dir_ / L"launch.exe"));
  EXPECT_EQ(AsciiLower(icon), AsciiLower(dir_ / L"ui1\\icon.ico"));
  EXPECT_EQ(index, 0);

  // Made again without the icon file: replaced, and without our icon.
  DeleteFileW((dir_ / L"ui1\\icon.ico").c_str());
  ASSERT_EQ(WriteDesktopShortcut(plan), S_OK);
  ASSERT_EQ(ReadShellLink(plan.linkPath, &target, &icon, &index), S_OK);
  EXPECT_EQ(AsciiLower(target), AsciiLower(dir_ / L"launch.exe"));
  EXPECT_EQ(icon, L"");
}

TEST_F(ShellLinksTest, ChineseShortcutName) {
  test::WriteAll(dir_ / L"launch.exe", "MZ");
  const std::wstring link = OnDesktop(L"游戏.lnk");
  ASSERT_EQ(SaveShellLink(link, dir_ / L"launch.exe", L""), S_OK);
  std::wstring target, icon;
  int index = -1;
  ASSERT_EQ(ReadShellLink(link, &target, &icon, &index), S_OK);
  EXPECT_EQ(AsciiLower(target), AsciiLower(dir_ / L"launch.exe"));
}

TEST_F(ShellLinksTest, AFailedSaveLeavesNothingUnderEitherName) {
  // The folder does not exist: nothing can be written.
  const std::wstring link = dir_ / L"missing\\x.lnk";
  EXPECT_TRUE(FAILED(SaveShellLink(link, L"C:\\windows\\notepad.exe", L"")));
  EXPECT_FALSE(Exists(link));
  EXPECT_FALSE(Exists(link + L".new"));
  const std::wstring web = dir_ / L"missing\\x.url";
  EXPECT_TRUE(FAILED(SaveWebLink(web, L"http://a.example/", L"C:\\x.exe")));
  EXPECT_FALSE(Exists(web));
  EXPECT_FALSE(Exists(web + L".new"));
}

TEST_F(ShellLinksTest, WebLinkHoldsItsAddressAndTheLauncherIcon) {
  ShortcutSettings settings;
  settings.webLinkName = stem_ + L"(web).url";
  settings.linkUrl = L"http://game.example/start?id=1";
  const LinkPlan plan = PlanWebLink(desktop_, L"C:\\Games\\Lumora\\launch.exe", settings);
  ASSERT_EQ(plan.error, L"");
  made_.push_back(plan.linkPath);
  made_.push_back(plan.linkPath + L".new");

  bool written = false;
  ASSERT_EQ(WriteWebLinkIfChanged(plan, &written), S_OK);
  EXPECT_TRUE(written);
  std::wstring url;
  ASSERT_EQ(ReadWebLinkUrl(plan.linkPath, &url), S_OK);
  EXPECT_EQ(url, L"http://game.example/start?id=1");
  EXPECT_EQ(IniValue(plan.linkPath, L"URL"), L"http://game.example/start?id=1");
  EXPECT_EQ(IniValue(plan.linkPath, L"IconFile"), L"C:\\Games\\Lumora\\launch.exe");
  EXPECT_EQ(IniValue(plan.linkPath, L"IconIndex"), L"0");
}

// A second start with the same address leaves the link alone (a mark added
// to the file survives); a changed address rewrites it.
TEST_F(ShellLinksTest, WebLinkRewrittenOnlyWhenTheAddressChanges) {
  ShortcutSettings settings;
  settings.webLinkName = stem_ + L".url";
  settings.linkUrl = L"http://first.example/";
  LinkPlan plan = PlanWebLink(desktop_, L"C:\\L\\launch.exe", settings);
  made_.push_back(plan.linkPath);
  made_.push_back(plan.linkPath + L".new");
  bool written = false;
  ASSERT_EQ(WriteWebLinkIfChanged(plan, &written), S_OK);
  ASSERT_TRUE(written);
  ASSERT_TRUE(WritePrivateProfileStringW(L"Mark", L"kept", L"1", plan.linkPath.c_str()));

  ASSERT_EQ(WriteWebLinkIfChanged(plan, &written), S_OK);
  EXPECT_FALSE(written);
  EXPECT_NE(test::ReadAll(plan.linkPath).find("[Mark]"), std::string::npos);

  settings.linkUrl = L"http://second.example/";
  plan = PlanWebLink(desktop_, L"C:\\L\\launch.exe", settings);
  ASSERT_EQ(WriteWebLinkIfChanged(plan, &written), S_OK);
  EXPECT_TRUE(written);
  EXPECT_EQ(test::ReadAll(plan.linkPath).find("[Mark]"), std::string::npos);
  std::wstring url;
  ASSERT_EQ(ReadWebLinkUrl(plan.linkPath, &url), S_OK);
  EXPECT_EQ(url, L"http://second.example/");
}

TEST_F(ShellLinksTest, AnUnreadableWebLinkIsWrittenAgain) {
  ShortcutSettings settings;
  settings.webLinkName = stem_ + L".url";
  settings.linkUrl = L"http://a.example/";
  const LinkPlan plan = PlanWebLink(desktop_, L"C:\\L\\launch.exe", settings);
  made_.push_back(plan.linkPath);
  made_.push_back(plan.linkPath + L".new");
  test::WriteAll(plan.linkPath, "not an internet shortcut");
  bool written = false;
  ASSERT_EQ(WriteWebLinkIfChanged(plan, &written), S_OK);
  EXPECT_TRUE(written);
  EXPECT_EQ(IniValue(plan.linkPath, L"URL"), L"http://a.example/");
}

// A shell without the verb (wine, Windows after 6.1) refuses the pin and
// does nothing else. The link's target is no program: a shell that ran the
// link in the verb's place would answer ERROR_BAD_EXE_FORMAT (what wine's
// ShellExecuteEx does with an unknown verb) instead of "no association".
TEST_F(ShellLinksTest, TaskbarPinWithoutTheVerbRunsNothing) {
  test::WriteAll(dir_ / L"launch.exe", "MZ");
  const std::wstring link = OnDesktop(L".lnk");
  ASSERT_EQ(SaveShellLink(link, dir_ / L"launch.exe", L""), S_OK);
  EXPECT_EQ(RunTaskbarPinVerb(link), HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION));
  EXPECT_TRUE(FAILED(RunTaskbarPinVerb(dir_ / L"no such.lnk")));
}

TEST_F(ShellLinksTest, MainWindowGetsItsTaskbarButton) {
  const HWND window = CreateWindowExW(0, L"STATIC", L"t", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                                      nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(AddWindowToTaskbar(window), S_OK);
  DestroyWindow(window);
}

}  // namespace
}  // namespace lumora
