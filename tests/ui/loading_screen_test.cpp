/*
 * Checks the loading screen's arithmetic and text without a window: how UpdateStage folds skipped
 * stages into an overall progress, how progress maps to stage, sub-stage and percent texts, how
 * SimpleStep formats a single running step, how the animation step moves, and how the tips rotate.
 * Frame-level checks build a FakeSkin from kScreens and look up the labels and bars that Update
 * and UpdateStage fill by name. Each case uses a fresh LoadingScreen, so folding state from one
 * case never reaches the next.
 */
#include "loading_screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fake_skin.h"
#include "loading_tips.h"

namespace lumora {
namespace {

// Two frames: "normal" is the launcher frame with one message and one bar, and "stretch" is the
// game view with version, speed, tip labels and an upper and lower bar; the tests find widgets
// only by these names.
constexpr char kScreens[] = R"(<skin>
  <frame name="normal">
    <UILabel name="msg"/>
    <UIProgress name="loading"><UISprite name="foreground" src="f.png"/></UIProgress>
  </frame>
  <frame name="stretch">
    <UILabel name="msg"/><UILabel name="msgLoading"/><UILabel name="speed"/>
    <UILabel name="localVer"/><UILabel name="serverVer"/><UILabel name="helpInfo"/>
    <UIProgress name="loadingup"/><UIProgress name="loadingdown"/>
  </frame>
</skin>)";

// One UpdateStage call: the stage number and its total and done counts, replayed in order against
// one screen.
struct StageCall {
  int stage;
  int64_t total, done;
};

// Outside the new-account list the weights traced from these cases are download 0.2, unpack 0.2,
// client 0.1 and game loading 0.5, each stage starting where the last entered stage ended. For
// example, unpack first spans 0 to 0.4 because the unentered download is folded into it, and 5 of
// 10 gives 0.2. In the new-account list the download weighs 0.4, unpack and client together 0.6,
// and game loading spans whatever is left unentered.
TEST(LoadingStages, SkippedStagesAreFoldedIntoTheNextOneThatRuns) {
  const struct {
    const char* what;
    bool newAccount;
    std::vector<StageCall> calls;
    float progress;  // after the last call
  } cases[] = {
      {"no download: unpacking starts at 0", false, {{2, 10, 0}}, 0.0f},
      {"no download: unpacking drives 0 to 0.4", false, {{2, 10, 5}}, 0.2f},
      {"no download: unpacking ends at 0.4", false, {{2, 10, 10}}, 0.4f},
      {"the client after a folded download", false, {{2, 10, 10}, {3, 100, 50}}, 0.45f},
      {"every stage in turn", false, {{1, 8, 8}, {2, 4, 4}, {3, 100, 100}, {4, 100, 50}}, 0.75f},
      {"a stage seen again keeps what it folded", false, {{2, 10, 10}, {2, 10, 5}}, 0.2f},
      {"nothing to fetch counts as nothing done", false, {{1, 0, 0}}, 0.0f},
      {"game loading straight away takes everything", false, {{4, 100, 50}}, 0.5f},
      {"new account: the download weighs 0.4", true, {{1, 100, 50}}, 0.2f},
      {"new account: loading folds every unentered stage", true, {{1, 1, 1}, {4, 100, 50}}, 0.7f},
      {"new account: loading after every stage is complete",
       true,
       {{1, 1, 1}, {2, 1, 1}, {3, 100, 100}, {4, 100, 0}},
       1.0f},
      {"new account: loading first spans the whole list", true, {{4, 100, 25}}, 0.25f},
  };
  for (const auto& c : cases) {
    LoadingScreen screen;
    float progress = -1;
    for (const StageCall& call : c.calls) {
      // Each call returns the overall progress so far; only the last one is compared.
      progress = screen.UpdateStage(nullptr, call.stage, call.total, call.done, c.newAccount);
    }
    EXPECT_FLOAT_EQ(progress, c.progress) << c.what;
    // The returned value and the stored Progress must agree.
    EXPECT_FLOAT_EQ(screen.Progress(), c.progress) << c.what;
  }
}

// With keep false the game view ends and the phase goes back to kPhaseReset; with keep true the
// game view stays and the phase is kPhaseStretched. Either way the progress, the msgLoading label
// and every stage's entered flag and folded list are cleared.
TEST(LoadingStages, ResetForgetsFoldingAndEndsTheGameViewUnlessKept) {
  test::FakeSkin skin(kScreens);
  UIFrame& frame = skin.Frame(L"stretch");
  for (const bool keep : {false, true}) {
    LoadingScreen screen;
    screen.EnterGameView();
    screen.UpdateStage(&frame, 2, 10, 10, false);
    ASSERT_FALSE(frame.FindLabel(L"msgLoading")->text.empty());
    screen.Reset(&frame, keep);
    EXPECT_EQ(screen.GameView(), keep);
    EXPECT_EQ(screen.Phase(), keep ? kPhaseStretched : kPhaseReset);
    EXPECT_EQ(screen.Progress(), 0.0f);
    EXPECT_EQ(frame.FindLabel(L"msgLoading")->text, L"");
    for (const LoadingStage& stage : screen.Stages(false)) {
      EXPECT_FALSE(stage.entered) << stage.name.c_str();
      EXPECT_TRUE(stage.foldedInto.empty());
    }
    // The download is no longer folded into the unpacking: it counts alone.
    EXPECT_FLOAT_EQ(screen.UpdateStage(nullptr, 1, 10, 10, false), 0.2f);
  }
}

// The band edges are compared as floats: exactly 0.1f still reads as the first band, the next
// float above it as the second. Anything above 1.0 gives empty texts, and the percent is not
// clamped, so 1.5 prints 150.00%.
TEST(LoadingTexts, ThresholdsCompareAsSinglePrecision) {
  const float aboveTenth = std::nextafter(0.1f, 1.0f);
  const struct {
    float progress;
    std::wstring stage, subStage, percent;
  } cases[] = {
      {0.0f, L"正在下载基础资源:", L"基础配置下载中", L"0.00%"},
      {0.05f, L"正在下载基础资源:", L"基础配置下载中", L"5.00%"},
      {0.1f, L"正在下载基础资源:", L"基础资源下载中", L"10.00%"},
      {aboveTenth, L"正在下载模型资源:", L"角色模型下载中", L"10.00%"},
      {0.2f, L"正在下载模型资源:", L"坐骑模型下载中", L"20.00%"},
      {0.95f, L"准备进入场景:", L"场景光照开启中", L"95.00%"},
      {1.0f, L"准备进入场景:", L"等待场景组合完毕", L"100.00%"},
      {std::nextafter(1.0f, 2.0f), L"", L"", L"100.00%"},
      {1.5f, L"", L"", L"150.00%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StageText(c.progress), c.stage) << c.progress;
    EXPECT_EQ(SubStageText(c.progress), c.subStage) << c.progress;
    EXPECT_EQ(PercentText(c.progress), c.percent) << c.progress;
  }
}

TEST(LoadingTexts, AProgressOfExactlyATenthFillsBothLines) {
  test::FakeSkin skin(kScreens);
  UIFrame& frame = skin.Frame(L"stretch");
  LoadingScreen screen;
  // Half of the 0.2 download stage is exactly 0.1f.
  ASSERT_EQ(screen.UpdateStage(&frame, 1, 2, 1, false, L"12.00KB/s"), 0.1f);
  // msgLoading joins the stage text and the percent; msg gets the sub-stage text and speed gets
  // the passed speed text unchanged.
  EXPECT_EQ(frame.FindLabel(L"msgLoading")->text, L"正在下载基础资源:10.00%");
  EXPECT_EQ(frame.FindLabel(L"msg")->text, L"基础资源下载中");
  EXPECT_EQ(frame.FindLabel(L"speed")->text, L"12.00KB/s");
}

TEST(LoadingTexts, SizesAndSimpleSteps) {
  const struct {
    int type;
    int64_t total, done;
    float fraction;
    std::wstring text;
  } cases[] = {
      {kStepDownload, 0, 0, 0.0f, L"获取数据 0.00KB / 0.00KB"},
      {kStepDownload, 1048576, 512, 512.0f / 1048576, L"获取数据 0.50KB / 1.00MB"},
      {kStepDownload, 3 * 1048576 / 2, 1048575, 1048575.0f / (3 * 1048576 / 2),
       L"获取数据 1024.00KB / 1.50MB"},
      {kStepUnpack, 120, 30, 0.25f, L"总文件数量 120 / 已解压个数 30"},
      {kStepUnpack, 0, 0, 0.0f, L"总文件数量 0 / 已解压个数 0"},
      {kStepClient, 100, 40, 0.4f, L"启动客户端 40 / 100"},
  };
  for (const auto& c : cases) {
    const SimpleStepView view = SimpleStep(c.type, c.total, c.done);
    EXPECT_FLOAT_EQ(view.fraction, c.fraction) << c.type << " " << c.done;
    EXPECT_EQ(view.text, c.text) << c.type << " " << c.done;
  }
}

// With a fixed seed, 2000 random steps must keep the step in [0, 1) and wrap to a smaller value at
// least once.
TEST(LoadingAnimation, StepStaysWithinOneAndHoldsWhileTheGameLoads) {
  LoadingScreen screen;
  std::mt19937 random(7);
  bool wrapped = false;
  float before = 0;
  for (int i = 0; i < 2000; ++i) {
    screen.StepAnimation(random());
    ASSERT_GE(screen.Step(), 0.0f);
    ASSERT_LT(screen.Step(), 1.0f);
    wrapped = wrapped || screen.Step() < before;
    before = screen.Step();
  }
  EXPECT_TRUE(wrapped);

  // Once a game-loading value is set, StepAnimation leaves the step where it is.
  screen.SetStep(0.5f);
  screen.SetGameLoading(0.2f);
  screen.StepAnimation(19);
  EXPECT_EQ(screen.Step(), 0.5f);
}

// The launcher frame shows its bar only while a step runs. An active download with no tasks counts
// as nothing running, launch stage 4 shows the unpack counts, and stage 5 shows the client start
// at 0 of 100.
TEST(LoadingUpdate, LauncherFrameShowsTheRunningStepOrHidesTheBar) {
  const struct {
    const char* what;
    LoadingInputs inputs;
    bool shown;
    std::wstring message;
    float value;
  } cases[] = {
      {"nothing running", {}, false, L"", 0.0f},
      {"download",
       [] {
         LoadingInputs in;
         in.downloadActive = true;
         in.downloadTasks = 2;
         in.downloadTotal = 4096;
         in.downloadDone = 1024;
         return in;
       }(),
       true, L"获取数据 1.00KB / 4.00KB", 0.25f},
      {"download flag without tasks",
       [] {
         LoadingInputs in;
         in.downloadActive = true;
         return in;
       }(),
       false, L"", 0.0f},
      {"first pack unpacking",
       [] {
         LoadingInputs in;
         in.launchStage = 4;
         in.unzipTotal = 8;
         in.unzipDone = 2;
         return in;
       }(),
       true, L"总文件数量 8 / 已解压个数 2", 0.25f},
      {"client start",
       [] {
         LoadingInputs in;
         in.launchStage = 5;
         return in;
       }(),
       true, L"启动客户端 0 / 100", 0.0f},
  };
  for (const auto& c : cases) {
    test::FakeSkin skin(kScreens);
    UIFrame& frame = skin.Frame(L"normal");
    LoadingScreen screen;
    screen.Update(&frame, c.inputs);
    EXPECT_EQ(frame.FindProgress(L"loading")->visible, c.shown) << c.what;
    EXPECT_EQ(frame.FindLabel(L"msg")->text, c.message) << c.what;
    EXPECT_FLOAT_EQ(frame.FindProgress(L"loading")->value, c.value) << c.what;
  }
}

// Stage 4 with 1 of 4 files unpacked and the download folded in gives 0.25 of the 0 to 0.4 span,
// 0.1 on the lower bar. After 150 ticks the client start is capped at 100, so the client stage is
// complete at 0.5. A game-loading value of 0.5 then adds half of the remaining 0.5, giving 0.75.
TEST(LoadingUpdate, GameViewFollowsTheStagesVersionsAndTips) {
  test::FakeSkin skin(kScreens);
  UIFrame& frame = skin.Frame(L"stretch");
  LoadingScreen screen;
  screen.EnterGameView();
  LoadingInputs in;
  in.launchStage = 4;
  in.unzipTotal = 4;
  in.unzipDone = 1;
  in.localVersion = L"1.0.0";
  in.serverVersion = L"1.0.2";
  in.tip = TipText(0);
  in.leadText = L"lead";
  screen.Update(&frame, in);
  EXPECT_FLOAT_EQ(frame.FindProgress(L"loadingdown")->value, 0.1f);  // download folded in
  EXPECT_EQ(frame.FindLabel(L"localVer")->text, L"本地版本:1.0.0");
  EXPECT_EQ(frame.FindLabel(L"serverVer")->text, L"最新版本:1.0.2");
  EXPECT_EQ(frame.FindLabel(L"helpInfo")->text, TipText(0));

  // The client is up: its lead text replaces the tip.
  in.clientLit = true;
  in.launchStage = 5;
  screen.BeginClientStart();
  for (int i = 0; i < 150; ++i) screen.TickClientStart();
  screen.Update(&frame, in);
  EXPECT_EQ(screen.ClientStart(), 100);
  EXPECT_FLOAT_EQ(frame.FindProgress(L"loadingdown")->value, 0.5f);
  EXPECT_EQ(frame.FindLabel(L"helpInfo")->text, L"lead");

  // The client loads: the game-loading value drives the rest.
  screen.SetGameLoading(0.5f);
  screen.Update(&frame, in);
  EXPECT_FLOAT_EQ(frame.FindProgress(L"loadingdown")->value, 0.75f);
  EXPECT_EQ(frame.FindLabel(L"msgLoading")->text, L"正在加载模型贴图:75.00%");

  // Stage 11: full bars until the client shows.
  in.launchStage = 11;
  screen.Update(&frame, in);
  EXPECT_FLOAT_EQ(frame.FindProgress(L"loadingdown")->value, 1.0f);
  EXPECT_FLOAT_EQ(frame.FindProgress(L"loadingup")->value, 1.0f);
  EXPECT_EQ(frame.FindLabel(L"msgLoading")->text, L"100%");
  EXPECT_EQ(frame.FindLabel(L"msg")->text, L"100%");
}

// With tip 3 current, the first two ticks keep it and the third switches to TipText(7), which a
// random value of 7 + kTipCount selects; the fourth keeps tip 7.
TEST(LoadingTips, ANewTipOnceTheDurationHasPassed) {
  LoadingTips tips;
  tips.SetDuration(1000);
  tips.NextTip(3);
  const struct {
    uint32_t random;
    std::wstring tip;
  } calls[] = {{5, TipText(3)}, {6, TipText(3)}, {7 + kTipCount, TipText(7)}, {8, TipText(7)}};
  for (const auto& call : calls) {
    tips.Tick(call.random);
    EXPECT_EQ(tips.Current(), call.tip);
  }
  // Every tip starts with the same fixed prefix.
  for (int i = 0; i < kTipCount; ++i) {
    EXPECT_EQ(TipText(i).rfind(L"小提示：", 0), 0u) << i;
  }
}

// The about text starts with the player id in parentheses and names the game somewhere after it.
TEST(LoadingTips, AboutTextNamesThePlayerAndTheGame) {
  const std::wstring about = AboutText(L"player1");
  EXPECT_EQ(about.rfind(L"玩家id:（player1）", 0), 0u);
  EXPECT_NE(about.find(L"Lumora"), std::wstring::npos);
}

}  // namespace
}  // namespace lumora
