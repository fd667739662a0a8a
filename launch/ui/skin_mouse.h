// The mouse over a skin frame, without a window: where the pointer is in
// the frame's coordinates, which buttons it hits, the buttons' hover and
// press states, the click actions and whether a press drags the window.
// Main thread only. The window layer (skin_window_win.cpp) adds the cursor
// and the drag itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui_frame.h"
#include "ui_widgets.h"

namespace lumora {

// The main window's outer and client sizes.
struct SkinWindowMetrics {
  int windowWidth = 0, windowHeight = 0;
  int clientWidth = 0, clientHeight = 0;
};

// The mouse's y in the frame's coordinates: with fixPosition it moves from
// client to window coordinates, y + (window height - client height) -
// |(window width - client width) / 2|; otherwise unchanged.
int FrameMouseY(const UIFrame& frame, int y, const SkinWindowMetrics& metrics);

// Whether (x, y) lies in the button's drawing rectangle (left and top
// edges inside, right and bottom outside). A hidden button is never hit.
bool ButtonHit(const UIButton& button, int x, int y);

// The buttons of the frame's button table under (x, y). A second button of
// an already used name is in no table and never hit.
std::vector<UIButton*> ButtonsAt(const UIFrame& frame, int x, int y);

enum class SkinMouseButton { kLeft, kRight };

// A press at (x, y): every hit button becomes pressed and its action runs
// at once: the log line, its handler for that mouse button, and for a left
// press on a "Url" button `openUrl` with its param. True when a button was
// hit (the hand cursor).
bool PressButtons(const UIFrame& frame, int x, int y, SkinMouseButton which,
                  const std::function<void(const std::wstring&)>& openUrl);

// What a left press at frame y does to the window after the buttons: the
// whole window drags with dragType 0, only the band y <= dragHeight with
// dragType 1. `fullWindowDrag` switches the system's full-window dragging
// on; `startDrag` moves the window, never in web mode.
struct SkinDragDecision {
  bool fullWindowDrag = false;
  bool startDrag = false;
};
SkinDragDecision DragOnPress(const UIFrame& frame, int y, bool webMode);

// A move (or a release) at (x, y): hit buttons hover, the other visible
// ones return to normal; hidden buttons keep their state. True when a
// button is hit (the hand cursor).
bool HoverButtons(const UIFrame& frame, int x, int y);

// The mouse left the window: every button returns to normal.
void ResetButtonStates(const UIFrame& frame);

// A "Url" button's param is opened with the shell only when it is an
// http:// or https:// address (any case): the shell would run a program or
// open a local file for anything else.
bool IsWebAddress(const std::wstring& param);

}  // namespace lumora
