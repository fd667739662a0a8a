// The default skin the build draws (bin/skin): it reads as the launcher
// reads it, every frame the launcher switches to is there with every
// widget the launcher looks up by name, and every image it names exists.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "file_io.h"
#include "skin_loader.h"
#include "text.h"

#ifndef LUMORA_DEFAULT_SKIN_DIR
#error "LUMORA_DEFAULT_SKIN_DIR names the folder the build draws the default skin into"
#endif

namespace lumora {
namespace {

// Any image that exists is reported as 1 x 1, since these tests only need to know that it exists.
class SizedImage : public SkinImage {
 public:
  int Width() const override { return 1; }
  int Height() const override { return 1; }
};

// Images are the skin folder's files; the window is the launcher's 980 x 650.
class FolderEnvironment : public SkinEnvironment {
 public:
  explicit FolderEnvironment(std::wstring folder) : folder_(std::move(folder)) {}
  std::shared_ptr<SkinImage> LoadImage(const std::wstring& src) override {
    // An empty name counts as missing, like a file absent from the folder; each miss is kept once
    // in UTF-8 and null is returned.
    if (!src.empty() && FileExists(folder_ + src)) return std::make_shared<SizedImage>();
    missing.insert(ToUtf8(src));
    return nullptr;
  }
  int WindowWidth() override { return 980; }
  int WindowHeight() override { return 650; }

  std::set<std::string> missing;

 private:
  std::wstring folder_;
};

// The trailing slash lets file and image names be appended directly.
std::wstring SkinDir() { return FromUtf8(LUMORA_DEFAULT_SKIN_DIR) + L"/"; }

std::vector<std::unique_ptr<UIFrame>> ReadDefaultSkin(FolderEnvironment& environment) {
  std::string xml;
  // EXPECT rather than ASSERT, so a failed read is reported and the parse still runs on whatever
  // was read, giving its error too.
  EXPECT_TRUE(ReadFileBytes(SkinDir() + L"uiconfig.xml", xml)) << LUMORA_DEFAULT_SKIN_DIR;
  std::string error;
  auto frames = ParseSkin(xml, environment, &error);
  EXPECT_TRUE(error.empty()) << error;
  return frames;
}

const UIFrame* FindFrame(const std::vector<std::unique_ptr<UIFrame>>& frames,
                         const std::wstring& name) {
  for (const auto& frame : frames) {
    // The first frame with the name wins; null lets the caller fail its assertion.
    if (frame->name == name) return frame.get();
  }
  return nullptr;
}

// One frame's required widget names by kind; an empty list requires nothing of that kind.
struct Expected {
  const wchar_t* frame;
  std::vector<const wchar_t*> buttons, labels, progress;
};

// What the frame modes and the loading screen look up by name.
const std::vector<Expected> kExpected = {
    {L"normal", {L"min", L"close"}, {L"msg", L"phoneNum", L"microVersion"}, {L"loading"}},
    {L"stretch",
     {L"min", L"close", L"max", L"restore", L"refresh", L"boss"},
     {L"msg", L"msgLoading", L"localVer", L"serverVer", L"speed", L"helpInfo", L"about",
      L"microVer"},
     {L"loadingup", L"loadingdown"}},
    {L"gaming",
     {L"min", L"close", L"max", L"restore", L"refresh", L"boss"},
     {L"msgLoading", L"about"},
     {L"loadingdown"}},
    {L"stretch_web",
     {},
     {L"msg", L"msgLoading", L"localVer", L"serverVer", L"speed", L"helpInfo"},
     {L"loadingup", L"loadingdown"}},
    {L"gaming_web", {}, {L"msgLoading"}, {L"loadingdown"}},
};

TEST(DefaultSkin, EveryFrameHasTheWidgetsTheLauncherLooksUp) {
  FolderEnvironment environment(SkinDir());
  const auto frames = ReadDefaultSkin(environment);
  for (const Expected& expected : kExpected) {
    // Every failure below is tagged with the frame's name.
    SCOPED_TRACE(ToUtf8(expected.frame));
    const UIFrame* frame = FindFrame(frames, expected.frame);
    ASSERT_NE(frame, nullptr);
    for (const wchar_t* name : expected.buttons) {
      EXPECT_NE(frame->FindButton(name), nullptr) << "button " << ToUtf8(name);
    }
    for (const wchar_t* name : expected.labels) {
      EXPECT_NE(frame->FindLabel(name), nullptr) << "label " << ToUtf8(name);
    }
    for (const wchar_t* name : expected.progress) {
      const UIProgress* bar = frame->FindProgress(name);
      // ASSERT ends the test here, because the next lines read through the bar pointer.
      ASSERT_NE(bar, nullptr) << "progress " << ToUtf8(name);
      EXPECT_NE(bar->background, nullptr) << ToUtf8(name) << " has no track";
      EXPECT_NE(bar->foreground, nullptr) << ToUtf8(name) << " has no fill";
    }
  }
}

TEST(DefaultSkin, EveryImageItNamesExists) {
  FolderEnvironment environment(SkinDir());
  const auto frames = ReadDefaultSkin(environment);
  ASSERT_FALSE(frames.empty());
  for (const auto& frame : frames) {
    // The test depends on each widget's Load asking the environment for its images, so missing is
    // complete only after this loop.
    for (UIWidget* widget : frame->Widgets()) widget->Load();
  }
  // One failure is reported per missing name, and the set lists each name only once.
  for (const std::string& src : environment.missing) ADD_FAILURE() << "missing image " << src;
  std::string version;
  // The skin folder must also hold a non-empty version.txt.
  ASSERT_TRUE(ReadFileBytes(SkinDir() + L"version.txt", version));
  EXPECT_FALSE(version.empty());
}

}  // namespace
}  // namespace lumora
