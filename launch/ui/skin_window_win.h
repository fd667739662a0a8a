// The skinned main window: which frame is shown, its painting onto the
// layered window, and the mouse over it. Main thread only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "ui_frame.h"
#include "ui_widgets.h"

namespace lumora {

// CurrentFrame and SetCurrentFrameRef: ui_frame.h.

// Paints the current frame, or the UI update screen in that stage, onto
// the main window.
void Repaint();
// Lays every widget of `frame` out for the window's size, sets max/restore
// visibility, and rebuilds the frame's static layer.
void Relayout(UIFrame& frame);
// Drops the frame's cached picture of background and sprites.
void DropStaticLayer(UIFrame& frame);

// The main window's mouse, in client coordinates, for the current frame.
void OnLeftButtonDown(int x, int y);
void OnRightButtonDown(int x, int y);
void OnMouseMove(int x, int y);
void OnMouseLeave();

// Runs before every frame paint: the loading screen fills its widgets.
void SetBeforePaint(std::function<void()> hook);
// The text of the bottom border strip's "about" label.
void SetAboutTextSource(std::function<std::wstring()> source);

// Images from the UI resource folder and the main window's size, for the
// widgets LoadSkin builds.
SkinEnvironment& MainSkinEnvironment();

}  // namespace lumora
