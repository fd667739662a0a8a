// Hit testing, button states, click actions and the drag decision.
#include "skin_mouse.h"

#include <gtest/gtest.h>

#include "frame_surface.h"
#include "log_capture.h"
#include "skin_fakes.h"

namespace lumora {
namespace {

// Buttons 30 x 10: "a" at (10, 20), "b" at (100, 20), "hidden" at (200, 20)
// and a second "a" at (300, 20) that the table does not hold.
constexpr char kFrame[] = R"(<skin><frame name="f">
  <UIButton name="a" normalsrc="n.png" x="10" y="20"/>
  <UIButton name="b" normalsrc="n.png" x="100" y="20" type="Url" param="http://example.invalid/b"/>
  <UIButton name="hidden" normalsrc="n.png" x="200" y="20" show="false"/>
  <UIButton name="a" normalsrc="n.png" x="300" y="20"/>
</frame></skin>)";

// SetUp parses kFrame with the only image being 30 x 10, then paints every widget once, so each
// button's hit rectangle is 30 x 10 at its own position; frames_ owns the frames and frame_ only
// borrows the first.
class SkinMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    frames_ = test::LoadedFrames(kFrame, images_);
    frame_ = frames_[0].get();
    // The drawing rectangles move to the resolved positions when painted;
    // the hidden button gets its rectangle too, so only hiding keeps it unhit.
    test::RecordingCanvas canvas;
    for (UIWidget* widget : frame_->Widgets()) widget->Paint(canvas);
  }
  // Dereferences the table entry unchecked, so it is only for names that kFrame defines.
  UIButton& Button(const wchar_t* name) { return *frame_->FindButton(name); }
  // Index 3 is the second "a" in document order; it can be reached only this way, because the
  // table holds the first "a".
  UIButton& SecondA() { return *static_cast<UIButton*>(frame_->Widgets()[3]); }

  test::SizedImages images_{{{L"n.png", {30, 10}}}};
  std::vector<std::unique_ptr<UIFrame>> frames_;
  UIFrame* frame_ = nullptr;
};

// The rectangle covers its left and top edges but not its right and bottom ones: "a" spans x 10 to
// 39 and y 20 to 29, so x 40 and y 30 miss, as do x 9 and y 19.
TEST_F(SkinMouse, HitsInsideTheRectangleOnlyAndNeverAHiddenButton) {
  struct Case {
    int x, y;
    const wchar_t* hit;  // null: nothing
  } cases[] =
      {
          {10, 20, L"a"},     {39, 29, L"a"},    {40, 20, nullptr}, {10, 30, nullptr},
          {9, 25, nullptr},   {10, 19, nullptr}, {100, 25, L"b"},   {205, 25, nullptr},
          {305, 25, nullptr},  // the second "a" is painted but in no table
      };
  for (const Case& c : cases) {
    const auto hit = ButtonsAt(*frame_, c.x, c.y);
    if (!c.hit) {
      EXPECT_TRUE(hit.empty()) << c.x << "," << c.y;
    } else {
      ASSERT_EQ(hit.size(), 1u) << c.x << "," << c.y;
      EXPECT_EQ(hit[0]->name, c.hit) << c.x << "," << c.y;
    }
  }
}

TEST_F(SkinMouse, FixPositionMovesYFromClientToWindow) {
  // The four numbers are two sizes, 990 x 680 and 980 x 650; with fixPosition off, y passes
  // through unchanged.
  const SkinWindowMetrics metrics{990, 680, 980, 650};
  EXPECT_EQ(FrameMouseY(*frame_, 5, metrics), 5);
  frame_->fixPosition = true;
  EXPECT_EQ(FrameMouseY(*frame_, 5, metrics), 5 + 30 - 5);
  // A client wider than the window (never negative sides).
  EXPECT_EQ(FrameMouseY(*frame_, 5, {970, 650, 980, 650}), 0);
}

// Only a visible button held in the table reacts, and a Url button's param is opened after its own
// handler; the log gets one line per handled click and none for the hidden one.
TEST_F(SkinMouse, LeftPressRunsTheActionAtOnce) {
  test::LogCapture log;
  std::vector<std::wstring> events;
  Button(L"a").onLeftClick = [&] { events.push_back(L"a left"); };
  Button(L"a").onRightClick = [&] { events.push_back(L"a right"); };
  Button(L"b").onLeftClick = [&] { events.push_back(L"b left"); };
  Button(L"hidden").onLeftClick = [&] { events.push_back(L"hidden left"); };
  SecondA().onLeftClick = [&] { events.push_back(L"second a left"); };
  const auto open = [&](const std::wstring& url) { events.push_back(L"open " + url); };

  // The result tells whether any button was hit; the pressed button alone changes to kPressed.
  EXPECT_TRUE(PressButtons(*frame_, 15, 25, SkinMouseButton::kLeft, open));
  EXPECT_EQ(Button(L"a").state, UIButton::kPressed);
  EXPECT_EQ(Button(L"b").state, UIButton::kNormal);
  // A Url button opens its param after its handler.
  EXPECT_TRUE(PressButtons(*frame_, 101, 21, SkinMouseButton::kLeft, open));
  EXPECT_TRUE(PressButtons(*frame_, 15, 25, SkinMouseButton::kRight, open));
  // The hidden button and the second "a" both return false and keep kNormal.
  EXPECT_FALSE(PressButtons(*frame_, 205, 25, SkinMouseButton::kLeft, open));
  EXPECT_FALSE(PressButtons(*frame_, 305, 25, SkinMouseButton::kLeft, open));
  EXPECT_EQ(Button(L"hidden").state, UIButton::kNormal);
  EXPECT_EQ(SecondA().state, UIButton::kNormal);

  const std::vector<std::wstring> expected = {L"a left", L"b left",
                                              L"open http://example.invalid/b", L"a right"};
  EXPECT_EQ(events, expected);
  const std::wstring text = log.Text();
  EXPECT_NE(text.find(L"左键点击按钮:a"), std::wstring::npos) << text;
  EXPECT_NE(text.find(L"左键点击按钮:b"), std::wstring::npos) << text;
  EXPECT_NE(text.find(L"右键点击按钮:a"), std::wstring::npos) << text;
  EXPECT_EQ(text.find(L"按钮:hidden"), std::wstring::npos) << text;
}

TEST_F(SkinMouse, MovesHoverReleasesAndLeaving) {
  // Preset pressed states show that a move turns a visible pressed button to hover and leaves a
  // hidden one untouched.
  Button(L"a").state = UIButton::kPressed;
  Button(L"hidden").state = UIButton::kPressed;
  // A release arrives as a move: the pressed button under the mouse hovers.
  EXPECT_TRUE(HoverButtons(*frame_, 12, 22));
  EXPECT_EQ(Button(L"a").state, UIButton::kHover);
  EXPECT_EQ(Button(L"b").state, UIButton::kNormal);
  EXPECT_TRUE(HoverButtons(*frame_, 110, 22));
  // Moving onto "b" returns "a" to kNormal.
  EXPECT_EQ(Button(L"a").state, UIButton::kNormal);
  EXPECT_EQ(Button(L"b").state, UIButton::kHover);
  // Returns false when no visible button is under the mouse, and "b" drops back to normal.
  EXPECT_FALSE(HoverButtons(*frame_, 205, 22));
  EXPECT_EQ(Button(L"b").state, UIButton::kNormal);
  EXPECT_EQ(Button(L"hidden").state, UIButton::kPressed) << "a hidden button keeps its state";

  HoverButtons(*frame_, 12, 22);
  // ResetButtonStates puts a hovered button back to kNormal.
  ResetButtonStates(*frame_);
  EXPECT_EQ(Button(L"a").state, UIButton::kNormal);
}

// dragType 0 drags the whole window from any y; dragType 1 drags only while y is within
// dragHeight, where 40 is inside and 41 is not; in web mode no drag starts, although
// fullWindowDrag is still reported.
TEST(SkinDrag, PressDragsTheWholeWindowOrTheTopBandNeverInWebMode) {
  struct Case {
    int dragType, dragHeight, y;
    bool webMode;
    bool fullWindowDrag, startDrag;
  } cases[] = {
      {0, 0, 400, false, true, true}, {0, 0, 400, true, true, false},
      {1, 40, 40, false, true, true}, {1, 40, 41, false, false, false},
      {1, 40, 10, true, true, false}, {1, 0, 0, false, true, true},
  };
  for (const Case& c : cases) {
    UIFrame frame;
    frame.dragType = c.dragType;
    frame.dragHeight = c.dragHeight;
    const SkinDragDecision decision = DragOnPress(frame, c.y, c.webMode);
    EXPECT_EQ(decision.fullWindowDrag, c.fullWindowDrag)
        << c.dragType << "/" << c.dragHeight << " y=" << c.y << " web=" << c.webMode;
    EXPECT_EQ(decision.startDrag, c.startDrag)
        << c.dragType << "/" << c.dragHeight << " y=" << c.y << " web=" << c.webMode;
  }
}

// Only web addresses reach the shell: anything else could start a program.
TEST(SkinUrl, OnlyHttpAndHttpsAddressesOpen) {
  // The scheme match ignores letter case, an address with nothing after "://" is refused, and a
  // leading space is refused too.
  struct Case {
    const wchar_t* param;
    bool opens;
  } cases[] = {
      {L"http://example.invalid/", true},
      {L"HTTPS://example.invalid/a?b", true},
      {L"https://", false},
      {L"C:\\Windows\\notepad.exe", false},
      {L"file:///C:/x.html", false},
      {L"", false},
      {L"javascript:alert(1)", false},
      {L" http://example.invalid/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWebAddress(c.param), c.opens) << ToUtf8(c.param);
}

// Relayout: max or restore by the window's state, scale by the width.
TEST(FrameSurface, LayoutShowsMaxOrRestoreAndScalesByWidth) {
  // With no images at all the buttons are still laid out and positioned.
  test::SizedImages images({});
  auto frames = test::LoadedFrames(R"(<skin><frame name="f">
      <UIButton name="max" x="-40" posType="TopRight"/><UIButton name="restore" x="-40"
      posType="TopRight"/></frame><frame name="bare"/></skin>)",
                                   images);
  UIFrame& frame = *frames[0];
  // The last argument picks which of max and restore is shown; a width of 960 gives scale 0.5 and
  // 1920 gives 1.0.
  LayoutFrame(frame, 960, 600, true);
  EXPECT_FALSE(frame.FindButton(L"max")->visible);
  EXPECT_TRUE(frame.FindButton(L"restore")->visible);
  EXPECT_FLOAT_EQ(frame.scale, 0.5f);
  EXPECT_EQ(frame.surfaceHeight, 0) << "no background, no top border";
  // The position resolves against the environment's 980-wide window, not the 960 passed in: 980 −
  // 40 = 940.
  EXPECT_EQ(frame.FindButton(L"max")->resolved, (SkinPoint{940, 0}));
  LayoutFrame(frame, 1920, 1080, false);
  EXPECT_TRUE(frame.FindButton(L"max")->visible);
  EXPECT_FALSE(frame.FindButton(L"restore")->visible);
  EXPECT_FLOAT_EQ(frame.scale, 1.0f);
  // This frame has neither button, and only the call's completion is checked.
  LayoutFrame(*frames[1], 980, 650, true);  // a frame without those buttons
}

// Which widgets the static layer caches and which every paint redraws.
TEST(FrameSurface, PassesSurfaceAndBorderStrips) {
  test::SizedImages images({});
  auto frames = test::LoadedFrames(R"(<skin>
      <frame name="with" border="30,20,4,6">
        <UIBackground name="bg" src="bg.png"/><UISprite name="s"/><UIButton name="b"/>
        <UILabel name="about"/><UILabel name="l"/><UIProgress name="p"/>
      </frame>
      <frame name="without" border="30,20,4,6">
        <UISprite name="s"/><UIButton name="b"/><UILabel name="about"/>
      </frame></skin>)",
                                   images);
  const UIFrame& with = *frames[0];
  const UIFrame& without = *frames[1];
  std::wstring staticLayer, overlay;
  for (UIWidget* widget : with.Widgets()) {
    if (InStaticLayer(with, *widget)) staticLayer += widget->name + L" ";
    if (InOverlayPass(with, *widget)) overlay += widget->name + L" ";
  }
  // With a background, the background and sprites are cached; buttons, ordinary labels and the
  // progress bar are redrawn, and "about" is in neither pass because it is drawn on the bottom
  // strip.
  EXPECT_EQ(staticLayer, L"bg s ");
  EXPECT_EQ(overlay, L"b l p ");
  staticLayer.clear();
  overlay.clear();
  for (UIWidget* widget : without.Widgets()) {
    if (InStaticLayer(without, *widget)) staticLayer += widget->name + L" ";
    if (InOverlayPass(without, *widget)) overlay += widget->name + L" ";
  }
  EXPECT_EQ(staticLayer, L"");
  EXPECT_EQ(overlay, L"s b ") << "without a background sprites are drawn on every paint";

  // With a background the surface is the full height; without one it is only the top border, 30.
  EXPECT_EQ(FrameSurfaceHeight(with, 650), 650);
  EXPECT_EQ(FrameSurfaceHeight(without, 650), 30) << "only a top band of border-top pixels";

  // border="30,20,4,6" gives left {x 0, y 30, width 4, height 650 − 30 = 620}, right at 980 − 6 =
  // 974, and bottom at y 650 − 20 = 630 with width 980 − 4 − 6 = 970.
  const BorderStrips strips = FrameBorderStrips(with, 980, 650);
  EXPECT_EQ(strips.left, (SkinBox{0, 30, 4, 620}));
  EXPECT_EQ(strips.right, (SkinBox{974, 30, 6, 620}));
  EXPECT_EQ(strips.bottom, (SkinBox{4, 630, 970, 20}));
  // In an 8 x 20 window the sizes would be negative, 20 − 30 and 8 − 4 − 6, so they are clamped to
  // 0.
  const BorderStrips tiny = FrameBorderStrips(with, 8, 20);
  EXPECT_EQ(tiny.left.height, 0);
  EXPECT_EQ(tiny.bottom.width, 0);
}

}  // namespace
}  // namespace lumora
