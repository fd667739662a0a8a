// What goes where when a frame is painted, without a window: the surface's
// size, which widgets the cached static layer holds and which are redrawn
// on every paint, and where the opaque border strips lie.
#pragma once

#include "ui_frame.h"
#include "ui_widgets.h"

namespace lumora {

struct SkinBox {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const SkinBox& other) const {
    return left == other.left && top == other.top && width == other.width && height == other.height;
  }
};

// Lays the frame out for a client area of `clientWidth` x `clientHeight`:
// every widget's Layout (positions resolve against the widgets' own
// environment), "max" hidden and "restore" shown when `maximised` and the
// reverse otherwise, the surface size and the scale (client width / 1920).
void LayoutFrame(UIFrame& frame, int clientWidth, int clientHeight, bool maximised);

// The surface is the client area; a frame without a background paints only
// a top band as high as its top border.
int FrameSurfaceHeight(const UIFrame& frame, int clientHeight);

// With a background, the background and the sprites are drawn once per
// relayout into the static layer. Without one there is no static layer.
bool InStaticLayer(const UIFrame& frame, const UIWidget& widget);
// Redrawn on every paint: all but backgrounds, sprites of a frame with a
// background (they are in the static layer) and the "about" label (it
// lives on the bottom border strip).
bool InOverlayPass(const UIFrame& frame, const UIWidget& widget);

// The border strips in client coordinates (client area at 0,0): left and
// right below the top border, the bottom one between them.
struct BorderStrips {
  SkinBox left, right, bottom;
};
BorderStrips FrameBorderStrips(const UIFrame& frame, int clientWidth, int clientHeight);

}  // namespace lumora
