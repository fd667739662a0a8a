// Where each kind of widget lands on the canvas and at what size, recorded
// by a fake canvas.
#include <gtest/gtest.h>

#include <functional>

#include "skin_canvas.h"
#include "skin_fakes.h"

namespace lumora {
namespace {

using test::RecordingCanvas;
using Calls = std::vector<std::string>;

// A fake image source that answers only these sizes, so "gone.png" has no image and its widget
// draws nothing.
test::SizedImages Images() {
  return test::SizedImages({{L"bg.png", {100, 50}},
                            {L"spr.png", {101, 40}},
                            {L"n.png", {30, 10}},
                            {L"h.png", {32, 12}},
                            {L"p.png", {28, 8}},
                            {L"track.png", {200, 10}},
                            {L"fill.png", {200, 10}},
                            {L"spe.png", {8, 12}}});
}

// The spe sprite sits at the fill's end, offset by (-4, -1). At value 0.25 the 200-wide fill draws
// 50 wide, so spe lands at 100 + 50 - 4 = 146, 199.
constexpr char kBar[] =
    R"(<UIProgress name="bar" x="100" y="200">
         <UISprite name="background" src="track.png"/>
         <UISprite name="foreground" src="fill.png" x="0" y="1"/>
         <UISprite name="spe" src="spe.png" x="-4" y="-1"/>
       </UIProgress>)";

// At scale 0.5 the background measures 100 x 5, and pivot Bottom puts it at 100 - 50 = 50, 200 - 5
// = 195, yet it still draws 10 high.
constexpr char kCentredBar[] =
    R"(<UIProgress name="bar" x="100" y="200">
         <UISprite name="background" src="track.png" fitmode="scale" pivot="Bottom"/>
         <UISprite name="foreground" src="fill.png" forceScaleWidth="0.5"/>
       </UIProgress>)";

// Buttons ignore pivot, so this draws at (5, 6) whatever the pivot.
constexpr char kButton[] =
    R"(<UIButton name="b" normalsrc="n.png" hoversrc="h.png" presssrc="p.png"
                 x="5" y="6" pivot="Center"/>)";

// Both helpers dereference the lookup, so the frame must hold a button "b" or a progress "bar".
void SetState(UIFrame& frame, int state) { frame.FindButton(L"b")->state = state; }
void SetValue(UIFrame& frame, float value) { frame.FindProgress(L"bar")->value = value; }

// Expected calls read "image src x,y WxH state" or "text string x,y size/bold/colour". For
// example, the scaled centred background is 100 x 50 halved to 50 x 25, drawn at 10 - 25 = -15, 20
// - 12.5 = 7.5. The sprite with forceScaleWidth 0.55 gets 101 x 0.55 = 55.55, truncated to 55, and
// pivot Bottom places it at 100 - 27.5, 100 - 40. Labels measure 10 pixels per character and size
// pixels high: "abc" with pivot Bottom starts at 100 - 15, 50 - 14. TopRight anchors against a
// 980-wide window: 980 - 120 = 860.
TEST(WidgetPaint, PlacesAndSizesEachKind) {
  struct Case {
    const char* name;
    std::string widgets;  // the frame's content
    float scale;
    std::function<void(UIFrame&)> before;
    Calls expected;
  } cases[] = {
      {"background ignores the scale without fitmode, and pivot Bottom",
       R"(<UIBackground src="bg.png" x="10" y="20" pivot="Bottom"/>)",
       0.5f,
       nullptr,
       {"image bg.png 10,20 100x50 normal"}},
      {"background scaled and centred",
       R"(<UIBackground src="bg.png" x="10" y="20" fitmode="scale" pivot="Center"/>)",
       0.5f,
       nullptr,
       {"image bg.png -15,7.5 50x25 normal"}},
      {"background scaled in width only",
       R"(<UIBackground src="bg.png" x="10" y="20" fitmode="width"/>)",
       0.5f,
       nullptr,
       {"image bg.png 10,20 50x50 normal"}},
      {"background without its image draws nothing",
       R"(<UIBackground src="gone.png"/>)",
       1,
       nullptr,
       {}},
      {"sprite width cut by forceScaleWidth (truncated), pivot Bottom",
       R"(<UISprite src="spr.png" x="100" y="100" forceScaleWidth="0.55" pivot="Bottom"/>)",
       1,
       nullptr,
       {"image spr.png 72.5,60 55x40 normal"}},
      {"sprite scaled and centred",
       R"(<UISprite src="spr.png" x="100" y="100" fitmode="scale" pivot="Center"/>)",
       0.5f,
       nullptr,
       {"image spr.png 74.75,90 50.5x20 normal"}},
      {"sprite ignores pivot Right, anchored to the right edge",
       R"(<UISprite src="spr.png" x="-120" posType="TopRight" pivot="Right"/>)",
       1,
       nullptr,
       {"image spr.png 860,0 101x40 normal"}},
      {"hidden sprite draws nothing", R"(<UISprite src="spr.png" show="false"/>)", 1, nullptr, {}},
      {"button normal at its position, pivot ignored",
       kButton,
       0.5f,
       nullptr,
       {"image n.png 5,6 30x10 normal"}},
      {"button pressed: pressed image in the normal image's rectangle",
       kButton,
       1,
       [](UIFrame& f) { SetState(f, UIButton::kPressed); },
       {"image p.png 5,6 30x10 pressed"}},
      {"button hover",
       kButton,
       1,
       [](UIFrame& f) { SetState(f, UIButton::kHover); },
       {"image h.png 5,6 30x10 hover"}},
      {"button pressed without a pressed image draws nothing",
       R"(<UIButton name="b" normalsrc="n.png" x="5" y="6"/>)",
       1,
       [](UIFrame& f) { SetState(f, UIButton::kPressed); },
       {}},
      {"label pivot Bottom: centred above the position",
       R"(<UILabel text="abc" x="100" y="50" size="14" pivot="Bottom" color="255,0,0"/>)",
       1,
       nullptr,
       {"text abc 85,36 14/0/ffff0000"}},
      {"label pivot Right: ends at the position",
       R"(<UILabel text="abc" x="100" y="50" pivot="Right"/>)",
       1,
       nullptr,
       {"text abc 70,50 12/0/ffffffff"}},
      {"label ignores pivot Center; border outlines, bold",
       R"(<UILabel text="abc" x="100" y="50" pivot="Center" border="true" style="Bold"/>)",
       1,
       nullptr,
       {"outlined abc 100,50 12/1/ffffffff"}},
      {"progress: background, foreground squeezed to the value, spe after the fill",
       kBar,
       1,
       [](UIFrame& f) { SetValue(f, 0.25f); },
       {"image track.png 100,200 200x10 normal", "image fill.png 100,201 50x10 normal",
        "image spe.png 146,199 8x12 normal"}},
      {"progress: a value beyond 1 fills, never overdraws",
       kBar,
       1,
       [](UIFrame& f) { SetValue(f, 1.5f); },
       {"image track.png 100,200 200x10 normal", "image fill.png 100,201 200x10 normal",
        "image spe.png 296,199 8x12 normal"}},
      {"progress: a negative value draws an empty fill, not a mirrored one",
       kBar,
       1,
       [](UIFrame& f) { SetValue(f, -0.5f); },
       {"image track.png 100,200 200x10 normal", "image fill.png 100,201 0x10 normal",
        "image spe.png 96,199 8x12 normal"}},
      {"progress: hidden child skipped",
       kBar,
       1,
       [](UIFrame& f) {
         // With the fill hidden, spe still follows the value: 100 + 200 x 0.5 - 4 = 196.
         SetValue(f, 0.5f);
         f.FindProgress(L"bar")->foreground->Hide();
       },
       {"image track.png 100,200 200x10 normal", "image spe.png 196,199 8x12 normal"}},
      {"progress: child pivot Bottom and fitmode scale the place, not the height",
       kCentredBar,
       0.5f,
       [](UIFrame& f) { SetValue(f, 0.5f); },
       {"image track.png 50,195 100x10 normal", "image fill.png 100,200 50x10 normal"}},
  };
  // Each case parses and loads its own frame, so a state or value set by one hook never reaches
  // the next case.
  for (const Case& c : cases) {
    auto environment = Images();
    const std::string xml = "<skin><frame name=\"f\">" + c.widgets + "</frame></skin>";
    auto frames = test::LoadedFrames(xml.c_str(), environment);
    ASSERT_EQ(frames.size(), 1u) << c.name;
    UIFrame& frame = *frames[0];
    // The scale is set after loading and before drawing, and it only affects widgets with a
    // fitmode, or a progress bar's children.
    frame.scale = c.scale;
    // Set while drawing and cleared after the draw, so the next case starts with no current frame.
    SetCurrentFrameRef(&frame);
    if (c.before) c.before(frame);
    RecordingCanvas canvas;
    for (UIWidget* widget : frame.Widgets()) widget->Draw(canvas);
    SetCurrentFrameRef(nullptr);
    EXPECT_EQ(canvas.calls, c.expected) << c.name;
  }
}

// Drawing leaves behind each label's resolved origin and each button's rectangle. The label ends
// at 980 - 10 = 970, and pivot Right moves it back by four characters to 930. The button sits at
// 980 - 50, 650 - 20 with its normal image's size.
TEST(WidgetPaint, LabelKeepsItsDrawingOriginAndButtonItsRectangle) {
  auto environment = Images();
  auto frames = test::LoadedFrames(
      R"(<skin><frame name="f">
           <UILabel name="l" text="abcd" x="-10" y="40" posType="TopRight" pivot="Right"/>
           <UIButton name="b" normalsrc="n.png" x="-50" y="-20" posType="BottomRight"/>
         </frame></skin>)",
      environment);
  UIFrame& frame = *frames[0];
  RecordingCanvas canvas;
  for (UIWidget* widget : frame.Widgets()) widget->Draw(canvas);
  const UILabel& label = *frame.FindLabel(L"l");
  EXPECT_FLOAT_EQ(label.lastX, 930);
  EXPECT_FLOAT_EQ(label.lastY, 40);
  const UIButton& button = *frame.FindButton(L"b");
  EXPECT_FLOAT_EQ(button.drawX, 930);
  EXPECT_FLOAT_EQ(button.drawY, 630);
  EXPECT_FLOAT_EQ(button.drawWidth, 30);
  EXPECT_FLOAT_EQ(button.drawHeight, 10);
}

// One brush per colour, matched on red, green and blue: alpha is ignored.
TEST(SkinBrush, SharedByRgbOnly) {
  // The key ignores the alpha byte: 0x00FF0000 and 0xFFFF0000 share a brush, while one bit of red
  // (FF against FE) gives two brushes.
  struct Case {
    uint32_t a, b;
    bool shared;
  } cases[] = {
      {0x00FF0000u, 0xFFFF0000u, true},
      {0x80123456u, 0x01123456u, true},
      {0xFFFF0000u, 0xFFFE0000u, false},
      {0xFF00FF00u, 0xFF0000FFu, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SkinBrushKey(c.a) == SkinBrushKey(c.b), c.shared) << std::hex << c.a << " " << c.b;
  }
}

}  // namespace
}  // namespace lumora
