// The frame modes and the loading screen bound to the application object,
// with a real main window under wine: a frame made current gets its buttons
// and labels, its "max" button maximises the window and saves the size, and
// the before-paint update reads the engine's progress and the launcher's
// versions.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data_dir.h"
#include "file_io.h"
#include "frame_modes_win.h"
#include "launcher_app_win.h"
#include "launcher_flow_win.h"
#include "loading_screen.h"
#include "loading_screen_win.h"
#include "profile_file.h"
#include "skin_loader.h"
#include "skin_window_win.h"
#include "shell_access_win.h"
#include "statistics_access_win.h"
#include "test_support.h"

namespace lumora {

// The flow operations the host's files name; this test never reaches them.
void SelectFrame(const std::wstring& name) { SetCurrentFrame(name); }
// Empty bodies are enough to link; a call reaching them would do nothing.
void ReturnUI(bool) {}
void SendStatisticsPoint(int32_t) {}
void AuthorizeClientInFirewall() {}

namespace {

// Written as uiconfig.xml in SetUp; the stretch frame carries the max and restore buttons and the
// microVer label that binding a frame fills in.
constexpr char kSkin[] = R"(<skin>
  <frame name="normal"><UILabel name="msg"/><UIProgress name="loading"/></frame>
  <frame name="stretch">
    <UIButton name="max"/><UIButton name="restore"/><UILabel name="microVer"/>
    <UILabel name="msg"/><UILabel name="msgLoading"/><UILabel name="speed"/>
    <UILabel name="localVer"/><UILabel name="serverVer"/>
    <UIProgress name="loadingup"/><UIProgress name="loadingdown"/>
  </frame>
</skin>)";

// Progress returns the public field, so a test can change it between updates through a pointer it
// keeps; StartUpdate does nothing.
class FakeService : public UpdateService {
 public:
  void StartUpdate(bool) override {}
  DownloadProgress Progress() override { return progress; }
  DownloadProgress progress;
};

// Like the scratch data directory of the frame-mode tests, but directory creation always goes to
// the real file system.
class ScratchDataDir : public DataDirSystem {
 public:
  explicit ScratchDataDir(std::wstring user) : user_(std::move(user)) {}
  bool DirectoryExists(const std::wstring& path) override { return lumora::DirectoryExists(path); }
  std::wstring UserDirectory() override { return user_; }
  std::vector<FixedDrive> FixedDrives() override { return {}; }
  bool CanCreateTestFile(const std::wstring&) override { return false; }
  bool CreateDirectories(const std::wstring& path) override {
    return lumora::CreateDirectories(path);
  }

 private:
  std::wstring user_;
};

class LauncherSkinTest : public ::testing::Test {
 protected:
  // Loads the skin, points the data directory at a scratch folder, makes a visible 980x650 window
  // the main window, and clears the current frame and loading screen.
  void SetUp() override {
    test::WriteAll(skin_dir_ / L"uiconfig.xml", kSkin);
    ASSERT_GT(LoadSkin(skin_dir_.Path(), MainSkinEnvironment()), 0u);
    ResetDataDirForTesting(std::make_unique<ScratchDataDir>(data_dir_.Path()));
    window_ = CreateWindowExW(0, L"STATIC", L"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 980,
                              650, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    App().main_window = window_;
    App().params.webMode = 0;
    SetCurrentFrameRef(nullptr);
    TheLoadingScreen().Reset(nullptr, false);
  }
  void TearDown() override {
    // The frame and the update service are released before the window they may refer to is
    // destroyed.
    SetCurrentFrameRef(nullptr);
    App().update.reset();
    App().main_window = nullptr;
    DestroyWindow(window_);
    ResetDataDirForTesting(nullptr);
  }

  test::TempDir skin_dir_;
  test::TempDir data_dir_;
  HWND window_ = nullptr;
};

// Making a frame current loads its widgets, and an unknown name leaves the current frame
// unchanged.
TEST_F(LauncherSkinTest, FramesBecomeCurrentByNameOnly) {
  SetCurrentFrame(L"normal");
  ASSERT_NE(CurrentFrame(), nullptr);
  EXPECT_EQ(CurrentFrame()->name, L"normal");
  EXPECT_TRUE(CurrentFrame()->widgetsLoaded);
  SetCurrentFrame(L"no such frame");
  EXPECT_EQ(CurrentFrame()->name, L"normal");
}

TEST_F(LauncherSkinTest, MaxButtonMaximisesAndSavesTheSize) {
  SetCurrentFrame(L"stretch");
  UIFrame* frame = CurrentFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->FindLabel(L"microVer")->text.rfind(L"VER:", 0), 0u);
  UIButton* max = frame->FindButton(L"max");
  ASSERT_TRUE(max->onLeftClick);
  EXPECT_TRUE(max->visible);

  // The click maximises the window, swaps the max and restore buttons and writes the maximised
  // size to ScreenSize.
  max->onLeftClick();

  EXPECT_TRUE(IsZoomed(window_));
  EXPECT_FALSE(max->visible);
  EXPECT_TRUE(frame->FindButton(L"restore")->visible);
  RECT rect;
  GetWindowRect(window_, &rect);
  const std::wstring size =
      std::to_wstring(rect.right - rect.left) + L"x" + std::to_wstring(rect.bottom - rect.top);
  EXPECT_EQ(ReadProfileValue(GetDataDir() + L"config.ini", L"ScreenSize", L"size"), size);

  frame->FindButton(L"restore")->onLeftClick();
  EXPECT_FALSE(IsZoomed(window_));
  EXPECT_TRUE(max->visible);
}

// On the normal frame 1024 of 2048 bytes gives 0.5. In the stretch game view a finished download
// at stage 1 is its own 0.2 of the overall bar, which also selects the text band that prints
// 20.00%.
TEST_F(LauncherSkinTest, UpdateReadsTheEngineAndTheVersions) {
  auto service = std::make_unique<FakeService>();
  service->progress.active = true;
  service->progress.tasks = 3;
  service->progress.total = 2048;
  service->progress.received = 1024;
  service->progress.speed = L"1.00KB/s";
  // Kept after ownership moves to App().update; it stays valid until TearDown resets the service.
  FakeService* fake = service.get();
  App().update = std::move(service);
  App().stage = 1;
  App().local_version = L"1.0.0";
  App().params.version = L"1.0.1";

  SetCurrentFrame(L"normal");
  UpdateLoading();
  UIFrame* normal = CurrentFrame();
  EXPECT_EQ(normal->FindLabel(L"msg")->text, L"获取数据 1.00KB / 2.00KB");
  EXPECT_FLOAT_EQ(normal->FindProgress(L"loading")->value, 0.5f);

  // The stretch frame's game view: the download stage of the overall bar.
  SetCurrentFrame(L"stretch");
  TheLoadingScreen().EnterGameView();
  fake->progress.received = 2048;
  UpdateLoading();
  UIFrame* stretch = CurrentFrame();
  EXPECT_FLOAT_EQ(stretch->FindProgress(L"loadingdown")->value, 0.2f);
  EXPECT_EQ(stretch->FindLabel(L"speed")->text, L"1.00KB/s");
  EXPECT_EQ(stretch->FindLabel(L"localVer")->text, L"本地版本:1.0.0");
  EXPECT_EQ(stretch->FindLabel(L"serverVer")->text, L"最新版本:1.0.1");
  EXPECT_EQ(stretch->FindLabel(L"msgLoading")->text, L"正在下载模型资源:20.00%");

  // Without keep, the reset ends the game view and clears msgLoading on the current frame.
  ResetLoading(false);
  EXPECT_EQ(stretch->FindLabel(L"msgLoading")->text, L"");
  EXPECT_FALSE(TheLoadingScreen().GameView());
  // App() is shared across tests, so the stage is put back to 0.
  App().stage = 0;
}

}  // namespace
}  // namespace lumora
