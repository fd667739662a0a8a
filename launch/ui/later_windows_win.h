// Windows that the buttons reach but that are not built yet: the server
// browser. Each is a no-op. Main thread.
#pragma once

namespace lumora {

// The server browser window does not exist yet: nothing to close or hide.
void CloseServerBrowserNotBuilt();
void HideServerBrowserNotBuilt();

}  // namespace lumora
