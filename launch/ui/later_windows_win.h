// Windows and keys that the buttons reach but that are not built yet: the
// debug window and the boss key. Each is a no-op that logs, so a press
// shows in the log and nothing else happens. Main thread.
#pragma once

namespace lumora {

void ShowDebugWindowNotBuilt();
void BossKeyNotBuilt();

}  // namespace lumora
