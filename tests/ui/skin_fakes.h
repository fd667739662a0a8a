// Fakes for painting and mouse tests: images that are only a name and a
// size, an environment that hands them out, and a canvas that records what
// it is asked to draw.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "skin_canvas.h"
#include "skin_loader.h"
#include "text.h"
#include "ui_frame.h"

namespace lumora::test {

class NamedImage : public SkinImage {
 public:
  NamedImage(std::wstring name, int width, int height)
      : name(std::move(name)), width_(width), height_(height) {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  const std::wstring name;

 private:
  int width_, height_;
};

// Images exist for the names in `sizes`; the window is 980 x 650.
class SizedImages : public SkinEnvironment {
 public:
  explicit SizedImages(std::map<std::wstring, std::pair<int, int>> sizes)
      : sizes_(std::move(sizes)) {}
  std::shared_ptr<SkinImage> LoadImage(const std::wstring& src) override {
    const auto found = sizes_.find(src);
    if (found == sizes_.end()) return nullptr;
    return std::make_shared<NamedImage>(src, found->second.first, found->second.second);
  }
  int WindowWidth() override { return 980; }
  int WindowHeight() override { return 650; }

 private:
  std::map<std::wstring, std::pair<int, int>> sizes_;
};

// Each call becomes one line, e.g. "image bg.png 10,20 100x50 normal" or
// "text hi 4,5 12/0/ffffffff"; a text measures 10 px per character by its
// size in height.
class RecordingCanvas : public SkinCanvas {
 public:
  void DrawImage(const SkinImage& image, const SkinRect& dest, SkinColorMode mode) override {
    static const char* const kModes[] = {"normal", "pressed", "hover"};
    calls.push_back("image " + ToUtf8(static_cast<const NamedImage&>(image).name) + " " +
                    Number(dest.x) + "," + Number(dest.y) + " " + Number(dest.width) + "x" +
                    Number(dest.height) + " " + kModes[static_cast<int>(mode)]);
  }
  SkinSizeF MeasureText(const std::wstring& text, const SkinTextStyle& style) override {
    return {10.0f * static_cast<float>(text.size()), static_cast<float>(style.size)};
  }
  void DrawText(const std::wstring& text, float x, float y, const SkinTextStyle& style) override {
    calls.push_back("text " + Describe(text, x, y, style));
  }
  void DrawOutlinedText(const std::wstring& text, float x, float y,
                        const SkinTextStyle& style) override {
    calls.push_back("outlined " + Describe(text, x, y, style));
  }

  std::vector<std::string> calls;

 private:
  static std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
  }
  static std::string Describe(const std::wstring& text, float x, float y,
                              const SkinTextStyle& style) {
    char look[40];
    std::snprintf(look, sizeof look, "%d/%d/%08x", style.size, style.style, style.color);
    return ToUtf8(text) + " " + Number(x) + "," + Number(y) + " " + look;
  }
};

// The frames of `xml` with every widget loaded against `environment`.
inline std::vector<std::unique_ptr<UIFrame>> LoadedFrames(const char* xml,
                                                          SkinEnvironment& environment) {
  auto frames = ParseSkin(xml, environment);
  for (auto& frame : frames) {
    for (UIWidget* widget : frame->Widgets()) widget->Load();
  }
  return frames;
}

}  // namespace lumora::test
