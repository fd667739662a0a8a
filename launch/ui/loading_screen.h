// The loading screen: the stage model with its weights, the overall
// progress, the texts shown for it, and the update that fills the current
// frame's widgets before each paint. Portable: the launcher's state comes in
// as LoadingInputs, randomness as plain numbers.
//
// Main thread only (the painter's before-paint hook, the timers, the flow).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui_frame.h"

namespace lumora {

// The client phase the game view follows.
enum ClientPhase : int {
  kPhaseReset = 0,
  kPhaseStretched = 1,       // the stretch frame is up (EnterStretchMode)
  kPhaseClientStarting = 2,  // BeginClientStart
  kPhaseGameLoading = 3,     // the client reports its loading
};

// One weighted part of the overall progress. A stage that never ran is
// absorbed ("folded") by the next stage that does.
struct LoadingStage {
  std::wstring name;
  float weight = 0;
  bool entered = false;
  std::wstring foldedInto;
};

// The normal list (download 0.2, unzip 0.2, client 0.1, gameloading 0.5)
// and the new-account list (download_first 0.4, unzip_first 0.4,
// client_first 0.2; no game loading).
std::vector<LoadingStage> NormalStages();
std::vector<LoadingStage> FirstStartStages();

// "0.00KB" .. : KB below one MB, otherwise MB (of whole KB), two decimals.
std::wstring SizeText(int64_t bytes);
// The overall progress as a percentage with two decimals: "10.00%".
std::wstring PercentText(float progress);
// The "msgLoading" prefix for `progress` (translated; empty above 1.0).
std::wstring StageText(float progress);
// The "msg" text for `progress` (translated; empty above 1.0).
std::wstring SubStageText(float progress);

// The launcher frame's single bar: the fraction and the text of one step.
enum SimpleStepType : int { kStepDownload = 1, kStepUnpack = 2, kStepClient = 3 };
struct SimpleStepView {
  float fraction = 0;
  std::wstring text;
};
SimpleStepView SimpleStep(int type, int64_t total, int64_t done);

// What the update reads from the launcher, gathered by the caller.
struct LoadingInputs {
  bool webMode = false;
  int launchStage = 0;
  bool isNewAccount = false;
  bool downloadActive = false;  // the application's has-download flag
  size_t downloadTasks = 0;     // tasks in the engine's download list
  int64_t downloadTotal = 0;    // bytes
  int64_t downloadDone = 0;     // bytes received so far
  std::wstring speedText;
  int unzipTotal = 0;  // files of the first pack being unpacked
  int unzipDone = 0;
  std::wstring localVersion;
  std::wstring serverVersion;
  bool clientLit = false;  // the client has been brought up
  std::wstring leadText;   // "load_leadtext:"
  std::wstring tip;        // the current tip
};

class LoadingScreen {
 public:
  LoadingScreen();

  // Fills `frame`'s widgets (a null frame or a missing widget is skipped):
  // the game view when it is active or in web mode, else the launcher
  // frame's single bar.
  void Update(UIFrame* frame, const LoadingInputs& inputs);

  // Stage 1 download, 2 unzip, 3 client, 4 gameloading; returns the new
  // overall progress. Texts go to `frame` when given.
  float UpdateStage(UIFrame* frame, int stage, int64_t total, int64_t done, bool isNewAccount,
                    const std::wstring& speedText = {});

  // Clears every stage and the progress; the game view stays only when
  // `keepGameView` (phase 1), otherwise it ends (phase 0). Clears
  // "msgLoading" of `frame`.
  void Reset(UIFrame* frame, bool keepGameView);

  // The stretch frame is up: the game view starts at phase 1.
  void EnterGameView();
  // Client-start value 0, phase 2; TickClientStart adds 1 up to 100.
  void BeginClientStart();
  void TickClientStart();
  // The client's loading reports.
  void SetStep(float value) { step_ = value; }
  void SetGameLoading(float value);

  // Adds (random mod 20) / 100 to the step value, back to 0 once it reaches
  // 1.0; nothing while the game loads.
  void StepAnimation(uint32_t random);

  // "msg" and "msgLoading": a label already showing the text is left alone.
  void SetMessage(UIFrame* frame, const std::wstring& text);
  void SetLoadingMessage(UIFrame* frame, const std::wstring& text);

  bool GameView() const { return gameView_; }
  int Phase() const { return phase_; }
  void SetPhase(int phase) { phase_ = phase; }
  float Progress() const { return progress_; }
  float Step() const { return step_; }
  int ClientStart() const { return clientStart_; }
  const std::vector<LoadingStage>& Stages(bool isNewAccount) const {
    return isNewAccount ? firstStart_ : normal_;
  }

 private:
  void UpdateLauncherFrame(UIFrame& frame, const LoadingInputs& inputs);
  void UpdateGameView(UIFrame& frame, const LoadingInputs& inputs);

  std::vector<LoadingStage> normal_;
  std::vector<LoadingStage> firstStart_;
  bool gameView_ = false;
  int phase_ = kPhaseReset;
  float progress_ = 0;
  float step_ = 0;
  float gameLoading_ = 0;
  int clientStart_ = 0;
};

// The process's loading screen.
LoadingScreen& TheLoadingScreen();

}  // namespace lumora
