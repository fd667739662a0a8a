/*
 * Passes a client_getsys address's parameters to the launcher, then drives the steps after server
 * selection in a fixed order through the host, ending in the direct login or the version check.
 */
#include "server_selection.h"

#include "percent_decode.h"

namespace lumora {

bool HandleServerSelection(const std::wstring& address, ServerSelectionHost& host) {
  const auto text = LoginAddressParams(address);
  if (!text) return false;
  ParseStartupParams(host.Params(), *text, L"&", host.Hooks());
  host.NavigateServerBrowser(host.ConfigValue(L"viewurl"));
  host.SendStatisticsPoint(400);
  host.SendStatisticsPoint(500);
  host.HideServerBrowser();
  if (host.ConfigValue(L"ignoreversion") == L"true") {
    host.ContinueLogin();
  } else {
    host.CheckLauncherVersionThenLogin();
  }
  return true;
}

}  // namespace lumora
