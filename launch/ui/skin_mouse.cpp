/*
 * Hit-tests a frame's buttons for mouse input and updates them. A point is tested against each
 * visible button's last drawn rectangle, with the right and bottom edges excluded. A press sets
 * every hit button to pressed and runs its handlers, and a hover sets each visible button to hover
 * or normal. DragOnPress decides from the frame's drag type whether a press moves the window.
 */
#include "skin_mouse.h"

#include <cstdlib>
#include <cwctype>

#include "log.h"

namespace lumora {

int FrameMouseY(const UIFrame& frame, int y, const SkinWindowMetrics& metrics) {
  if (!frame.fixPosition) return y;
  // A fixed-position frame shifts the point by the non-client height minus one side border. For
  // example, a 816x639 window with a 800x600 client gives side = 8, so y becomes y + 39 - 8 = y +
  // 31.
  const int side = std::abs((metrics.windowWidth - metrics.clientWidth) / 2);
  return y + (metrics.windowHeight - metrics.clientHeight) - side;
}

bool ButtonHit(const UIButton& button, int x, int y) {
  if (!button.visible) return false;
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  // The test is half-open: a button 100 wide at drawX 10 covers x from 10 to 109.
  return fx >= button.drawX && fx < button.drawX + button.drawWidth && fy >= button.drawY &&
         fy < button.drawY + button.drawHeight;
}

std::vector<UIButton*> ButtonsAt(const UIFrame& frame, int x, int y) {
  std::vector<UIButton*> hit;
  for (UIButton* button : frame.Buttons()) {
    if (ButtonHit(*button, x, y)) hit.push_back(button);
  }
  return hit;
}

bool PressButtons(const UIFrame& frame, int x, int y, SkinMouseButton which,
                  const std::function<void(const std::wstring&)>& openUrl) {
  const std::vector<UIButton*> hit = ButtonsAt(frame, x, y);
  // Every overlapping button is pressed and fires, in frame order, not only the topmost one.
  for (UIButton* button : hit) {
    button->state = UIButton::kPressed;
    if (which == SkinMouseButton::kLeft) {
      LogDebug(L"左键点击按钮:" + button->name);
      if (button->onLeftClick) button->onLeftClick();
      if (button->isUrl && openUrl) openUrl(button->param);
    } else {
      LogDebug(L"右键点击按钮:" + button->name);
      if (button->onRightClick) button->onRightClick();
    }
  }
  return !hit.empty();
}

SkinDragDecision DragOnPress(const UIFrame& frame, int y, bool webMode) {
  SkinDragDecision decision;
  // dragType 0 drags from anywhere, 1 only at or above dragHeight, and other values never drag.
  // Web mode reports the drag area but starts no drag.
  decision.fullWindowDrag = frame.dragType == 0 || (frame.dragType == 1 && y <= frame.dragHeight);
  decision.startDrag = decision.fullWindowDrag && !webMode;
  return decision;
}

bool HoverButtons(const UIFrame& frame, int x, int y) {
  bool any = false;
  for (UIButton* button : frame.Buttons()) {
    if (!button->visible) continue;  // a hidden button keeps its state
    const bool hit = ButtonHit(*button, x, y);
    button->state = hit ? UIButton::kHover : UIButton::kNormal;
    any = any || hit;
  }
  return any;
}

void ResetButtonStates(const UIFrame& frame) {
  for (UIButton* button : frame.Buttons()) button->state = UIButton::kNormal;
}

bool IsWebAddress(const std::wstring& param) {
  const auto starts = [&](const std::wstring& prefix) {
    if (param.size() <= prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      if (std::towlower(param[i]) != prefix[i]) return false;
    }
    return true;
  };
  return starts(L"http://") || starts(L"https://");
}

}  // namespace lumora
