// libFuzzer target for the skin layout file (uiconfig.xml). Any bytes as the
// file. Properties, beyond not crashing:
// - every widget a frame's name tables return carries the name it was found
//   by (in the 8-bit form the tables are keyed by: two wide names may share
//   one), and is one of the frame's widgets;
// - loading a widget resolves its position by the anchor rule, whatever the
//   numbers in the file;
// - the frame table keeps the first frame of each name.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "skin_loader.h"
#include "text.h"

namespace {

using namespace lumora;

void Require(bool condition) {
  if (!condition) std::abort();
}

class Image : public SkinImage {
 public:
  int Width() const override { return 16; }
  int Height() const override { return 8; }
};

class Environment : public SkinEnvironment {
 public:
  std::shared_ptr<SkinImage> LoadImage(const std::wstring& src) override {
    if (src.empty()) return nullptr;
    return std::make_shared<Image>();
  }
  int WindowWidth() override { return 981; }
  int WindowHeight() override { return 651; }
};

bool Contains(const std::vector<UIWidget*>& widgets, const UIWidget* widget) {
  for (const UIWidget* candidate : widgets) {
    if (candidate == widget) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A skin file is a few kilobytes; bound the work per input.
  if (size > 64 * 1024) return 0;
  Environment environment;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::unique_ptr<UIFrame>> frames = ParseSkin(text, environment);
  for (const auto& frame : frames) {
    const std::vector<UIWidget*> widgets = frame->Widgets();
    for (UIWidget* widget : widgets) {
      if (!widget->name.empty()) {
        UIWidget* found = frame->FindButton(widget->name);
        if (!found) found = frame->FindLabel(widget->name);
        if (!found) found = frame->FindSprite(widget->name);
        if (!found) found = frame->FindProgress(widget->name);
        if (found) {
          Require(ToAnsi(found->name) == ToAnsi(widget->name));
          Require(Contains(widgets, found));
        }
      }
      widget->Load();
      Require(widget->loaded);
      Require(widget->resolved ==
              ResolveSkinPosition(widget->posType, widget->position, 981, 651, widget->name));
    }
  }
  // The table: the first frame of a name is the one found.
  std::vector<UIFrame*> raw;
  for (const auto& frame : frames) raw.push_back(frame.get());
  SkinFrames table;
  table.Replace(std::move(frames));
  for (UIFrame* frame : raw) {
    UIFrame* found = table.Find(frame->name);
    UIFrame* first = nullptr;
    for (UIFrame* candidate : raw) {
      if (ToAnsi(candidate->name) == ToAnsi(frame->name)) {
        first = candidate;
        break;
      }
    }
    Require(found != nullptr && found == first);
  }
  return 0;
}
