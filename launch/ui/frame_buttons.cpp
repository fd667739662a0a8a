/*
 * Wires the named buttons of the skin frames to FrameButtonActions and fills the frames' labels,
 * choosing by frame name. The lambdas keep raw pointers to the actions and to the frame, so both
 * must outlive the buttons.
 */
#include "frame_buttons.h"

#include "translate.h"

namespace lumora {

const wchar_t kServiceTelephone[] = L"400-820-6677";

namespace {

// Both handlers are replaced, so an omitted right handler clears any earlier one; a missing button
// is skipped.
void Bind(UIFrame& frame, const wchar_t* name, std::function<void()> left,
          std::function<void()> right = {}) {
  if (UIButton* button = frame.FindButton(name)) {
    button->onLeftClick = std::move(left);
    button->onRightClick = std::move(right);
  }
}

void SetVisible(UIFrame& frame, const wchar_t* name, bool visible) {
  UIButton* button = frame.FindButton(name);
  if (!button) return;
  if (visible) {
    button->Show();
  } else {
    button->Hide();
  }
}

void SetLabel(UIFrame& frame, const wchar_t* name, const std::wstring& text) {
  if (UILabel* label = frame.FindLabel(name)) label->text = text;
}

}  // namespace

void BindFrameButtons(UIFrame& frame, FrameButtonActions& actions) {
  FrameButtonActions* a = &actions;
  // With left Shift held, a click on min opens the data directory instead of minimising.
  const auto minimise = [a] {
    if (a->LeftShiftDown()) {
      a->OpenDataDirectory();
    } else {
      a->Minimise();
    }
  };
  if (frame.name == L"normal") {
    Bind(frame, L"min", minimise, [a] {
      if (a->LeftShiftDown()) a->ShowDebugWindow();
    });
    Bind(frame, L"close", [a] { a->CloseLauncher(); });
    return;
  }
  // Any other frame name returns here with its buttons untouched.
  if (frame.name != L"stretch" && frame.name != L"gaming") return;
  UIFrame* f = &frame;
  // Right click on min: left Shift shows the debug window, otherwise right Shift brings the client
  // forward, and with neither key nothing happens.
  Bind(frame, L"min", minimise, [a] {
    if (a->LeftShiftDown()) {
      a->ShowDebugWindow();
    } else if (a->RightShiftDown()) {
      a->BringClientToFront();
    }
  });
  Bind(frame, L"close", [a] { a->RequestQuit(); });
  // Max and restore each swap the two buttons' visibility after acting, so only one of them is
  // shown.
  Bind(frame, L"max", [a, f] {
    a->Maximise();
    SetVisible(*f, L"max", false);
    SetVisible(*f, L"restore", true);
  });
  Bind(frame, L"restore", [a, f] {
    a->Restore();
    SetVisible(*f, L"max", true);
    SetVisible(*f, L"restore", false);
  });
  Bind(frame, L"refresh", [a] { a->RefreshClient(); });
  Bind(frame, L"boss", [a] { a->BossKey(); });
}

void SetMaxRestoreVisibility(UIFrame& frame, bool maximised) {
  SetVisible(frame, L"max", !maximised);
  SetVisible(frame, L"restore", maximised);
}

void FillFrameLabels(UIFrame& frame, int launcherVersion, bool maximised) {
  const std::wstring version = std::to_wstring(launcherVersion);
  if (frame.name == L"normal") {
    // The telephone is appended to the translated caption with no separator; the version gets ":"
    // in between, giving the caption followed by ":105".
    SetLabel(frame, L"phoneNum", Translate(L"客户电话") + kServiceTelephone);
    SetLabel(frame, L"microVersion", Translate(L"微端版本") + L":" + version);
  } else if (frame.name == L"stretch") {
    SetLabel(frame, L"microVer", Translate(L"VER:") + version);
    SetMaxRestoreVisibility(frame, maximised);
  } else if (frame.name == L"gaming") {
    SetMaxRestoreVisibility(frame, maximised);
  }
}

}  // namespace lumora
