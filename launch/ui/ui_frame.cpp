/*
 * Keeps a frame's widgets in two views: an owning list in the order they were added, and per-kind
 * name tables that hold raw pointers into that list, each table behind its own mutex. SkinFrames
 * likewise owns every frame it was ever given, alongside a name index that Replace rebuilds, and a
 * file-scope pointer records the frame being shown.
 */
#include "ui_frame.h"

#include "text.h"

namespace lumora {

template <typename T>
void UIFrame::Insert(Table<T>& table, T* widget) {
  // Unnamed widgets never enter a table, so they can't be found by name or be hit as buttons.
  if (widget->name.empty()) return;
  std::lock_guard<std::mutex> guard(table.lock);
  // emplace leaves an existing key alone, and names that convert to the same 8-bit text share one
  // key.
  table.byName.emplace(ToAnsi(widget->name), widget);  // first one wins
}

template <typename T>
T* UIFrame::Find(const Table<T>& table, const std::wstring& widgetName) {
  std::lock_guard<std::mutex> guard(table.lock);
  const auto found = table.byName.find(ToAnsi(widgetName));
  return found == table.byName.end() ? nullptr : found->second;
}

void UIFrame::Add(std::unique_ptr<UIWidget> widget) {
  UIWidget* raw = widget.get();
  widgets_.push_back(std::move(widget));
  // Kinds are tested in this order, and a widget enters at most one table; any other kind exists
  // only in the paint list.
  if (auto* item = dynamic_cast<UIBackground*>(raw)) {
    background = item;
  } else if (auto* button = dynamic_cast<UIButton*>(raw)) {
    Insert(buttons_, button);
  } else if (auto* label = dynamic_cast<UILabel*>(raw)) {
    Insert(labels_, label);
  } else if (auto* sprite = dynamic_cast<UISprite*>(raw)) {
    Insert(sprites_, sprite);
  } else if (auto* bar = dynamic_cast<UIProgress*>(raw)) {
    Insert(progress_, bar);
  }
}

UIButton* UIFrame::FindButton(const std::wstring& widgetName) const {
  return Find(buttons_, widgetName);
}
UILabel* UIFrame::FindLabel(const std::wstring& widgetName) const {
  return Find(labels_, widgetName);
}
UISprite* UIFrame::FindSprite(const std::wstring& widgetName) const {
  return Find(sprites_, widgetName);
}
UIProgress* UIFrame::FindProgress(const std::wstring& widgetName) const {
  return Find(progress_, widgetName);
}

// This takes no lock, unlike the tables.
std::vector<UIWidget*> UIFrame::Widgets() const {
  std::vector<UIWidget*> all;
  all.reserve(widgets_.size());
  for (const auto& widget : widgets_) all.push_back(widget.get());
  return all;
}

std::vector<UIButton*> UIFrame::Buttons() const {
  std::lock_guard<std::mutex> guard(buttons_.lock);
  std::vector<UIButton*> all;
  all.reserve(buttons_.byName.size());
  // The result is in map order, that is the names' byte order, not paint order.
  for (const auto& entry : buttons_.byName) all.push_back(entry.second);
  return all;
}

void SkinFrames::Replace(std::vector<std::unique_ptr<UIFrame>> frames) {
  std::lock_guard<std::mutex> guard(lock_);
  // Only the index is cleared; owned_ keeps every earlier frame, so old pointers stay valid.
  byName_.clear();
  for (auto& frame : frames) {
    byName_.emplace(ToAnsi(frame->name), frame.get());  // the first frame of a name wins
    owned_.push_back(std::move(frame));
  }
}

UIFrame* SkinFrames::Find(const std::wstring& frameName) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto found = byName_.find(ToAnsi(frameName));
  return found == byName_.end() ? nullptr : found->second;
}

size_t SkinFrames::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return byName_.size();
}

SkinFrames& TheSkinFrames() {
  static SkinFrames frames;  // lives until the process ends
  return frames;
}

namespace {
UIFrame* current_frame = nullptr;
}  // namespace

UIFrame* CurrentFrame() { return current_frame; }
void SetCurrentFrameRef(UIFrame* frame) { current_frame = frame; }
float CurrentFrameScale() { return current_frame ? current_frame->scale : 1.0f; }

}  // namespace lumora
