// A skin environment for tests: every image exists (40 x 20) and the
// window is 980 x 650; frames come from a small XML text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "skin_loader.h"

namespace lumora::test {

class FakeImage : public SkinImage {
 public:
  int Width() const override { return 40; }
  int Height() const override { return 20; }
};

class AllImages : public SkinEnvironment {
 public:
  std::shared_ptr<SkinImage> LoadImage(const std::wstring&) override {
    return std::make_shared<FakeImage>();
  }
  int WindowWidth() override { return 980; }
  int WindowHeight() override { return 650; }
};

// The frames of `xml`, kept alive with their environment.
struct FakeSkin {
  explicit FakeSkin(std::string_view xml) : frames(ParseSkin(xml, environment)) {}
  UIFrame& Frame(const std::wstring& name) {
    for (auto& frame : frames) {
      if (frame->name == name) return *frame;
    }
    static UIFrame none;
    return none;
  }
  AllImages environment;
  std::vector<std::unique_ptr<UIFrame>> frames;
};

}  // namespace lumora::test
