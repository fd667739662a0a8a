/*
 * Decides frame geometry and which widgets each paint pass draws, without touching a window.
 * LayoutFrame lays the widgets out, flips the max/restore pair and stores the surface size and
 * scale on the frame, taking the height from FrameSurfaceHeight. InStaticLayer and InOverlayPass
 * pick widgets for the cached layer and for every paint, and FrameBorderStrips places the side and
 * bottom strips.
 */
#include "frame_surface.h"

#include <algorithm>

namespace lumora {

void LayoutFrame(UIFrame& frame, int clientWidth, int clientHeight, bool maximised) {
  for (UIWidget* widget : frame.Widgets()) widget->Layout();
  UIButton* max = frame.FindButton(L"max");
  UIButton* restore = frame.FindButton(L"restore");
  if (max) maximised ? max->Hide() : max->Show();
  if (restore) maximised ? restore->Show() : restore->Hide();
  frame.surfaceWidth = clientWidth;
  frame.surfaceHeight = FrameSurfaceHeight(frame, clientHeight);
  // For a 1280-wide client the scale is 1280 / 1920 ≈ 0.667. It is set after the widgets' Layout
  // calls, so those calls still see the previous scale and surface size.
  frame.scale = static_cast<float>(clientWidth) / 1920.0f;
}

int FrameSurfaceHeight(const UIFrame& frame, int clientHeight) {
  return frame.background ? clientHeight : frame.border.top;
}

bool InStaticLayer(const UIFrame& frame, const UIWidget& widget) {
  if (!frame.background) return false;
  return dynamic_cast<const UIBackground*>(&widget) || dynamic_cast<const UISprite*>(&widget);
}

bool InOverlayPass(const UIFrame& frame, const UIWidget& widget) {
  if (dynamic_cast<const UIBackground*>(&widget)) return false;
  if (frame.background && dynamic_cast<const UISprite*>(&widget)) return false;
  // The "about" label is left out whether or not the frame has a background.
  return widget.name != L"about";
}

BorderStrips FrameBorderStrips(const UIFrame& frame, int clientWidth, int clientHeight) {
  const SkinBorder& border = frame.border;
  // A window smaller than its borders gets empty strips, never negative ones.
  const int sideHeight = std::max(0, clientHeight - border.top);
  BorderStrips strips;
  strips.left = {0, border.top, border.left, sideHeight};
  strips.right = {clientWidth - border.right, border.top, border.right, sideHeight};
  // With client 800x600 and borders top 30, left 4, right 4, bottom 4: left {0,30,4,570}, right
  // {796,30,4,570}, bottom {4,596,792,4}. Only widths and heights are clamped; positions can go
  // negative.
  strips.bottom = {border.left, clientHeight - border.bottom,
                   std::max(0, clientWidth - border.left - border.right), border.bottom};
  return strips;
}

}  // namespace lumora
