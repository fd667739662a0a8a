// The browser windows' portable rules: the login address, opening an
// address outside, and where the two windows go.
#include "browser_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"
#include "text.h"

namespace lumora {
namespace {

class LoginUrlTest : public ::testing::Test {
 protected:
  // Each call writes config.ini and builds a fresh ConfigStore, so a case sees only its own text.
  std::wstring Build(const std::string& config_text, const LaunchParams& params) {
    test::WriteAll(dir_ / L"config.ini", config_text);
    ConfigStore store(dir_.Path());
    return BuildLoginUrl(store, params);
  }
  test::TempDir dir_;
};

// The query is appended only when pt matches exactly, case included. Values go in unescaped, so
// "p=2" stays as written. Without loginurl, the query alone is the result.
TEST_F(LoginUrlTest, PlatformLoginAppendsTheLoginValuesOnlyForZapcorp) {
  LaunchParams params;
  params.key = L"u1";
  params.pwd = L"p=2";
  params.PID = L"77";
  params.pfkey = L"pk";
  const struct {
    std::string config;
    std::wstring url;
  } cases[] = {
      {"loginurl=http://login/\r\npt=zapcorp\r\n",
       L"http://login/?openid=u1&openkey=p=2&PID=77&pfkey=pk"},
      {"loginurl=http://login/\r\npt=other\r\n", L"http://login/"},
      {"loginurl=http://login/\r\npt=Zapcorp\r\n", L"http://login/"},  // exact value only
      {"loginurl=http://login/\r\n", L"http://login/"},
      {"pt=zapcorp\r\n", L"?openid=u1&openkey=p=2&PID=77&pfkey=pk"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Build(c.config, params), c.url) << c.config;
  }
}

TEST_F(LoginUrlTest, EmptyValuesStillGiveEveryName) {
  // Bare \n line endings read the same as \r\n ones.
  EXPECT_EQ(Build("loginurl=http://l/\npt=zapcorp\n", LaunchParams{}),
            L"http://l/?openid=&openkey=&PID=&pfkey=");
}

TEST_F(LoginUrlTest, OloginAndForcedAddressReplaceTheConfiguredOne) {
  test::WriteAll(dir_ / L"config.ini", "loginurl=http://config/\npt=zapcorp\n");
  // ologin.ini holds just an address; its line ending is dropped and it replaces the loginurl from
  // config.ini.
  test::WriteAll(dir_ / L"ologin.ini", "http://ologin/\r\n");
  LaunchParams params;
  params.key = L"k";
  ConfigStore store(dir_.Path());
  EXPECT_EQ(BuildLoginUrl(store, params), L"http://ologin/?openid=k&openkey=&PID=&pfkey=");
  params.forceLoginUrl = L"http://forced/";
  // The source is read on each build, so params.forceLoginUrl, set above, takes effect through the
  // captured reference and wins over ologin.ini.
  store.SetForceLoginUrlSource([&params] { return params.forceLoginUrl; });
  EXPECT_EQ(BuildLoginUrl(store, params), L"http://forced/?openid=k&openkey=&PID=&pfkey=");
}

// An empty address opens nothing. With ieopen, the browser executable runs with the address as its
// parameter. Otherwise the address itself is the file handed to the shell.
TEST(OpenUrl, EmptyNothingIeopenExplorerElseTheShell) {
  const struct {
    std::wstring address;
    bool ieopen;
    bool open;
    std::wstring file, parameters;
  } cases[] = {
      {L"", false, false, L"", L""},
      {L"", true, false, L"", L""},
      {L"http://a/b?c=1", true, true, L"iexplore.exe", L"http://a/b?c=1"},
      {L"http://a/b?c=1", false, true, L"http://a/b?c=1", L""},
  };
  for (const auto& c : cases) {
    const OpenUrlPlan plan = PlanOpenUrl(c.address, c.ieopen);
    // ToUtf8 turns the address into narrow text for the failure message.
    EXPECT_EQ(plan.open, c.open) << ToUtf8(c.address) << c.ieopen;
    EXPECT_EQ(plan.file, c.file) << ToUtf8(c.address) << c.ieopen;
    EXPECT_EQ(plan.parameters, c.parameters) << ToUtf8(c.address) << c.ieopen;
  }
}

// Derives from LoginUrlTest only to reuse its dir_.
class GeometryTest : public LoginUrlTest {
 protected:
  ServerBrowserGeometry Read(const std::string& config_text) {
    test::WriteAll(dir_ / L"config.ini", config_text);
    ConfigStore store(dir_.Path());
    return ReadServerBrowserGeometry(store);
  }
};

// Unset or empty values keep the built-in 247, 184, 960 and 545. "0" and "-5" are taken as
// written, and "12px" reads as its leading 12.
TEST_F(GeometryTest, ConfiguredValuesWinAndMissingOnesKeepTheShippedOnes) {
  const struct {
    std::string config;
    int x, y, width, height;
  } cases[] = {
      {"serverdlg_x=10\nserverdlg_y=20\nserverdlg_width=300\nserverdlg_height=200\n", 10, 20, 300,
       200},
      {"", 247, 184, 960, 545},
      {"serverdlg_x=\nserverdlg_width=0\n", 247, 184, 0, 545},  // empty is absent; 0 is 0
      {"serverdlg_y=-5\nserverdlg_height=12px\n", 247, -5, 960, 12},
  };
  for (const auto& c : cases) {
    const ServerBrowserGeometry g = Read(c.config);
    EXPECT_EQ(g.x, c.x) << c.config;
    EXPECT_EQ(g.y, c.y) << c.config;
    EXPECT_EQ(g.width, c.width) << c.config;
    EXPECT_EQ(g.height, c.height) << c.config;
  }
}

// The start rect is the main origin plus the offset at zero size, e.g. 100 + 247 = 347 and 50 +
// 184 = 234. The placed rect adds the size: 347 + 960 = 1307 and 234 + 545 = 779. A negative main
// x still works: -980 + 247 = -733, with right edge -733 + 960 = 227. Negative sizes become zero.
TEST(BrowserPlacement, ServerBrowserStartsEmptyAtTheOffsetThenTakesItsSize) {
  const ServerBrowserGeometry g{247, 184, 960, 545};
  EXPECT_EQ(ServerBrowserStartRect(100, 50, g), (AreaRect{347, 234, 347, 234}));
  EXPECT_EQ(ServerBrowserPlacedRect(100, 50, g), (AreaRect{347, 234, 1307, 779}));
  EXPECT_EQ(ServerBrowserPlacedRect(-980, 0, g), (AreaRect{-733, 184, 227, 729}));
  EXPECT_EQ(ServerBrowserPlacedRect(0, 0, ServerBrowserGeometry{1, 2, -3, -4}),
            (AreaRect{1, 2, 1, 2}));
}

// Left is (workW - w) / 2 with integer division: (1280 - 800) / 2 = 240 and (1280 - 801) / 2 =
// 239, with right edge 239 + 801 = 1040. A window larger than the work area is clamped to 0, 0. A
// negative width counts as zero, giving left and right of 640, while height 300 gives top 342 and
// bottom 642.
TEST(BrowserPlacement, SmallBrowserCentredAndNeverOffTheTopLeft) {
  const struct {
    int workW, workH, w, h;
    AreaRect rect;
  } cases[] = {
      {1280, 984, 800, 600, {240, 192, 1040, 792}}, {1280, 984, 801, 601, {239, 191, 1040, 792}},
      {1280, 984, 2000, 1200, {0, 0, 2000, 1200}},  // larger than the work area
      {1280, 984, 0, 0, {640, 492, 640, 492}},      {1280, 984, -10, 300, {640, 342, 640, 642}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SmallBrowserRect(c.workW, c.workH, c.w, c.h), c.rect) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace lumora
