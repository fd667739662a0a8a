// What the named window buttons of the "normal", "stretch" and "gaming"
// frames do, and the labels those frames fill when they become current.
// Portable: the actions are an interface the window layer implements.
#pragma once

#include <string>

#include "ui_frame.h"

namespace lumora {

// The operations the buttons trigger. Main thread.
class FrameButtonActions {
 public:
  virtual ~FrameButtonActions() = default;
  virtual bool LeftShiftDown() = 0;
  virtual bool RightShiftDown() = 0;
  virtual void OpenDataDirectory() = 0;
  virtual void Minimise() = 0;
  virtual void ShowDebugWindow() = 0;
  virtual void BringClientToFront() = 0;
  // Closes the server browser window, then the main window.
  virtual void CloseLauncher() = 0;
  virtual void RequestQuit() = 0;
  virtual void Maximise() = 0;
  virtual void Restore() = 0;
  virtual void RefreshClient() = 0;
  virtual void BossKey() = 0;
};

// Binds the buttons of `frame` by its name; other frames ("_web" ones) keep
// whatever they have. A button the frame lacks is skipped.
void BindFrameButtons(UIFrame& frame, FrameButtonActions& actions);

// "max" hidden and "restore" shown while maximised, the reverse otherwise.
void SetMaxRestoreVisibility(UIFrame& frame, bool maximised);

// The per-frame labels: "normal" the telephone and the launcher version,
// "stretch" the short version; then max/restore for "stretch" and "gaming".
void FillFrameLabels(UIFrame& frame, int launcherVersion, bool maximised);

// The customer-service telephone shown in "phoneNum" (deployment data).
extern const wchar_t kServiceTelephone[];

}  // namespace lumora
