/*
 * Implements the widget base operations. Show and Hide set the visibility and then call their
 * hooks. Load runs LoadResources and Layout at most once, and Draw paints only widgets that are
 * both loaded and visible. The resource loaders take their images through the environment. A
 * progress bar forwards show, hide and load to each child sprite it has.
 */
#include "ui_widgets.h"

namespace lumora {

void UIWidget::Show() {
  visible = true;
  OnShow();
}

void UIWidget::Hide() {
  visible = false;
  OnHide();
}

void UIWidget::Load() {
  if (loaded) return;
  LoadResources();
  Layout();
  loaded = true;
}

void UIWidget::Draw(SkinCanvas& canvas) {
  if (loaded && visible) Paint(canvas);
}

void UIWidget::Layout() {
  resolved = ResolveSkinPosition(posType, position, environment_.WindowWidth(),
                                 environment_.WindowHeight(), name);
}

void UIBackground::LoadResources() { image = environment_.LoadImage(src); }

void UIButton::LoadResources() {
  normal = environment_.LoadImage(normalsrc);
  hover = environment_.LoadImage(hoversrc);
  pressed = environment_.LoadImage(presssrc);
  // Without a normal image the button is sized 0 x 0, and its Paint then draws nothing, even in
  // the hover or pressed state.
  drawWidth = normal ? static_cast<float>(normal->Width()) : 0;
  drawHeight = normal ? static_cast<float>(normal->Height()) : 0;
}

void UISprite::LoadResources() { image = environment_.LoadImage(src); }

void UIProgress::OnShow() {
  for (UISprite* child : {foreground.get(), background.get(), spe.get()}) {
    if (child) child->Show();
  }
}

void UIProgress::OnHide() {
  for (UISprite* child : {foreground.get(), background.get(), spe.get()}) {
    if (child) child->Hide();
  }
}

void UIProgress::LoadResources() {
  for (UISprite* child : {foreground.get(), background.get(), spe.get()}) {
    if (child) child->Load();
  }
}

}  // namespace lumora
