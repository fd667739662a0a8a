/*
 * Two placeholders that only write a debug log line.
 */
#include "later_windows_win.h"

#include "log.h"

namespace lumora {

void ShowDebugWindowNotBuilt() { LogDebug(L"调试窗口尚未提供"); }
void BossKeyNotBuilt() { LogDebug(L"老板键尚未提供"); }

}  // namespace lumora
