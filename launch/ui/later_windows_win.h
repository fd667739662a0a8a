// Windows and keys that the buttons reach but that are not built yet: the
// debug window, the boss key and the server browser. Each is a no-op that
// logs, so a press shows in the log and nothing else happens. Main thread.
#pragma once

namespace lumora {

void ShowDebugWindowNotBuilt();
void BossKeyNotBuilt();
// The server browser window does not exist yet: nothing to close or hide.
void CloseServerBrowserNotBuilt();
void HideServerBrowserNotBuilt();

}  // namespace lumora
