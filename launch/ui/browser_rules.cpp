/*
 * Computes the browser windows' portable values from config and launch parameters: the login
 * address, how an address is opened outside the launcher, and the rectangles for the server and
 * small browsers. The server geometry is read once into a struct whose built-in values stay for
 * missing keys, and the rectangle functions add it to the main window's corner.
 */
#include "browser_rules.h"

#include <algorithm>

namespace lumora {
namespace {

int GeometryValue(ConfigStore& config, const wchar_t* key, int shipped) {
  // An absent or blank key both read as empty here, so either keeps the shipped value; otherwise
  // the integer reading is narrowed to int.
  if (config.GetConfigValue(key).empty()) return shipped;
  return static_cast<int>(config.GetInteger(key));
}

}  // namespace

std::wstring BuildLoginUrl(ConfigStore& config, const LaunchParams& params) {
  std::wstring url = config.GetConfigValue(L"loginurl");
  if (config.GetConfigValue(L"pt") == L"zapcorp") {
    url += L"?openid=" + params.key + L"&openkey=" + params.pwd + L"&PID=" + params.PID +
           L"&pfkey=" + params.pfkey;
  }
  return url;
}

OpenUrlPlan PlanOpenUrl(const std::wstring& address, bool ieopen) {
  OpenUrlPlan plan;
  if (address.empty()) return plan;
  plan.open = true;
  if (ieopen) {
    plan.file = L"iexplore.exe";
    plan.parameters = address;
  } else {
    plan.file = address;
  }
  return plan;
}

ServerBrowserGeometry ReadServerBrowserGeometry(ConfigStore& config) {
  ServerBrowserGeometry geometry;
  geometry.x = GeometryValue(config, L"serverdlg_x", geometry.x);
  geometry.y = GeometryValue(config, L"serverdlg_y", geometry.y);
  geometry.width = GeometryValue(config, L"serverdlg_width", geometry.width);
  geometry.height = GeometryValue(config, L"serverdlg_height", geometry.height);
  return geometry;
}

AreaRect ServerBrowserStartRect(int mainLeft, int mainTop, const ServerBrowserGeometry& geometry) {
  const int left = mainLeft + geometry.x;
  const int top = mainTop + geometry.y;
  return {left, top, left, top};
}

AreaRect ServerBrowserPlacedRect(int mainLeft, int mainTop, const ServerBrowserGeometry& geometry) {
  const int left = mainLeft + geometry.x;
  const int top = mainTop + geometry.y;
  // A negative configured side is clamped to 0, giving an empty rectangle at the offset rather
  // than one whose right edge lies left of its left edge.
  return {left, top, left + std::max(0, geometry.width), top + std::max(0, geometry.height)};
}

AreaRect SmallBrowserRect(int workWidth, int workHeight, int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  const AreaRect centred = CentredIn(workWidth, workHeight, width, height);
  // Clamped after centring: when the centred corner comes out negative, as for a window larger
  // than the work area, it moves to 0 and the window overhangs the far edge instead.
  const int left = std::max(0, centred.left);
  const int top = std::max(0, centred.top);
  return {left, top, left + width, top + height};
}

}  // namespace lumora
