/*
 * Turns the launcher's state into the values and texts of the loading-screen widgets. The overall
 * progress is a weighted sum over a stage list. UpdateStage adds up the weights of the stages
 * already passed and folds stages that were skipped into the width of the current stage, and the
 * texts are then picked by progress thresholds. Update draws either the game view (two bars,
 * versions, tip) or the launcher frame's single bar. The phase, the step animation and the
 * client-start counter are driven by the caller through the setters.
 */
#include "loading_screen.h"

#include <cstdio>

#include "translate.h"

namespace lumora {
namespace {

// Bounds are single-precision, as the progress is: 0.1f and the progress
// 0.1f compare equal where doubles would not.
struct TextRow {
  // Inclusive upper bound: the row applies to any progress up to and including this value.
  float upTo;
  const wchar_t* text;
};

// Rows must stay in ascending order, because TextFor takes the first row whose bound is not below
// the progress.
constexpr TextRow kStageTexts[] = {
    {0.1f, L"正在下载基础资源:"}, {0.2f, L"正在下载模型资源:"}, {0.3f, L"正在下载基础贴图资源:"},
    {0.4f, L"正在下载小物件:"},   {0.5f, L"正在加载精细贴图:"}, {0.6f, L"正在加载场景:"},
    {0.7f, L"正在加载怪物:"},     {0.8f, L"正在加载模型贴图:"}, {0.9f, L"正在加载UI:"},
    {1.0f, L"准备进入场景:"},
};

constexpr TextRow kSubStageTexts[] = {
    {0.05f, L"基础配置下载中"},     {0.1f, L"基础资源下载中"},     {0.13f, L"角色模型下载中"},
    {0.16f, L"神物模型下载中"},     {0.2f, L"坐骑模型下载中"},     {0.23f, L"UI贴图下载中"},
    {0.26f, L"人物贴图下载中"},     {0.3f, L"场景贴图下载中"},     {0.33f, L"植被数据下载中"},
    {0.36f, L"河流数据下载中"},     {0.4f, L"装饰特效下载中"},     {0.43f, L"河流精细贴图下载中"},
    {0.46f, L"植被精细贴图下载中"}, {0.5f, L"特效精细贴图下载中"}, {0.53f, L"场景数据下载中"},
    {0.56f, L"场景光照贴图下载中"}, {0.6f, L"场景细节完善中"},     {0.63f, L"低级怪物下载中"},
    {0.66f, L"中高级怪物下载中"},   {0.7f, L"Boss类怪物下载中"},   {0.8f, L"怪物贴图下载中"},
    {0.83f, L"基础界面下载中"},     {0.86f, L"一级界面下载中"},    {0.9f, L"二级界面下载中"},
    {0.93f, L"场景拼接中"},         {0.96f, L"场景光照开启中"},    {1.0f, L"等待场景组合完毕"},
};

// For example, progress 0.15 first fits the 0.2 row and yields the translated "正在下载模型资源:".
// Progress above 1.0 fits no row and yields an empty string.
template <size_t N>
std::wstring TextFor(const TextRow (&rows)[N], float progress) {
  for (const TextRow& row : rows) {
    if (progress <= row.upTo) return Translate(row.text);
  }
  return {};
}

// Formats with two decimals, so 1.5 becomes "1.50".
std::wstring TwoDecimals(double value) {
  wchar_t text[64];
  std::swprintf(text, 64, L"%.2f", value);
  return text;
}

// Any number outside 1 to 4 gives null, and UpdateStage then returns the progress unchanged.
const wchar_t* StageName(int stage) {
  switch (stage) {
    case 1:
      return L"download";
    case 2:
      return L"unzip";
    case 3:
      return L"client";
    case 4:
      return L"gameloading";
    default:
      return nullptr;
  }
}

// A zero total gives 0 instead of dividing by zero. A done value above the total gives a fraction
// above 1.
float Fraction(int64_t total, int64_t done) {
  return total == 0 ? 0.0f : static_cast<float>(static_cast<double>(done) / total);
}

LoadingStage Stage(const wchar_t* name, float weight) {
  LoadingStage stage;
  stage.name = name;
  stage.weight = weight;
  return stage;
}

void SetValue(UIFrame& frame, const wchar_t* name, float value) {
  if (UIProgress* bar = frame.FindProgress(name)) bar->value = value;
}

void SetLabel(UIFrame& frame, const wchar_t* name, const std::wstring& text) {
  if (UILabel* label = frame.FindLabel(name)) label->text = text;
}

}  // namespace

std::vector<LoadingStage> NormalStages() {
  return {Stage(L"download", 0.2f), Stage(L"unzip", 0.2f), Stage(L"client", 0.1f),
          Stage(L"gameloading", 0.5f)};
}

std::vector<LoadingStage> FirstStartStages() {
  return {Stage(L"download_first", 0.4f), Stage(L"unzip_first", 0.4f),
          Stage(L"client_first", 0.2f)};
}

// The MB value divides whole KB, so 1,572,864 bytes give "1.50MB". For 1,048,575 bytes the whole
// KB are 1023, below one MB, so the text is "1024.00KB".
std::wstring SizeText(int64_t bytes) {
  const double kb = static_cast<double>(bytes) / 1024;
  const double mb = static_cast<double>(bytes / 1024) / 1024;
  return mb >= 1 ? TwoDecimals(mb) + L"MB" : TwoDecimals(kb) + L"KB";
}

std::wstring PercentText(float progress) {
  return TwoDecimals(static_cast<double>(progress * 100)) + L"%";
}

std::wstring StageText(float progress) { return TextFor(kStageTexts, progress); }

std::wstring SubStageText(float progress) { return TextFor(kSubStageTexts, progress); }

// An unknown type leaves the text empty but still sets the fraction.
SimpleStepView SimpleStep(int type, int64_t total, int64_t done) {
  SimpleStepView view;
  view.fraction = Fraction(total, done);
  switch (type) {
    case kStepDownload:
      view.text = Translate(L"获取数据") + L" " + SizeText(done) + L" / " + SizeText(total);
      break;
    case kStepUnpack:
      view.text = Translate(L"总文件数量") + L" " + std::to_wstring(total) + L" / " +
                  Translate(L"已解压个数") + L" " + std::to_wstring(done);
      break;
    case kStepClient:
      view.text =
          Translate(L"启动客户端") + L" " + std::to_wstring(done) + L" / " + std::to_wstring(total);
      break;
    default:
      break;
  }
  return view;
}

LoadingScreen::LoadingScreen() : normal_(NormalStages()), firstStart_(FirstStartStages()) {}

float LoadingScreen::UpdateStage(UIFrame* frame, int stage, int64_t total, int64_t done,
                                 bool isNewAccount, const std::wstring& speedText) {
  const wchar_t* base = StageName(stage);
  if (!base) return progress_;
  const float fraction = Fraction(total, done);
  // New accounts use the "_first" list, so stage 4 becomes "gameloading_first", a name the list
  // does not contain.
  std::vector<LoadingStage>& list = isNewAccount ? firstStart_ : normal_;
  const std::wstring name = isNewAccount ? std::wstring(base) + L"_first" : base;

  // Start is the sum of the weights of earlier stages that were entered, leaving out those folded
  // into this stage, because those already count in its width.
  float start = 0;
  for (const LoadingStage& entry : list) {
    if (entry.name == name) break;
    if (entry.entered && entry.foldedInto != name) start += entry.weight;
  }
  // Stages that never ran before this one are absorbed by it; a stage not
  // in the list (game loading of a new account) absorbs every such stage.
  float width = 0;
  // Example in the normal list: the first call is unzip, half done. Download was never entered, so
  // it is folded into unzip, the width is 0.2 + 0.2 and the progress is 0.2. A later client call
  // with fraction 1 gets a start of 0.4 and a width of 0.1, so the progress is 0.5.
  for (LoadingStage& entry : list) {
    if (entry.name == name) {
      width += entry.weight;
      entry.entered = true;
      break;
    }
    if (!entry.entered) {
      entry.entered = true;
      entry.foldedInto = name;
      width += entry.weight;
    } else if (entry.foldedInto == name) {
      width += entry.weight;
    }
  }
  progress_ = start + width * fraction;

  if (frame) {
    // Game loading (stage 4) leaves the "msg" label as it was.
    if (stage != 4) SetMessage(frame, SubStageText(progress_));
    SetLoadingMessage(frame, StageText(progress_) + PercentText(progress_));
    // Only the download stage writes the speed label.
    if (stage == 1) SetLabel(*frame, L"speed", speedText);
  }
  return progress_;
}

void LoadingScreen::Reset(UIFrame* frame, bool keepGameView) {
  for (std::vector<LoadingStage>* list : {&normal_, &firstStart_}) {
    for (LoadingStage& entry : *list) {
      entry.entered = false;
      entry.foldedInto.clear();
    }
  }
  progress_ = 0;
  if (!keepGameView) gameView_ = false;
  // Phase 1 keeps the stretched game view; otherwise everything returns to phase 0.
  phase_ = keepGameView ? kPhaseStretched : kPhaseReset;
  if (frame) SetLoadingMessage(frame, L"");
}

void LoadingScreen::EnterGameView() {
  gameView_ = true;
  phase_ = kPhaseStretched;
}

void LoadingScreen::BeginClientStart() {
  clientStart_ = 0;
  phase_ = kPhaseClientStarting;
}

void LoadingScreen::TickClientStart() {
  if (clientStart_ < 100) ++clientStart_;
}

void LoadingScreen::SetGameLoading(float value) {
  gameLoading_ = value;
  phase_ = kPhaseGameLoading;
}

// Each tick adds between 0.00 and 0.19. For example, a step of 0.9 plus 0.15 reaches 1.05 and
// wraps to 0.
void LoadingScreen::StepAnimation(uint32_t random) {
  if (phase_ == kPhaseGameLoading) return;
  // Stored before the comparison: on x87 the sum may sit just below 1.0 in
  // a register and still round to 1.0f when stored, leaving a full bar.
  volatile float next = step_ + static_cast<float>(random % 20) / 100;
  step_ = next >= 1.0f ? 0.0f : static_cast<float>(next);
}

void LoadingScreen::SetMessage(UIFrame* frame, const std::wstring& text) {
  UILabel* label = frame ? frame->FindLabel(L"msg") : nullptr;
  // The text is assigned only when it differs, so an unchanged frame gets no new string.
  if (label && label->text != text) label->text = text;
}

void LoadingScreen::SetLoadingMessage(UIFrame* frame, const std::wstring& text) {
  UILabel* label = frame ? frame->FindLabel(L"msgLoading") : nullptr;
  if (label && label->text != text) label->text = text;
}

void LoadingScreen::Update(UIFrame* frame, const LoadingInputs& inputs) {
  if (!frame) return;
  if (gameView_ || inputs.webMode) {
    UpdateGameView(*frame, inputs);
  } else {
    UpdateLauncherFrame(*frame, inputs);
  }
}

// Each applicable step overwrites the previous one, so during stage 4 with downloads running the
// unpack text and fraction win. With no step the bar is hidden.
void LoadingScreen::UpdateLauncherFrame(UIFrame& frame, const LoadingInputs& inputs) {
  bool shown = false;
  const auto show = [&](const SimpleStepView& view) {
    SetValue(frame, L"loading", view.fraction);
    SetMessage(&frame, view.text);
    shown = true;
  };
  if (inputs.downloadActive && inputs.downloadTasks > 0) {
    show(SimpleStep(kStepDownload, inputs.downloadTotal, inputs.downloadDone));
  }
  if (inputs.launchStage == 4) show(SimpleStep(kStepUnpack, inputs.unzipTotal, inputs.unzipDone));
  if (inputs.launchStage == 5) show(SimpleStep(kStepClient, 100, clientStart_));
  if (UIProgress* bar = frame.FindProgress(L"loading")) {
    if (shown) {
      bar->Show();
    } else {
      bar->Hide();
    }
  }
}

void LoadingScreen::UpdateGameView(UIFrame& frame, const LoadingInputs& inputs) {
  SetLabel(frame, L"localVer", Translate(L"本地版本") + L":" + inputs.localVersion);
  SetLabel(frame, L"serverVer", Translate(L"最新版本") + L":" + inputs.serverVersion);
  SetLabel(frame, L"speed", L"");

  // Stage 11: the client asked to be shown; the bars stay full until it is.
  const bool brightPending = inputs.launchStage == 11;
  // The upper bar is full while the client waits to be shown or once either progress reaches 1.
  // Otherwise it shows the animated step.
  if (brightPending || progress_ >= 1.0f || gameLoading_ >= 1.0f) {
    SetValue(frame, L"loadingup", 1.0f);
    SetMessage(&frame, L"100%");
  } else {
    SetValue(frame, L"loadingup", step_);
  }

  if (frame.FindProgress(L"loadingdown")) {
    if (brightPending) {
      progress_ = 1.0f;
      SetLoadingMessage(&frame, L"100%");
    } else if (phase_ != kPhaseGameLoading) {
      const int stage = inputs.launchStage;
      if ((stage == 1 || stage == 2) && inputs.downloadTasks > 0) {
        UpdateStage(&frame, 1, inputs.downloadTotal, inputs.downloadDone, inputs.isNewAccount,
                    inputs.speedText);
      }
      if (stage == 5) UpdateStage(&frame, 3, 100, clientStart_, inputs.isNewAccount);
      if (stage == 3 || stage == 4) {
        UpdateStage(&frame, 2, inputs.unzipTotal, inputs.unzipDone, inputs.isNewAccount);
      }
    } else {
      // The client's loading value becomes a count out of 100: 0.37 gives done 37 and a fraction
      // of 0.37.
      UpdateStage(&frame, 4, 100, static_cast<int64_t>(gameLoading_ * 100), inputs.isNewAccount);
    }
    SetValue(frame, L"loadingdown", progress_);
  }

  // Once the client is up, the lead text replaces the rotating tip.
  SetLabel(frame, L"helpInfo", inputs.clientLit ? inputs.leadText : inputs.tip);
}

LoadingScreen& TheLoadingScreen() {
  // Never destroyed, so it stays valid for calls during shutdown after static objects are gone.
  static auto* screen = new LoadingScreen;  // the painter may run during shutdown
  return *screen;
}

}  // namespace lumora
