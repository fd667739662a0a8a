// The server browser's before-navigate hook: the login and server-list
// pages end by moving to ".../client_getsys.html?ip=...&port=...", and the
// launcher takes the chosen server and the login values from that address
// and continues with the login. Main thread.
#pragma once

#include <string>

#include "launch_params.h"

namespace lumora {

// What the hook reaches of the launcher.
class ServerSelectionHost {
 public:
  virtual ~ServerSelectionHost() = default;
  virtual LaunchParams& Params() = 0;
  virtual ParamsHooks& Hooks() = 0;
  virtual std::wstring ConfigValue(const std::wstring& name) = 0;
  virtual void NavigateServerBrowser(const std::wstring& address) = 0;
  virtual void HideServerBrowser() = 0;
  virtual void SendStatisticsPoint(int point) = 0;
  // The login proper (config "ignoreversion" is "true").
  virtual void ContinueLogin() = 0;
  // The launcher's version check first, which ends in the login.
  virtual void CheckLauncherVersionThenLogin() = 0;
};

// For an address containing "http" and "client_getsys.html?": parses the
// percent-decoded text after the marker as start-up parameters with "&",
// navigates the server browser to config "viewurl", sends statistics points
// 400 and 500, hides the server browser and continues (ContinueLogin or
// CheckLauncherVersionThenLogin). Returns whether the address was one.
bool HandleServerSelection(const std::wstring& address, ServerSelectionHost& host);

}  // namespace lumora
