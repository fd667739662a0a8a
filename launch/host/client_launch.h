// Pure pieces of starting and placing the game client: its command line,
// the launcher's version number, and where the re-parented client window
// goes so that exactly its drawing area fills the game area.
#pragma once

#include <cstdint>
#include <string>

#include "launch_params.h"

namespace lumora {

struct ClientLaunchValues {
  uint32_t main_window = 0;  // the launcher's window handle, decimal on the line
  int local_port = 15151;
  int launcher_version = 0;
  bool web_mode = false;
  uint32_t video_memory_mib = 0;  // only measured on a first run; else 0
};

// "-popupwindow " and the 22 ";"-separated fields.
std::wstring BuildClientCommandLine(const LaunchParams& params, const ClientLaunchValues& values);

// Product version a.b.c.d -> a*1000 + b*100 + c*10 + d.
int LauncherVersionNumber(int major, int minor, int third, int fourth);

struct WindowRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

struct ClientPlacement {
  bool apply = false;  // false: a side would be 300 or less; leave the window
  int x = 0, y = 0, width = 0, height = 0;
};

// `window` and `client` are the client window's window and client rectangles.
ClientPlacement ComputeClientPlacement(const WindowRect& window, const WindowRect& client,
                                       int area_width, int area_height);

}  // namespace lumora
