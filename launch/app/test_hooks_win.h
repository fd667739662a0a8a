// What only the test build of the launcher does (launch_crashtest.exe, see
// docs/crash-dumps.md). The shipped launch.exe links an empty version.
#pragma once

namespace lumora {

// End of start-up, main thread.
void StartTestHooks();

}  // namespace lumora
