// The browser windows' portable rules: the login address, how an address is
// opened outside the launcher, and where the two browser windows go.
// Pure functions; the Win32 half (browser_windows_win) acts on them.
#pragma once

#include <string>

#include "config_store.h"
#include "launch_params.h"
#include "window_rules.h"

namespace lumora {

// The login page: config "loginurl" (which ologin.ini and the start-up
// parameter forceLoginUrl override, see ConfigStore); when config "pt" is
// exactly "zapcorp", "?openid=" key "&openkey=" pwd "&PID=" PID "&pfkey="
// pfkey is appended, values as stored (not escaped).
std::wstring BuildLoginUrl(ConfigStore& config, const LaunchParams& params);

// How OpenUrl opens an address: nothing for an empty one; with "ieopen"
// "true" Internet Explorer gets the address as its parameter; otherwise the
// address itself is opened (the default browser). Verb "open", shown.
struct OpenUrlPlan {
  bool open = false;
  std::wstring file;        // what the shell opens
  std::wstring parameters;  // empty: none
};
OpenUrlPlan PlanOpenUrl(const std::wstring& address, bool ieopen);

// The server browser's offset from the main window's top-left corner and
// its size: config serverdlg_x, serverdlg_y, serverdlg_width and
// serverdlg_height. A key that is absent or empty keeps the shipped value
// (247, 184, 960, 545): a missing line must not leave the login page at
// 0 x 0 where the player cannot reach it.
struct ServerBrowserGeometry {
  int x = 247;
  int y = 184;
  int width = 960;
  int height = 545;
};
ServerBrowserGeometry ReadServerBrowserGeometry(ConfigStore& config);

// Where the server browser goes when it is created: at the offset, 0 x 0
// (it grows once its first page has loaded).
AreaRect ServerBrowserStartRect(int mainLeft, int mainTop, const ServerBrowserGeometry& geometry);
// Where PlaceServerBrowser puts it: at the offset, at the configured size.
AreaRect ServerBrowserPlacedRect(int mainLeft, int mainTop, const ServerBrowserGeometry& geometry);

// The small browser: `width` x `height` centred in a work area of
// `workWidth` x `workHeight` at the origin. A negative side counts as 0,
// and a window larger than the work area starts at its edge instead of
// above or left of the screen, where its caption could not be reached.
AreaRect SmallBrowserRect(int workWidth, int workHeight, int width, int height);

}  // namespace lumora
