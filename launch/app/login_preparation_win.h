// Login preparation at start-up: the command line (through the optional
// prepare.dll) becomes the start-up parameters. Main thread.
#pragma once

#include "launch_params.h"

namespace lumora {

// The parser's hooks for the login sources: a new account's parameters
// start the hardware report.
class StatisticsParamsHooks : public DefaultParamsHooks {
 public:
  void ReportNewAccount(const LaunchParams& params) override;
};

void PrepareLogin();

// Sends a WM_COPYDATA text (data identifier 0, with its terminator).
void SendCopyData(void* window, const wchar_t* text);

}  // namespace lumora
