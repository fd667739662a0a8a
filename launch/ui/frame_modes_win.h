// Which skin frame the main window shows: making a frame current (its
// buttons bound, its labels filled, its widgets loaded and laid out), and
// the stretch mode the window enters once the game client starts.
// Main thread.
#pragma once

#include <string>

namespace lumora {

// An unknown name leaves the current frame as it is.
void SetCurrentFrame(const std::wstring& name);

// The client has been started: the game view begins, the window loses its
// layered style and caption, is sized to the screen and maximised, and the
// stretch frame ("stretch_web" in web mode) becomes current.
void EnterStretchMode();

}  // namespace lumora
