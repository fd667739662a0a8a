// The screen less the taskbar, in a file of its own so the skin's window
// code links it without the game window's supervision.
#include <windows.h>

#include <shellapi.h>

#include "game_window_win.h"

namespace lumora {

SIZE MaxGameSize() {
  SIZE size{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  APPBARDATA bar{};
  bar.cbSize = sizeof bar;
  if (SHAppBarMessage(ABM_GETTASKBARPOS, &bar)) {
    if (bar.uEdge == ABE_TOP || bar.uEdge == ABE_BOTTOM) {
      size.cy -= bar.rc.bottom - bar.rc.top;
    } else {
      size.cx -= bar.rc.right - bar.rc.left;
    }
  }
  return size;
}

}  // namespace lumora
