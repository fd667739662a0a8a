/*
 * Pure geometry rules for the frame modes, with no window calls. Callers pass in sizes and apply
 * the rectangles and plans that come back.
 */
#include "window_rules.h"

#include <algorithm>

namespace lumora {

AreaRect GameAreaIn(const AreaRect& client, const UIFrame* frame, bool webMode) {
  if (webMode || !frame) return client;
  const SkinBorder& border = frame->border;
  // For example, a border of 10 on every side inside (0, 0, 980, 650) gives (10, 10, 970, 640).
  AreaRect area{client.left + border.left, client.top + border.top, client.right - border.right,
                client.bottom - border.bottom};
  // Borders wider than the window leave an empty area, never a negative one.
  area.right = std::max(area.right, area.left);
  area.bottom = std::max(area.bottom, area.top);
  return area;
}

std::wstring WindowSizeText(int width, int height) {
  return std::to_wstring(width) + L"x" + std::to_wstring(height);
}

WindowSizeSave PlanWindowSizeSave(int width, int height, bool webMode) {
  WindowSizeSave plan;
  if (webMode) return plan;
  plan.write = true;
  plan.text = WindowSizeText(width, height);
  // The size is written even when a side is too small; the correct flag only asks the caller to
  // fix the window afterwards.
  plan.correct = width <= 300 || height <= 300;
  return plan;
}

AreaRect CentredIn(int areaWidth, int areaHeight, int width, int height) {
  const int x = (areaWidth - width) / 2;
  // Integer division rounds toward zero, and a window larger than the area gets a negative offset.
  const int y = (areaHeight - height) / 2;
  return {x, y, x + width, y + height};
}

AreaRect StretchStartPlacement(int screenWidth, int screenHeight) {
  constexpr int kWidth = 1280;
  constexpr int kHeight = 720;
  // For example, on a 1024 x 768 screen x is max(0, -128) = 0 and y is 24, and the right edge is
  // min(1280, 1024) = 1024, giving (0, 24, 1024, 744).
  const int x = std::max(0, (screenWidth - kWidth) / 2);
  const int y = std::max(0, (screenHeight - kHeight) / 2);
  return {x, y, std::min(x + kWidth, std::max(x, screenWidth)),
          std::min(y + kHeight, std::max(y, screenHeight))};
}

}  // namespace lumora
