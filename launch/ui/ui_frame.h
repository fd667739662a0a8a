// UIFrame: one whole-window layout of the skin, with its widgets in paint
// order and four name tables; and the process-wide frame table LoadSkin
// fills. Name tables are keyed by the name's 8-bit (code-page) form and are
// insert-if-absent: the first widget of a name stays the one found.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "skin_rules.h"
#include "ui_widgets.h"

namespace lumora {

class UIFrame {
 public:
  std::wstring name;
  UIBackground* background = nullptr;  // the frame's last UIBackground
  bool fixPosition = false;
  int dragType = 0;  // 0: the whole window drags, 1: a top band of dragHeight
  int dragHeight = 0;
  bool useBackgroundSize = false;
  SkinBorder border;
  float scale = 1.0f;
  int surfaceWidth = 0, surfaceHeight = 0;
  bool widgetsLoaded = false;

  // Takes the widget into the paint-order list and, by kind, into its table.
  void Add(std::unique_ptr<UIWidget> widget);

  UIButton* FindButton(const std::wstring& widgetName) const;
  UILabel* FindLabel(const std::wstring& widgetName) const;
  UISprite* FindSprite(const std::wstring& widgetName) const;
  UIProgress* FindProgress(const std::wstring& widgetName) const;
  // Every widget in document (paint) order.
  std::vector<UIWidget*> Widgets() const;
  // The button table's buttons (the first of each name): the ones the mouse
  // can hit.
  std::vector<UIButton*> Buttons() const;

 private:
  template <typename T>
  struct Table {
    mutable std::mutex lock;
    std::map<std::string, T*> byName;
  };
  template <typename T>
  static void Insert(Table<T>& table, T* widget);
  template <typename T>
  static T* Find(const Table<T>& table, const std::wstring& widgetName);

  std::vector<std::unique_ptr<UIWidget>> widgets_;
  Table<UIButton> buttons_;
  Table<UILabel> labels_;
  Table<UISprite> sprites_;
  Table<UIProgress> progress_;
};

// The frame table. Frames live until the process ends: the table is
// emptied, not freed, when the skin is read again, so a frame pointer taken
// earlier stays valid.
class SkinFrames {
 public:
  // Empties the table (the frames stay alive) and enters `frames` in order;
  // a frame whose name is in the table already is not entered.
  void Replace(std::vector<std::unique_ptr<UIFrame>> frames);
  UIFrame* Find(const std::wstring& frameName) const;
  size_t Count() const;

 private:
  mutable std::mutex lock_;
  std::map<std::string, UIFrame*> byName_;
  std::vector<std::unique_ptr<UIFrame>> owned_;
};

// The process's frame table.
SkinFrames& TheSkinFrames();

// The frame being shown; null until the skin is read and a frame chosen.
// Main thread only.
UIFrame* CurrentFrame();
// Makes `frame` the one painted and hit-tested (frame modes call this).
void SetCurrentFrameRef(UIFrame* frame);
// The current frame's scale; 1 without a current frame.
float CurrentFrameScale();

}  // namespace lumora
