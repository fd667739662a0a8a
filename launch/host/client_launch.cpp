/*
 * Pure computations for starting the client: its command line, the launcher's packed version
 * number, and the rectangle that puts a re-parented client's frame outside the game area.
 */
#include "client_launch.h"

#include <cstdlib>

namespace lumora {

std::wstring BuildClientCommandLine(const LaunchParams& params, const ClientLaunchValues& values) {
  std::wstring login_kind;
  if (!params.loginType.empty()) {
    // A non-empty loginType wins: "web" stays "web" and any other value becomes "desk". Only an
    // empty loginType falls back to web_mode.
    login_kind = params.loginType == L"web" ? L"web" : L"desk";
  } else {
    login_kind = values.web_mode ? L"web" : L"desk";
  }
  // The field order is the wire format. Empty fields still keep their place between the
  // separators.
  const std::wstring fields[] = {
      params.key,
      params.pwd,
      std::to_wstring(values.main_window),
      params.ip,
      params.port,
      params.rectid,
      std::to_wstring(values.local_port),
      std::to_wstring(values.launcher_version),
      params.servername,
      params.pf,
      params.os,
      params.wb,
      login_kind,
      params.fcm,
      params.exts,
      params.sign,
      params.time,
      params.pfkey,
      params.isNewAccount ? L"1" : L"0",
      std::to_wstring(values.video_memory_mib),
      params.version,
      params.loginType,
  };
  std::wstring line = L"-popupwindow ";
  bool first = true;
  for (const auto& field : fields) {
    if (!first) line += L';';
    line += field;
    first = false;
  }
  return line;
}

int LauncherVersionNumber(int major, int minor, int third, int fourth) {
  return major * 1000 + minor * 100 + third * 10 + fourth;
}

ClientPlacement ComputeClientPlacement(const WindowRect& window, const WindowRect& client,
                                       int area_width, int area_height) {
  // Window 816x639 around client 800x600 gives border 8 and top 31. For an area of 1280x720 the
  // window becomes 1296x759 at (-8,-31).
  const int border = (window.Width() - client.Width()) / 2;
  const int top = (window.Height() - client.Height()) - std::abs(border);
  ClientPlacement placement;
  placement.width = area_width + 2 * std::abs(border);
  placement.height = area_height + top + border;
  placement.x = -border;
  placement.y = -top;
  placement.apply = placement.width > 300 && placement.height > 300;
  return placement;
}

}  // namespace lumora
