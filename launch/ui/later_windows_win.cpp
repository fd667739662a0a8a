#include "later_windows_win.h"

namespace lumora {

void CloseServerBrowserNotBuilt() {}
void HideServerBrowserNotBuilt() {}

}  // namespace lumora
