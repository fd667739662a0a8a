// Mouse messages posted to a real layered window whose procedure hands them
// to the skinned window's handlers, as the main window does. A window drag
// shows as the WM_SYSCOMMAND move the window receives.
#include <windows.h>
#include <windowsx.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launch_stage.h"
#include "launcher_app_win.h"
#include "log_capture.h"
#include "skin_files_win.h"
#include "skin_loader.h"
#include "skin_window_win.h"
#include "text.h"

namespace lumora {
namespace {

const std::wstring kFixture = L"" LUMORA_PAINT_FIXTURE;

std::vector<std::wstring> events;  // what the window and the buttons saw

LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const int x = GET_X_LPARAM(lparam);
  const int y = GET_Y_LPARAM(lparam);
  switch (message) {
    case WM_LBUTTONDOWN:
      OnLeftButtonDown(x, y);
      return 0;
    case WM_RBUTTONDOWN:
      OnRightButtonDown(x, y);
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      OnMouseMove(x, y);
      return 0;
    case WM_MOUSELEAVE:
      OnMouseLeave();
      return 0;
    case WM_SYSCOMMAND:
      // Recorded instead of entering the system's modal move loop.
      if (wparam == 0xF012) {
        events.push_back(L"drag");
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Buttons 20 x 10: "min" at (10, 10), "hidden" at (40, 10) hidden, "rect"
// frames drag only in their top 30 pixels.
constexpr char kSkin[] = R"(<skin>
  <frame name="all"><UIBackground src="bg.png"/>
    <UIButton name="min" normalsrc="btn.png" hoversrc="btn.png" presssrc="btn.png" x="10" y="10"/>
    <UIButton name="hidden" normalsrc="btn.png" x="40" y="10" show="false"/>
  </frame>
  <frame name="rect" dragType="rect" dragHeight="30"><UIBackground src="bg.png"/>
    <UIButton name="min" normalsrc="btn.png" x="10" y="10"/>
  </frame>
  <frame name="framed" border="20,16,4,4"><UIBackground src="bg.png"/>
    <UILabel name="about" x="-20" y="2" posType="Bottom"/></frame>
  <frame name="band" border="20,4,4,4"><UISprite name="s" src="spr.png" x="5" y="5"/>
    <UIButton name="min" normalsrc="btn.png" x="30" y="5"/>
  </frame>
</skin>)";

class SkinWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = TestWindowProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"LumoraSkinWindowTest";
    RegisterClassExW(&window_class);
    window_ = CreateWindowExW(WS_EX_LAYERED, L"LumoraSkinWindowTest", L"", WS_POPUP, 50, 50, 300,
                              200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    App().main_window = window_;
    App().params.webMode = 0;
    App().stage = 0;
    frames_ = ParseSkin(kSkin, environment_);
    ASSERT_EQ(frames_.size(), 4u);
    for (auto& frame : frames_) {
      for (UIWidget* widget : frame->Widgets()) widget->Load();
      if (UIButton* min = frame->FindButton(L"min")) {
        min->onLeftClick = [] { events.push_back(L"min"); };
      }
      if (UIButton* hidden = frame->FindButton(L"hidden")) {
        hidden->onLeftClick = [] { events.push_back(L"hidden"); };
      }
    }
    events.clear();
  }
  void TearDown() override {
    SetCurrentFrameRef(nullptr);
    App().main_window = nullptr;
    App().params.webMode = 0;
    if (window_) DestroyWindow(window_);
  }

  // Shows `name` as the window does: current, laid out and painted once,
  // which places the buttons' drawing rectangles.
  UIFrame& Show(const wchar_t* name) {
    UIFrame* frame = nullptr;
    for (auto& candidate : frames_) {
      if (candidate->name == name) frame = candidate.get();
    }
    SetCurrentFrameRef(frame);
    Relayout(*frame);
    Repaint();
    return *frame;
  }

  void Post(UINT message, int x, int y) {
    PostMessageW(window_, message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(x, y));
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  HWND window_ = nullptr;
  FolderSkinEnvironment environment_{kFixture, 300, 200};
  std::vector<std::unique_ptr<UIFrame>> frames_;
};

TEST_F(SkinWindow, PressRunsTheButtonThenDragsNeverInWebModeNeverOnAHiddenButton) {
  struct Case {
    const char* name;
    const wchar_t* frame;
    int webMode;
    int x, y;
    std::vector<std::wstring> expected;
  } cases[] = {
      {"min with dragType 0", L"all", 0, 15, 15, {L"min", L"drag"}},
      {"min in web mode", L"all", 1, 15, 15, {L"min"}},
      {"hidden button: not hit, the window still drags", L"all", 0, 45, 15, {L"drag"}},
      {"empty space in web mode", L"all", 1, 150, 150, {}},
      {"rect frame inside the band", L"rect", 0, 150, 30, {L"drag"}},
      {"rect frame below the band", L"rect", 0, 150, 31, {}},
  };
  for (const Case& c : cases) {
    UIFrame& frame = Show(c.frame);
    App().params.webMode = c.webMode;
    events.clear();
    Post(WM_LBUTTONDOWN, c.x, c.y);
    EXPECT_EQ(events, c.expected) << c.name;
    if (UIButton* hidden = frame.FindButton(L"hidden")) {
      EXPECT_EQ(hidden->state, UIButton::kNormal) << c.name;
    }
    App().params.webMode = 0;
  }
}

TEST_F(SkinWindow, ButtonStatesFollowTheMouse) {
  test::LogCapture log;
  UIFrame& frame = Show(L"all");
  UIButton& min = *frame.FindButton(L"min");
  Post(WM_MOUSEMOVE, 15, 15);
  EXPECT_EQ(min.state, UIButton::kHover);
  Post(WM_LBUTTONDOWN, 15, 15);
  EXPECT_EQ(min.state, UIButton::kPressed);
  EXPECT_NE(log.Text().find(L"左键点击按钮:min"), std::wstring::npos) << log.Text();
  Post(WM_LBUTTONUP, 15, 15);
  EXPECT_EQ(min.state, UIButton::kHover) << "a release over the button hovers again";
  Post(WM_MOUSEMOVE, 150, 150);
  EXPECT_EQ(min.state, UIButton::kNormal);
  Post(WM_MOUSEMOVE, 15, 15);
  Post(WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(min.state, UIButton::kNormal);
  Post(WM_RBUTTONDOWN, 15, 15);
  EXPECT_EQ(min.state, UIButton::kPressed);
  EXPECT_NE(log.Text().find(L"右键点击按钮:min"), std::wstring::npos) << log.Text();
  const std::vector<std::wstring> once = {L"min", L"drag"};
  EXPECT_EQ(events, once) << "a right press runs no left action";
}

// A layered window takes the size of what is pushed to it: a frame that
// paints only a top band, or has border strips, must not shrink or move it.
TEST_F(SkinWindow, PaintingKeepsTheLayeredWindowsPlaceAndSize) {
  for (const wchar_t* name : {L"all", L"framed", L"band"}) {
    Show(name);
    Repaint();
    RECT rect{};
    GetWindowRect(window_, &rect);
    EXPECT_EQ(rect.left, 50) << ToUtf8(name);
    EXPECT_EQ(rect.top, 50) << ToUtf8(name);
    EXPECT_EQ(rect.right - rect.left, 300) << ToUtf8(name);
    EXPECT_EQ(rect.bottom - rect.top, 200) << ToUtf8(name);
  }
}

// A window that is no longer layered refuses the UI update screen's push:
// the error is logged on the first paint only, and the window gets back its
// extended style from before the layered switch.
TEST(SkinWindowUpdateScreen, RefusedPushLogsOnceAndRestoresTheStyle) {
  HWND plain = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 980, 650, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(plain, nullptr);
  App().main_window = plain;
  App().stage = kStageUiUpdate;
  App().ex_style_before_layered = WS_EX_TOOLWINDOW;
  {
    test::LogCapture log;
    App().params.webMode = 1;  // the plug-in shows its own progress: no screen
    Repaint();
    App().params.webMode = 0;
    EXPECT_EQ(log.Text().find(L"UpdateLayeredWindow error code:"), std::wstring::npos);
    EXPECT_FALSE(GetWindowLongW(plain, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  }
  {
    test::LogCapture log;
    Repaint();
    EXPECT_NE(log.Text().find(L"UpdateLayeredWindow error code:"), std::wstring::npos)
        << log.Text();
  }
  EXPECT_TRUE(GetWindowLongW(plain, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  {
    test::LogCapture log;
    Repaint();
    EXPECT_EQ(log.Text().find(L"UpdateLayeredWindow error code:"), std::wstring::npos)
        << "logged once only";
  }
  App().stage = 0;
  App().main_window = nullptr;
  DestroyWindow(plain);
}

}  // namespace
}  // namespace lumora
