// WM_COPYDATA from the client, the plug-in or the updater.
#pragma once

#include <windows.h>

namespace lumora {

void OnCopyData(const COPYDATASTRUCT* data);

}  // namespace lumora
