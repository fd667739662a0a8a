// The widgets' Paint: where each kind lands on the canvas and at what size.
#include <algorithm>

#include "skin_canvas.h"
#include "ui_frame.h"
#include "ui_widgets.h"

namespace lumora {
namespace {

// Multiplies by the current frame's scale: kFitScale scales both sides and kFitWidth only the
// width. For example, 200 x 100 at scale 1.5 gives 300 x 150 or 300 x 100. Any other mode keeps
// the size.
SkinSizeF FitSize(float width, float height, int fitmode) {
  const float scale = CurrentFrameScale();
  if (fitmode == kFitScale) return {width * scale, height * scale};
  if (fitmode == kFitWidth) return {width * scale, height};
  return {width, height};
}

}  // namespace

void UIBackground::Paint(SkinCanvas& canvas) {
  if (!image) return;
  const SkinSizeF size =
      FitSize(static_cast<float>(image->Width()), static_cast<float>(image->Height()), fitmode);
  float x = static_cast<float>(resolved.x);
  float y = static_cast<float>(resolved.y);
  // With pivot Center the image's centre lands on the resolved point; with any other pivot the
  // point is the top-left corner.
  if (pivot == kPivotCenter) {
    x -= size.width / 2;
    y -= size.height / 2;
  }
  canvas.DrawImage(*image, {x, y, size.width, size.height}, SkinColorMode::kNormal);
}

SkinSizeF UISprite::DrawnSize() const {
  if (!image) return {};
  // The width is truncated before fitting: a 101-px image at forceScaleWidth 0.5 is 50 px wide,
  // not 50.5.
  const int width = static_cast<int>(static_cast<float>(image->Width()) * forceScaleWidth);
  return FitSize(static_cast<float>(width), static_cast<float>(image->Height()), fitmode);
}

void UISprite::Paint(SkinCanvas& canvas) {
  if (!image) return;
  const SkinSizeF size = DrawnSize();
  float x = static_cast<float>(resolved.x);
  float y = static_cast<float>(resolved.y);
  // Bottom anchors the bottom centre: a 40 x 20 sprite resolved at (100, 100) is drawn from (80,
  // 80).
  if (pivot == kPivotBottom) {
    x -= size.width / 2;
    y -= size.height;
  } else if (pivot == kPivotCenter) {
    x -= size.width / 2;
    y -= size.height / 2;
  }
  canvas.DrawImage(*image, {x, y, size.width, size.height}, SkinColorMode::kNormal);
}

void UIButton::Paint(SkinCanvas& canvas) {
  // Stored on every paint, so the drawing rectangle follows the resolved position.
  drawX = static_cast<float>(resolved.x);
  drawY = static_cast<float>(resolved.y);
  const SkinRect rect{drawX, drawY, drawWidth, drawHeight};
  if (rect.width <= 0 || rect.height <= 0) return;  // no normal image, nothing to size by
  // A missing pressed or hover image draws nothing for that state; there is no fallback to the
  // normal image.
  if (state == kPressed) {
    if (pressed) canvas.DrawImage(*pressed, rect, SkinColorMode::kPressed);
  } else if (state == kHover) {
    if (hover) canvas.DrawImage(*hover, rect, SkinColorMode::kHover);
  } else if (normal) {
    canvas.DrawImage(*normal, rect, SkinColorMode::kNormal);
  }
}

void UILabel::Paint(SkinCanvas& canvas) {
  const SkinTextStyle look{size, style, color};
  const SkinSizeF bounds = canvas.MeasureText(text, look);
  float x = static_cast<float>(resolved.x);
  float y = static_cast<float>(resolved.y);
  if (pivot == kPivotBottom) {
    x -= bounds.width / 2;
    y -= bounds.height;
  } else if (pivot == kPivotRight) {
    x -= bounds.width;
  }
  // Keeps the origin after the pivot adjustment, which is where the text was actually drawn.
  lastX = x;
  lastY = y;
  if (border) {
    canvas.DrawOutlinedText(text, x, y, look);
  } else {
    canvas.DrawText(text, x, y, look);
  }
}

void UIProgress::Paint(SkinCanvas& canvas) {
  // A value outside 0..1 would mirror or overdraw the bar.
  const float filled = std::clamp(value, 0.0f, 1.0f);
  // spe is shifted by the filled fraction of the foreground image's own width, not its fitted
  // width. For example, a value of 0.3 with a 200-px foreground moves spe 60 px.
  const float foregroundWidth =
      foreground && foreground->image ? static_cast<float>(foreground->image->Width()) : 0;
  struct Part {
    const UISprite* sprite;
    float fraction;
    float shift;
  };
  const Part parts[] = {{background.get(), 1.0f, 0},
                        {foreground.get(), filled, 0},
                        {spe.get(), 1.0f, filled * foregroundWidth}};
  for (const Part& part : parts) {
    const UISprite* child = part.sprite;
    // Each child's own visible flag is honoured here, because the bar draws its children itself
    // rather than through their Draw.
    if (!child || !child->visible || !child->image) continue;
    const SkinSizeF size = child->DrawnSize();
    float x = static_cast<float>(resolved.x);
    float y = static_cast<float>(resolved.y);
    // Only the child's Bottom pivot is applied. It offsets the bar's resolved point, and the
    // child's own resolved point is then added to that as a relative offset.
    if (child->pivot == kPivotBottom) {
      x -= size.width / 2;
      y -= size.height;
    }
    // Squeezed to the fraction, not clipped: the whole image is drawn
    // narrower. The height stays the image's own.
    const SkinRect rect{static_cast<float>(child->resolved.x) + x + part.shift,
                        static_cast<float>(child->resolved.y) + y, size.width * part.fraction,
                        static_cast<float>(child->image->Height())};
    canvas.DrawImage(*child->image, rect, SkinColorMode::kNormal);
  }
}

}  // namespace lumora
