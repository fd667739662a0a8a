/*
 * Tests that turn skin XML into frames and widgets, and that resolve and load those widgets
 * against a fake environment. ParseSkin parses text into a list of frames, each keeping its
 * widgets in document order plus per-kind tables that keep the first widget of a name. Widget Load
 * resolves positions against the environment's 980 x 650 window and requests images through
 * LoadImage. LoadSkin reads uiconfig.xml from a directory into the shared TheSkinFrames table,
 * which stays filled between tests and is replaced by each reload, so the two LoadSkin tests each
 * load first before checking.
 */
#include "skin_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "log_capture.h"
#include "test_support.h"
#include "text.h"

namespace lumora {
namespace {

// A fixed-size image; only its width and height are ever read.
class FakeImage : public SkinImage {
 public:
  FakeImage(int width, int height) : width_(width), height_(height) {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }

 private:
  int width_, height_;
};

// Images exist for the names in `present`; the window is 980 x 650.
class FakeEnvironment : public SkinEnvironment {
 public:
  // Every requested name is recorded, even one that has no image, so a test can tell which sources
  // were asked for at all.
  std::shared_ptr<SkinImage> LoadImage(const std::wstring& src) override {
    loaded.insert(src);
    if (!present.count(src)) return nullptr;
    // Every present image is 40 x 20, which is why the close button's drawWidth comes out as 40.
    return std::make_shared<FakeImage>(40, 20);
  }
  int WindowWidth() override { return 980; }
  int WindowHeight() override { return 650; }

  std::set<std::wstring> present;
  std::set<std::wstring> loaded;
};

// The fixture holds duplicate widget names, an unknown element, a sprite with an empty name,
// progress children whose roles differ only by letter case or repeat, a second "normal" frame and
// a non-frame element.
constexpr char kSkin[] = R"(<?xml version="1.0" encoding="gb2312"?>
<skin>
  <frame name="normal" dragType="rect" dragHeight="40" border="1,2,3,4" useBackgroundSize="true">
    <UIBackground name="bg" src="bg.png" fitmode="scale"/>
    <UIButton name="close" normalsrc="close.png" hoversrc="close_h.png" presssrc="close_p.png"
              x="-40" y="0" posType="TopRight"/>
    <UIButton name="close" normalsrc="other.png" x="1" y="1"/>
    <UIButton name="help" type="Url" param="http://example.invalid/" show="false"/>
    <UILabel name="about" text="v1" x="-50" y="30" posType="Bottom" size="14px" style="Bold"
             color="0,128,255" border="true"/>
    <UILabel name="msg" color="255,0"/>
    <UIProgress name="loading" x="10" y="-30" posType="BottomLeft" show="false">
      <UISprite name="foreground" src="fg.png"/>
      <UISprite name="Foreground" src="dropped.png"/>
      <UISprite name="background" src="back1.png"/>
      <UISprite name="background" src="back2.png" forceScaleWidth="0.5"/>
    </UIProgress>
    <Unknown name="x"/>
    <UISprite name="" src="anonymous.png"/>
  </frame>
  <frame name="stretch" dragHeight="30" fixPosition="true"/>
  <frame name="normal"><UILabel name="second"/></frame>
  <notaframe name="x"/>
</skin>)";

TEST(SkinLoader, FramesWidgetsAndAttributes) {
  FakeEnvironment environment;
  std::string error;
  auto frames = ParseSkin(kSkin, environment, &error);
  ASSERT_TRUE(error.empty()) << error;
  // Three frames: the non-frame element is skipped, but the repeated "normal" frame is still
  // parsed as a frame of its own.
  ASSERT_EQ(frames.size(), 3u);
  const UIFrame& normal = *frames[0];
  EXPECT_EQ(normal.name, L"normal");
  // dragType "rect" is read as 1.
  EXPECT_EQ(normal.dragType, 1);
  EXPECT_EQ(normal.dragHeight, 40);
  EXPECT_TRUE(normal.useBackgroundSize);
  EXPECT_TRUE(normal.border.present);
  // The third number of border="1,2,3,4" is the left side; the strip test elsewhere reads the list
  // as top, bottom, left, right.
  EXPECT_EQ(normal.border.left, 3);
  ASSERT_NE(normal.background, nullptr);
  // The background counts among the painted widgets: bg, both closes, help, about, msg, loading
  // and the unnamed sprite make 8.
  EXPECT_EQ(normal.background->fitmode, kFitScale);
  // Every widget is painted, in document order; unknown elements are not.
  EXPECT_EQ(normal.Widgets().size(), 8u);

  // First one of a name wins the table.
  ASSERT_NE(normal.FindButton(L"close"), nullptr);
  EXPECT_EQ(normal.FindButton(L"close")->normalsrc, L"close.png");
  EXPECT_EQ(normal.FindButton(L"close")->posType, kPosTopRight);
  // The unnamed sprite is painted but is held in no table.
  EXPECT_EQ(normal.FindSprite(L""), nullptr);
  const UIButton* help = normal.FindButton(L"help");
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isUrl);
  EXPECT_FALSE(help->visible);

  const UILabel* about = normal.FindLabel(L"about");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->size, 14);
  EXPECT_EQ(about->style, UILabel::kBold);
  // "0,128,255" becomes opaque ARGB: alpha FF, red 00, green 80, blue FF.
  EXPECT_EQ(about->color, 0xFF0080FFu);
  EXPECT_TRUE(about->border);
  // A colour with only two components falls back to opaque white, and a missing size gives 12.
  EXPECT_EQ(normal.FindLabel(L"msg")->color, 0xFFFFFFFFu);
  EXPECT_EQ(normal.FindLabel(L"msg")->size, 12);

  // Progress children by exact role; a later child of a role replaces.
  UIProgress* loading = normal.FindProgress(L"loading");
  ASSERT_NE(loading, nullptr);
  // "Foreground" with a capital letter matches no role, so the first exact "foreground" stays.
  ASSERT_NE(loading->foreground, nullptr);
  EXPECT_EQ(loading->foreground->src, L"fg.png");
  ASSERT_NE(loading->background, nullptr);
  EXPECT_EQ(loading->background->src, L"back2.png");
  EXPECT_FLOAT_EQ(loading->background->forceScaleWidth, 0.5f);
  // No child took the "spe" role, so it stays null.
  EXPECT_EQ(loading->spe, nullptr);
  EXPECT_FALSE(loading->visible);
  EXPECT_FALSE(loading->foreground->visible) << "hiding the bar hides its children";
  // Show on the bar makes its children visible again.
  loading->Show();
  EXPECT_TRUE(loading->foreground->visible);

  // dragHeight counts only with dragType "rect".
  EXPECT_EQ(frames[1]->dragType, 0);
  EXPECT_EQ(frames[1]->dragHeight, 0);
  EXPECT_TRUE(frames[1]->fixPosition);
}

TEST(SkinLoader, LoadResolvesPositionsAndTakesImages) {
  FakeEnvironment environment;
  environment.present = {L"close.png", L"bg.png", L"fg.png"};
  auto frames = ParseSkin(kSkin, environment);
  ASSERT_FALSE(frames.empty());
  UIFrame& normal = *frames[0];
  for (UIWidget* widget : normal.Widgets()) widget->Load();
  UIButton* close = normal.FindButton(L"close");
  EXPECT_TRUE(close->loaded);
  // x -40 from the top right of a 980-wide window gives 980 − 40 = 940, with y 0.
  EXPECT_EQ(close->resolved, (SkinPoint{940, 0}));
  EXPECT_FLOAT_EQ(close->drawWidth, 40);
  EXPECT_NE(close->normal, nullptr);
  EXPECT_EQ(close->hover, nullptr) << "a missing image leaves none";
  // The Bottom label is placed 50 left of the centre, 980 / 2 − 50 = 440, and y 30 is kept.
  EXPECT_EQ(normal.FindLabel(L"about")->resolved, (SkinPoint{440, 30}));
  UIProgress* loading = normal.FindProgress(L"loading");
  // BottomLeft with y -30 gives 650 − 30 = 620.
  EXPECT_EQ(loading->resolved, (SkinPoint{10, 620}));
  EXPECT_TRUE(loading->foreground->loaded);
  // back2.png was requested even though it is absent, and dropped.png never was, because its child
  // was discarded at parse time.
  EXPECT_TRUE(environment.loaded.count(L"back2.png"));
  EXPECT_FALSE(environment.loaded.count(L"dropped.png"));
}

TEST(SkinLoader, TheFrameTableKeepsTheFirstFrameOfAName) {
  FakeEnvironment environment;
  test::TempDir dir;
  test::WriteAll(dir / L"uiconfig.xml", kSkin);
  // The count is of distinct frame names, "normal" and "stretch", not of the three parsed frames.
  EXPECT_EQ(LoadSkin(dir.Path(), environment), 2u);
  UIFrame* normal = TheSkinFrames().Find(L"normal");
  ASSERT_NE(normal, nullptr);
  EXPECT_EQ(normal->FindLabel(L"second"), nullptr);
  EXPECT_NE(normal->FindLabel(L"about"), nullptr);
  EXPECT_NE(TheSkinFrames().Find(L"stretch"), nullptr);
  EXPECT_EQ(TheSkinFrames().Find(L"gaming"), nullptr);
}

// A missing or broken file is never fatal: an empty table and a log line.
TEST(SkinLoader, MissingOrBrokenFilesGiveAnEmptyTable) {
  FakeEnvironment environment;
  test::TempDir dir;
  test::WriteAll(dir / L"uiconfig.xml", kSkin);
  // Loads a good skin first, so that each failing case below is shown to empty a filled table.
  ASSERT_EQ(LoadSkin(dir.Path(), environment), 2u);
  UIFrame* kept = TheSkinFrames().Find(L"normal");

  struct Case {
    const char* name;
    const char* content;  // null: no file
    const wchar_t* logged;
  } cases[] = {
      {"missing", nullptr, L"读取皮肤配置文件失败"},
      {"not xml", "frame name=normal", L"皮肤配置文件格式错误"},
      {"cut short", "<skin><frame name=\"normal\"><UILabel name=", L"皮肤配置文件格式错误"},
      {"empty", "", L"皮肤配置文件格式错误"},
  };
  for (const Case& c : cases) {
    test::TempDir other;
    if (c.content) test::WriteAll(other / L"uiconfig.xml", c.content);
    test::LogCapture log;
    // Every failure returns 0, empties the table and logs its message exactly once.
    EXPECT_EQ(LoadSkin(other.Path(), environment), 0u) << c.name;
    EXPECT_EQ(TheSkinFrames().Find(L"normal"), nullptr) << c.name;
    EXPECT_EQ(log.Count(c.logged), 1) << c.name;
  }
  // A frame taken before the reload is still alive.
  EXPECT_EQ(kept->name, L"normal");
}

}  // namespace
}  // namespace lumora
