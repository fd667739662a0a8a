/*
 * Tests the client's launch command line, the launcher version number and where the client window
 * is placed. The command line is "-popupwindow " followed by semicolon-separated fields in a fixed
 * order. Launch parameters and host values fill these fields, and the login kind is derived from
 * the login type and web mode.
 */
#include "client_launch.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

// The window handle 0x1234 is printed as decimal 4660. Unset numeric values appear as 0, and with
// neither a login type nor web mode the kind is "desk".
TEST(ClientCommandLine, EmptyParametersGiveEmptyFieldsAndDesk) {
  LaunchParams params;
  params.pf.clear();
  ClientLaunchValues values;
  values.main_window = 0x1234;
  values.local_port = 15152;
  values.launcher_version = 2210;
  EXPECT_EQ(BuildClientCommandLine(params, values),
            L"-popupwindow ;;4660;;;;15152;2210;;;;;desk;;;;;;0;0;;");
}

// With `local_port` left unset the field reads 15151. The kind is "web" for an empty login type in
// web mode, or for a login type of exactly "web"; "Web" and "qq" give "desk" even in web mode. The
// login type itself is the last field.
TEST(ClientCommandLine, FieldsInOrderAndLoginKind) {
  LaunchParams params;
  params.key = L"k";
  params.pwd = L"p";
  params.ip = L"10.0.0.1";
  params.port = L"8001";
  params.rectid = L"7";
  params.servername = L"\u4E00\u533A";
  params.pf = L"pavex";
  params.os = L"w7";
  params.wb = L"ie";
  params.fcm = L"f";
  params.exts = L"e";
  params.sign = L"s";
  params.time = L"t";
  params.pfkey = L"pk";
  params.isNewAccount = true;
  params.version = L"1.0.5";
  ClientLaunchValues values;
  values.main_window = 100;
  values.video_memory_mib = 512;
  const std::wstring expected_prefix =
      L"-popupwindow k;p;100;10.0.0.1;8001;7;15151;0;\u4E00\u533A;pavex;w7;ie;";
  const std::wstring expected_suffix = L";f;e;s;t;pk;1;512;1.0.5;";
  struct Case {
    const wchar_t* login_type;
    bool web;
    const wchar_t* kind;
  } cases[] = {{L"", false, L"desk"},
               {L"", true, L"web"},
               {L"web", false, L"web"},
               {L"Web", true, L"desk"},
               {L"qq", true, L"desk"}};
  for (const auto& c : cases) {
    params.loginType = c.login_type;
    values.web_mode = c.web;
    EXPECT_EQ(BuildClientCommandLine(params, values),
              expected_prefix + c.kind + expected_suffix + c.login_type);
  }
}

TEST(LauncherVersion, FromProductVersion) {
  EXPECT_EQ(LauncherVersionNumber(2, 2, 1, 0), 2210);
  EXPECT_EQ(LauncherVersionNumber(0, 0, 0, 0), 0);
}

// The window is 6 wider and 29 taller than its client area, so the borders are 3 each and the
// caption is 26. Placing 960x540 of client area at the origin gives x = -3, y = -26 and a size of
// 966x569.
TEST(ClientPlacement, BordersAndCaptionLieOutsideTheFrame) {
  const WindowRect window{100, 100, 100 + 806, 100 + 629};  // 6 wider, 29 taller
  const WindowRect client{0, 0, 800, 600};
  const ClientPlacement placement = ComputeClientPlacement(window, client, 960, 540);
  EXPECT_TRUE(placement.apply);
  EXPECT_EQ(placement.x, -3);
  EXPECT_EQ(placement.y, -26);
  EXPECT_EQ(placement.width, 966);
  EXPECT_EQ(placement.height, 569);
}

// An area of 300 or less in either dimension is not applied; 301x301 is.
TEST(ClientPlacement, SmallAreasAreNotApplied) {
  const WindowRect window{0, 0, 800, 600};
  const WindowRect client{0, 0, 800, 600};
  EXPECT_FALSE(ComputeClientPlacement(window, client, 300, 600).apply);
  EXPECT_FALSE(ComputeClientPlacement(window, client, 600, 300).apply);
  EXPECT_TRUE(ComputeClientPlacement(window, client, 301, 301).apply);
}

}  // namespace
}  // namespace lumora
