// The skin's widget model: UIWidget and its five kinds. Widgets are built by
// LoadSkin (skin_loader.h) and used on the main window's thread only.
//
// Drawing and image loading belong to the platform: a widget reaches them
// through SkinEnvironment, and draws onto a SkinCanvas, both defined by the
// window layer. The model itself needs neither GDI+ nor a window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "skin_rules.h"

namespace lumora {

class SkinCanvas;  // the surface a frame is painted on (window layer)

// A loaded picture; the window layer's images derive from it.
class SkinImage {
 public:
  virtual ~SkinImage() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
};

// What widgets need from around them. The window layer implements it;
// tests use a fake.
class SkinEnvironment {
 public:
  virtual ~SkinEnvironment() = default;
  // The image `src` (relative to the UI resource folder), or null after
  // logging that it is missing.
  virtual std::shared_ptr<SkinImage> LoadImage(const std::wstring& src) = 0;
  // The main window's outer size, the size positions resolve against.
  virtual int WindowWidth() = 0;
  virtual int WindowHeight() = 0;
};

// The operations in their fixed order: Show, Hide, Load, Draw, Layout, then
// the overridable steps OnShow, OnHide, LoadResources, Paint.
class UIWidget {
 public:
  explicit UIWidget(SkinEnvironment& environment) : environment_(environment) {}
  UIWidget(const UIWidget&) = delete;
  UIWidget& operator=(const UIWidget&) = delete;

  virtual void Show();
  virtual void Hide();
  // Once: LoadResources, then Layout.
  virtual void Load();
  virtual void Draw(SkinCanvas& canvas);
  // Resolves the position against the main window's size.
  virtual void Layout();
  virtual void OnShow() {}
  virtual void OnHide() {}
  virtual void LoadResources() {}
  virtual void Paint(SkinCanvas& canvas) {}
  virtual ~UIWidget() = default;

  std::wstring name;
  int posType = kPosTopLeft;
  SkinPoint position;
  int pivot = kPivotNone;
  SkinPoint resolved;
  bool loaded = false;
  bool visible = true;

 protected:
  SkinEnvironment& environment_;
};

enum SkinFitMode : int { kFitNone = 0, kFitScale = 1, kFitWidth = 2 };

struct SkinSizeF {
  float width = 0, height = 0;
};

// Painting (ui_widgets_paint.cpp) scales by the current frame's scale.
class UIBackground : public UIWidget {
 public:
  using UIWidget::UIWidget;
  void LoadResources() override;
  // The image stretched to its (fitmode-scaled) size; centred on the
  // position with pivot Center.
  void Paint(SkinCanvas& canvas) override;

  std::wstring src;
  int fitmode = kFitNone;
  std::shared_ptr<SkinImage> image;
};

class UIButton : public UIWidget {
 public:
  using UIWidget::UIWidget;
  // Takes the three images; the drawing size is the normal image's.
  void LoadResources() override;
  // The state's image into the drawing rectangle, which moves to the
  // resolved position; pressed and hover through their colour matrices.
  void Paint(SkinCanvas& canvas) override;

  enum State : int { kNormal = 0, kPressed = 1, kHover = 2 };

  std::wstring normalsrc, hoversrc, presssrc;
  bool isUrl = false;  // type="Url"
  std::wstring param;
  float drawX = 0, drawY = 0, drawWidth = 0, drawHeight = 0;
  int state = kNormal;
  std::shared_ptr<SkinImage> normal, hover, pressed;
  // The actions the frame modes bind; empty until a frame is made current.
  // The mouse handling calls them on the press.
  std::function<void()> onLeftClick, onRightClick;
};

class UISprite : public UIWidget {
 public:
  using UIWidget::UIWidget;
  void LoadResources() override;
  // The image at its drawn size (see DrawnSize); pivots Bottom and Center.
  void Paint(SkinCanvas& canvas) override;
  // Width x forceScaleWidth (truncated) by height, then scaled by fitmode.
  // Zero without an image.
  SkinSizeF DrawnSize() const;

  std::wstring src;
  int fitmode = kFitNone;
  float forceScaleWidth = 1.0f;
  std::shared_ptr<SkinImage> image;
};

class UILabel : public UIWidget {
 public:
  using UIWidget::UIWidget;

  enum Style : int { kNormalStyle = 0, kBold = 1 };

  int size = 12;
  int style = kNormalStyle;
  uint32_t color = 0xFFFFFFFFu;
  bool border = false;  // outlined text
  float lastX = 0, lastY = 0;
  std::wstring text;

  // Measures the text, applies pivots Bottom and Right, stores the origin
  // and draws the text (outlined with `border`).
  void Paint(SkinCanvas& canvas) override;
};

// A bar of up to three child sprites it owns; they are in no frame table.
class UIProgress : public UIWidget {
 public:
  using UIWidget::UIWidget;
  void OnShow() override;
  void OnHide() override;
  void LoadResources() override;
  // Background, foreground (squeezed to `value` of its width) and spe
  // (moved right by value x the foreground's width), each placed by its
  // own position relative to the bar's.
  void Paint(SkinCanvas& canvas) override;

  std::unique_ptr<UISprite> foreground, background, spe;
  float value = 0;  // the filled fraction, 0 to 1
};

}  // namespace lumora
