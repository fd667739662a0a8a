// The frame modes' portable rules: button bindings, per-frame labels, the
// window size saved, the game area and the stretch frame's first placement.
#include <gtest/gtest.h>

#include <string>

#include "fake_skin.h"
#include "frame_buttons.h"
#include "window_rules.h"

namespace lumora {
namespace {

// Only the normal frame has a border; the tests below read it as top 10, bottom 20, left 30, right
// 40. The normal frame has a max button too, so the tests can show that it is left unbound and
// visible.
constexpr char kFrames[] = R"(<skin>
  <frame name="normal" border="10,20,30,40">
    <UIButton name="min"/><UIButton name="close"/><UIButton name="max"/>
    <UILabel name="phoneNum"/><UILabel name="microVersion"/><UILabel name="microVer"/>
  </frame>
  <frame name="stretch">
    <UIButton name="min"/><UIButton name="close"/><UIButton name="max"/>
    <UIButton name="restore"/><UIButton name="refresh"/><UIButton name="boss"/>
    <UILabel name="microVer"/>
  </frame>
  <frame name="gaming"><UIButton name="min"/><UIButton name="close"/><UIButton name="max"/></frame>
  <frame name="stretch_web">
    <UIButton name="min"/><UIButton name="close"/><UILabel name="microVer"/>
  </frame>
</skin>)";

// Records each action as a word; the Shift keys are set per case.
class RecordingActions : public FrameButtonActions {
 public:
  // The Shift states are fixed per case, so a test can steer which action a click picks.
  bool LeftShiftDown() override { return leftShift; }
  bool RightShiftDown() override { return rightShift; }
  void OpenDataDirectory() override { log += "open-data;"; }
  void Minimise() override { log += "minimise;"; }
  void ShowDebugWindow() override { log += "debug;"; }
  void BringClientToFront() override { log += "client-front;"; }
  void CloseLauncher() override { log += "close;"; }
  void RequestQuit() override { log += "quit-request;"; }
  void Maximise() override { log += "maximise;"; }
  void Restore() override { log += "restore;"; }
  void RefreshClient() override { log += "refresh;"; }
  void BossKey() override { log += "boss;"; }

  bool leftShift = false;
  bool rightShift = false;
  // Each action appends a word and a semicolon, so both order and count are compared as one
  // string; an empty log means the click did nothing.
  std::string log;
};

// Traced from the table: a left click on min with left Shift opens the data folder instead of
// minimising; a right click with both Shifts shows the debug window, so left Shift wins. Right
// Shift alone brings the client forward only in the stretch frame. Close quits at once in the
// normal frame but only requests quitting in stretch and gaming, and stretch_web leaves min and
// close unbound.
TEST(FrameButtons, EachFrameBindsItsActions) {
  enum Click { kLeft, kRight };
  const struct {
    const wchar_t* frame;
    const wchar_t* button;
    Click click;
    bool leftShift, rightShift;
    std::string actions;
  } cases[] = {
      {L"normal", L"min", kLeft, false, false, "minimise;"},
      {L"normal", L"min", kLeft, true, false, "open-data;"},
      {L"normal", L"min", kRight, true, false, "debug;"},
      {L"normal", L"min", kRight, false, true, ""},
      {L"normal", L"close", kLeft, false, false, "close;"},
      {L"normal", L"max", kLeft, false, false, ""},
      {L"stretch", L"min", kLeft, false, false, "minimise;"},
      {L"stretch", L"min", kLeft, true, false, "open-data;"},
      {L"stretch", L"min", kRight, true, true, "debug;"},
      {L"stretch", L"min", kRight, false, true, "client-front;"},
      {L"stretch", L"min", kRight, false, false, ""},
      {L"stretch", L"close", kLeft, false, false, "quit-request;"},
      {L"stretch", L"max", kLeft, false, false, "maximise;"},
      {L"stretch", L"restore", kLeft, false, false, "restore;"},
      {L"stretch", L"refresh", kLeft, false, false, "refresh;"},
      {L"stretch", L"boss", kLeft, false, false, "boss;"},
      {L"gaming", L"close", kLeft, false, false, "quit-request;"},
      {L"gaming", L"max", kLeft, false, false, "maximise;"},
      {L"stretch_web", L"min", kLeft, false, false, ""},
      {L"stretch_web", L"close", kLeft, false, false, ""},
  };
  for (const auto& c : cases) {
    // A new skin and recorder for each case keep one case's bindings and visibility out of the
    // next.
    test::FakeSkin skin(kFrames);
    UIFrame& frame = skin.Frame(c.frame);
    RecordingActions actions;
    actions.leftShift = c.leftShift;
    actions.rightShift = c.rightShift;
    BindFrameButtons(frame, actions);
    UIButton* button = frame.FindButton(c.button);
    ASSERT_NE(button, nullptr);
    const std::function<void()>& handler =
        c.click == kLeft ? button->onLeftClick : button->onRightClick;
    // A button with no handler for that click leaves the log empty, which is what the empty cases
    // expect.
    if (handler) handler();
    EXPECT_EQ(actions.log, c.actions) << frame.name.c_str() << " " << button->name.c_str();
  }
}

TEST(FrameButtons, MaxAndRestoreSwapWhichOneIsShown) {
  test::FakeSkin skin(kFrames);
  UIFrame& frame = skin.Frame(L"stretch");
  RecordingActions actions;
  BindFrameButtons(frame, actions);
  UIButton* max = frame.FindButton(L"max");
  UIButton* restore = frame.FindButton(L"restore");
  // Each click hides the clicked button and shows the other one.
  max->onLeftClick();
  EXPECT_FALSE(max->visible);
  EXPECT_TRUE(restore->visible);
  restore->onLeftClick();
  EXPECT_TRUE(max->visible);
  EXPECT_FALSE(restore->visible);
}

TEST(FrameButtons, LabelsAndVisibilityPerFrame) {
  test::FakeSkin skin(kFrames);
  for (UIFrame* frame : {&skin.Frame(L"normal"), &skin.Frame(L"stretch"), &skin.Frame(L"gaming"),
                         &skin.Frame(L"stretch_web")}) {
    // 2210 is the version put into the labels; with true, max is hidden and restore shown in
    // frames that have them.
    FillFrameLabels(*frame, 2210, true);
  }
  UIFrame& normal = skin.Frame(L"normal");
  // The normal frame gets the phone text and the version under microVersion, and its microVer
  // stays empty.
  EXPECT_EQ(normal.FindLabel(L"phoneNum")->text, std::wstring(L"客户电话") + kServiceTelephone);
  EXPECT_EQ(normal.FindLabel(L"microVersion")->text, L"微端版本:2210");
  EXPECT_EQ(normal.FindLabel(L"microVer")->text, L"");
  EXPECT_TRUE(normal.FindButton(L"max")->visible);  // the normal frame has no max/restore
  UIFrame& stretch = skin.Frame(L"stretch");
  // Only the stretch frame fills microVer, as VER: followed by the number; stretch_web's stays
  // empty.
  EXPECT_EQ(stretch.FindLabel(L"microVer")->text, L"VER:2210");
  EXPECT_FALSE(stretch.FindButton(L"max")->visible);
  EXPECT_TRUE(stretch.FindButton(L"restore")->visible);
  EXPECT_FALSE(skin.Frame(L"gaming").FindButton(L"max")->visible);
  EXPECT_EQ(skin.Frame(L"stretch_web").FindLabel(L"microVer")->text, L"");

  FillFrameLabels(stretch, 2210, false);
  EXPECT_TRUE(stretch.FindButton(L"max")->visible);
  EXPECT_FALSE(stretch.FindButton(L"restore")->visible);
}

// Traced from the table: web mode never writes. Otherwise the text is width x height as given, and
// correct is set when either side is 300 or less, so 301x301 is kept while 300x500, 500x300 and
// 0x0 are corrected.
TEST(WindowSizeRules, WhatIsWrittenAndWhenItIsCorrected) {
  const struct {
    int width, height;
    bool webMode;
    bool write;
    std::wstring text;
    bool correct;
  } cases[] = {
      {980, 650, false, true, L"980x650", false}, {301, 301, false, true, L"301x301", false},
      {300, 500, false, true, L"300x500", true},  {500, 300, false, true, L"500x300", true},
      {0, 0, false, true, L"0x0", true},          {300, 500, true, false, L"", false},
      {1280, 720, true, false, L"", false},
  };
  for (const auto& c : cases) {
    const WindowSizeSave plan = PlanWindowSizeSave(c.width, c.height, c.webMode);
    EXPECT_EQ(plan.write, c.write) << c.width << "x" << c.height << " web " << c.webMode;
    EXPECT_EQ(plan.text, c.text) << c.width << "x" << c.height;
    EXPECT_EQ(plan.correct, c.correct) << c.width << "x" << c.height;
  }
}

TEST(WindowSizeRules, GameAreaIsInsideTheFrameBorderOutsideWebMode) {
  test::FakeSkin skin(kFrames);
  // The expected areas hold left, top, right, bottom.
  const UIFrame& bordered = skin.Frame(L"normal");  // top 10, bottom 20, left 30, right 40
  const AreaRect client{0, 0, 1280, 720};
  const struct {
    const char* what;
    const UIFrame* frame;
    bool webMode;
    AreaRect area;
  } cases[] = {
      {"frame border", &bordered, false, {30, 10, 1240, 700}},
      {"web mode", &bordered, true, client},
      {"no frame", nullptr, false, client},
      {"frame without border", &skin.Frame(L"stretch"), false, client},
  };
  for (const auto& c : cases) {
    // With the normal frame's border, 1280 x 720 becomes left 30, top 10, right 1280 - 40 = 1240
    // and bottom 720 - 20 = 700; web mode, no frame and a borderless frame return the client
    // unchanged.
    const AreaRect area = GameAreaIn(client, c.frame, c.webMode);
    EXPECT_EQ(area, c.area) << c.what;
  }
  // 50 x 20 is narrower than the 30 + 40 side borders and shorter than 10 + 20, so the area
  // collapses to zero instead of going negative.
  const AreaRect tiny = GameAreaIn({0, 0, 50, 20}, &bordered, false);
  EXPECT_EQ(tiny.Width(), 0);
  EXPECT_EQ(tiny.Height(), 0);
}

TEST(WindowSizeRules, StretchFrameStartsCentredInsideTheScreen) {
  const struct {
    int screenWidth, screenHeight;
    AreaRect placement;
  } cases[] = {
      {1920, 1080, {320, 180, 1600, 900}},
      {1280, 1024, {0, 152, 1280, 872}},
      {1024, 600, {0, 0, 1024, 600}},
  };
  // Traced from the table: the placement is 1280 x 720 cut to the screen and centred, so 1920 x
  // 1080 gives left 320 and top 180, 1280 x 1024 gives top (1024 - 720) / 2 = 152, and 1024 x 600
  // fills the screen.
  for (const auto& c : cases) {
    EXPECT_EQ(StretchStartPlacement(c.screenWidth, c.screenHeight), c.placement)
        << c.screenWidth << "x" << c.screenHeight;
  }
  // Left (1280 - 980) / 2 = 150, top (984 - 650) / 2 = 167, then right 150 + 980 = 1130 and bottom
  // 167 + 650 = 817.
  EXPECT_EQ(CentredIn(1280, 984, 980, 650), (AreaRect{150, 167, 1130, 817}));
}

}  // namespace
}  // namespace lumora
