// The launcher's side of the platform host's connection: starts the
// X5Helper with the launcher's PROCPARA and carries out the host's
// messages (boss key, bring to top, restart through the updater). Main
// thread.
#pragma once

namespace lumora {

// After the command line is parsed (login preparation).
void StartPlatformClient();
// Window destruction: the handler is removed and the pipe disconnected.
void StopPlatformClient();

}  // namespace lumora
