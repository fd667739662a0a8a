// The window geometry rules of the frame modes: the game area, the size
// written to the state config.ini, and centred placements. Portable.
#pragma once

#include <string>

#include "ui_frame.h"

namespace lumora {

// A rectangle in window or screen pixels; right and bottom exclusive.
struct AreaRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const AreaRect& other) const {
    return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
  }
};

// Where the game window goes in the main window's client area: the whole
// area in web mode or without a frame, otherwise the area inside the
// frame's border widths.
AreaRect GameAreaIn(const AreaRect& client, const UIFrame* frame, bool webMode);

// The stored form of a size: "980x650".
std::wstring WindowSizeText(int width, int height);

// What saving the window size does: in web mode nothing; otherwise the
// size is written as given, and a side of 300 or less is reported and then
// corrected (the window goes to the work area, the text size becomes the
// screen size).
struct WindowSizeSave {
  bool write = false;
  std::wstring text;  // the "ScreenSize" value
  bool correct = false;
};
WindowSizeSave PlanWindowSizeSave(int width, int height, bool webMode);

// A `width` x `height` window centred in an area of `areaWidth` x
// `areaHeight` at the origin.
AreaRect CentredIn(int areaWidth, int areaHeight, int width, int height);

// The 1280 x 720 window the stretch frame starts from, centred on the
// screen: never left of or above the screen, and cut to end inside it.
AreaRect StretchStartPlacement(int screenWidth, int screenHeight);

}  // namespace lumora
