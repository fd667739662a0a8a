// The screen shown while the UI package downloads (stage 10, not in web
// mode): a panel with a bar and two texts, drawn from three PNG resources
// of launch.exe (163 panel, 161 bar track, 162 bar fill). Main thread.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "frame_painter_win.h"
#include "gdiplus_canvas_win.h"

namespace lumora {

constexpr int kUiUpdateBackgroundPng = 163;
constexpr int kUiUpdateTrackPng = 161;
constexpr int kUiUpdateFillPng = 162;

// Loads the three PNG resources of `module` (start-up).
void LoadUiUpdateImages(HMODULE module);

struct UiUpdateScreen {
  std::shared_ptr<GdiplusImage> background, track, fill;
  long long downloaded = 0, total = 0;
  std::wstring version;  // uiversion
};

// The 980 x 650 surface of the screen: the panel centred, the track at the
// panel's left + 20, top + 90, the panel's width - 40 wide, the fill over it
// as wide as the downloaded fraction; the sizes at the panel's bottom right,
// "最新UI版本:" and the version at its bottom left.
std::unique_ptr<SkinSurface> PaintUiUpdateSurface(const UiUpdateScreen& screen);

// Paints the screen onto the main window. When the layered update fails
// the error code is logged once and the window gets back the extended style
// saved at its creation, so later paints are ordinary ones.
void PaintUiUpdateScreen();

}  // namespace lumora
