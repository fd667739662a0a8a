// The debug window under wine: its controls and columns, the rows of the
// engine's lists as a fake engine reports them, the refresh button, and
// closing it while its refresh worker runs.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "debug_window_win.h"
#include "launch_stage.h"
#include "launcher_app_win.h"
#include "log_capture.h"

namespace lumora {
namespace {

// An engine with a running download, a task being unpacked and a parked
// request. Called on the refresh worker.
class FakeEngine : public UpdateService {
 public:
  void StartUpdate(bool) override {}
  EngineDebugState DebugState(EngineList list) override {
    // The call is counted before the delay, so a test can see that the worker has entered
    // DebugState while a slow call is still sleeping.
    calls.fetch_add(1);
    // The 30 ms sleep widens the span in which the window can be closed while the worker is still
    // inside the engine.
    if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EngineDebugState state;
    state.power = 4.5;
    // idle is read on each call, so flipping it from the test shows up at the next refresh.
    state.idle = idle.load();
    EngineTaskRow row;
    if (list == EngineList::kDownload) {
      row = {1, L"下载中", 0, 2, 1024, 4096, L"http://cdn/data/a.bin", L"data/a.bin"};
      state.rows.push_back(row);
      row = {0, L"等待中", 0, 0, 0, 10, L"http://cdn/data/b.bin", L"data/b.bin"};
      state.rows.push_back(row);
    } else if (list == EngineList::kUnzip) {
      row = {5, L"等待解压缩", 0, 0, 77, 77, L"http://cdn/p.7z", L"p.7z"};
      state.rows.push_back(row);
    } else {
      row = {0, L"等待中", 0, 0, 0, 0, L"", L"data/parked.bin"};
      state.rows.push_back(row);
    }
    return state;
  }

  // These fields are atomic because the refresh worker and the test thread both read or change
  // them.
  std::atomic<int> calls{0};
  std::atomic<bool> idle{false};
  std::atomic<bool> slow{false};
};

// Runs the message loop until `done` holds (the worker refreshes every
// 500 ms); false when it does not within a generous bound.
bool PumpUntil(const std::function<bool()>& done) {
  // The 20 s bound turns a refresh that never arrives into a false result instead of a hung test.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Runs the message loop for a while (a few refresh periods).
void PumpFor(std::chrono::milliseconds period) {
  const auto end = std::chrono::steady_clock::now() + period;
  while (std::chrono::steady_clock::now() < end) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::wstring TextOf(HWND window) {
  wchar_t text[256] = {};
  // Text longer than 255 characters is cut to fit the buffer; the tests only compare short texts.
  GetWindowTextW(window, text, 256);
  return text;
}

std::wstring Cell(HWND list, int row, int column) {
  wchar_t text[256] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 256;
  // The row goes in wParam as the item index, and iSubItem picks the column whose text is copied
  // into the buffer.
  SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  return text;
}

int Rows(HWND list) { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

// The static whose text starts with `prefix`.
HWND StaticStarting(HWND window, const std::wstring& prefix) {
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    // rfind with position 0 only matches at the start, so this is a prefix test; the first
    // matching child in window order is returned.
    if (TextOf(child).rfind(prefix, 0) == 0) return child;
  }
  return nullptr;
}

void Click(HWND window, int id) {
  // The message carries the control's id, the click code and its handle as a click would, and
  // SendMessageW runs the handler before returning.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

class DebugWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto engine = std::make_unique<FakeEngine>();
    // The raw pointer is taken before App() takes ownership; it stays valid until TearDown resets
    // App().update.
    engine_ = engine.get();
    App().update = std::move(engine);
    App().stage = kStageDownload;
  }
  void TearDown() override {
    // The window is closed before the engine is released, so no refresh is still running against
    // the engine when it goes.
    CloseDebugWindow();
    App().update.reset();
    App().stage = kStageInit;
  }

  test::LogCapture log_;
  FakeEngine* engine_ = nullptr;
};

TEST_F(DebugWindowTest, ShowsTheEightColumnsAndTheEngineRows) {
  ShowDebugWindow();
  const HWND window = DebugWindowHandle();
  ASSERT_NE(window, nullptr);
  const HWND list = GetDlgItem(window, kDebugList);
  ASSERT_NE(list, nullptr);
  wchar_t class_name[64] = {};
  GetClassNameW(list, class_name, 64);
  // The list is compared by class name, case-insensitively.
  EXPECT_EQ(0, _wcsicmp(L"syslistview32", class_name));

  const std::vector<std::wstring> titles = {L"step",       L"错误等待时间", L"文件状态",
                                            L"错误次数",   L"已下载大小",   L"总大小",
                                            L"服务器路径", L"文件名"};
  for (int column = 0; column < static_cast<int>(titles.size()); ++column) {
    wchar_t title[64] = {};
    LVCOLUMNW column_info{};
    column_info.mask = LVCF_TEXT | LVCF_WIDTH;
    column_info.pszText = title;
    column_info.cchTextMax = 64;
    ASSERT_TRUE(SendMessageW(list, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&column_info)));
    EXPECT_EQ(titles[column], title);
    EXPECT_EQ(column == 7 ? 280 : 70, column_info.cx) << column;
  }
  LVCOLUMNW beyond{};
  beyond.mask = LVCF_WIDTH;
  // Column index 8 must fail, which proves there are exactly eight columns.
  EXPECT_FALSE(SendMessageW(list, LVM_GETCOLUMNW, 8, reinterpret_cast<LPARAM>(&beyond)));

  // Rows appear only after the worker's first refresh, so the test pumps until the two download
  // rows arrive.
  ASSERT_TRUE(PumpUntil([&] { return Rows(list) == 2; }));
  const std::vector<std::wstring> first = {
      L"1", L"0", L"下载中", L"2", L"1024", L"4096", L"http://cdn/data/a.bin", L"data/a.bin"};
  for (int column = 0; column < 8; ++column) EXPECT_EQ(first[column], Cell(list, 0, column));
  EXPECT_EQ(L"data/b.bin", Cell(list, 1, 7));
  // The title shows the name of the stage set in SetUp.
  EXPECT_EQ(L"普通下载阶段", TextOf(window));
  EXPECT_NE(StaticStarting(window, L"下载能力:4.50"), nullptr);
  EXPECT_NE(StaticStarting(window, L"非闲时下载"), nullptr);

  // The stage and the idle state follow the engine.
  App().stage = kStageClientShown;
  engine_->idle = true;
  ASSERT_TRUE(PumpUntil([&] { return TextOf(window) == L"客户端启动完毕阶段"; }));
  ASSERT_TRUE(PumpUntil([&] { return StaticStarting(window, L"闲时下载中") != nullptr; }));
}

TEST_F(DebugWindowTest, RadioButtonsChooseTheList) {
  ShowDebugWindow();
  const HWND window = DebugWindowHandle();
  ASSERT_NE(window, nullptr);
  const HWND list = GetDlgItem(window, kDebugList);
  // The download radio starts checked, which matches the download list shown first.
  EXPECT_EQ(BST_CHECKED, SendMessageW(GetDlgItem(window, kDebugRadioDownload), BM_GETCHECK, 0, 0));
  ASSERT_TRUE(PumpUntil([&] { return Rows(list) == 2; }));

  Click(window, kDebugRadioWait);
  // The content is checked as well as the count, because the unzip and wait lists both have one
  // row.
  ASSERT_TRUE(PumpUntil([&] { return Rows(list) == 1 && Cell(list, 0, 7) == L"data/parked.bin"; }));
  Click(window, kDebugRadioUnzip);
  ASSERT_TRUE(PumpUntil([&] { return Rows(list) == 1 && Cell(list, 0, 7) == L"p.7z"; }));
  EXPECT_EQ(L"等待解压缩", Cell(list, 0, 2));
}

TEST_F(DebugWindowTest, TheButtonStopsAndResumesTheRefresh) {
  ShowDebugWindow();
  const HWND window = DebugWindowHandle();
  ASSERT_NE(window, nullptr);
  const HWND button = GetDlgItem(window, kDebugRefreshButton);
  const HWND list = GetDlgItem(window, kDebugList);
  EXPECT_EQ(L"停止刷新", TextOf(button));
  ASSERT_TRUE(PumpUntil([&] { return Rows(list) == 2; }));

  Click(window, kDebugRefreshButton);
  // The button text changes as soon as the click is handled, without pumping.
  EXPECT_EQ(L"恢复刷新", TextOf(button));
  // While stopped the list keeps what it shows, whatever is chosen.
  Click(window, kDebugRadioWait);
  // 1200 ms covers more than two 500 ms refresh periods; two rows left means no refresh replaced
  // them, although the chosen wait list has one.
  PumpFor(std::chrono::milliseconds(1200));
  EXPECT_EQ(2, Rows(list));

  Click(window, kDebugRefreshButton);
  EXPECT_EQ(L"停止刷新", TextOf(button));
  // Once resumed, the refresh shows the wait list that was chosen while stopped.
  ASSERT_TRUE(PumpUntil([&] { return Rows(list) == 1; }));
}

TEST_F(DebugWindowTest, OpeningAgainShowsTheSameWindow) {
  ShowDebugWindow();
  const HWND window = DebugWindowHandle();
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_HIDE);
  // The hidden window is shown again rather than a second one being created.
  ShowDebugWindow();
  EXPECT_EQ(window, DebugWindowHandle());
  EXPECT_TRUE(IsWindowVisible(window));
}

TEST_F(DebugWindowTest, ClosingWhileTheWorkerRunsRepeatedly) {
  // The slow engine lets the close land while the worker sleeps in DebugState.
  engine_->slow = true;
  for (int round = 0; round < 12; ++round) {
    ShowDebugWindow();
    const HWND window = DebugWindowHandle();
    ASSERT_NE(window, nullptr);
    const int calls = engine_->calls.load();
    // Close as soon as the worker is inside the engine (or has just left it).
    ASSERT_TRUE(PumpUntil([&] { return engine_->calls.load() > calls; }));
    // Even rounds close as the user would, through WM_CLOSE, and odd rounds through
    // CloseDebugWindow; both must destroy the window and clear the handle.
    if (round % 2 == 0) {
      SendMessageW(window, WM_CLOSE, 0, 0);
    } else {
      CloseDebugWindow();
    }
    // These checks run with no pumping, so closing must already be complete when the call returns.
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(DebugWindowHandle(), nullptr);
  }
  // Nothing is left to post to a closed window.
  const int calls = engine_->calls.load();
  // 600 ms is longer than one refresh period, so an unchanged count shows that no worker outlived
  // any of the 12 closes.
  PumpFor(std::chrono::milliseconds(600));
  EXPECT_EQ(calls, engine_->calls.load());
}

TEST_F(DebugWindowTest, WithoutAnEngineTheListStaysEmpty) {
  App().update.reset();
  ShowDebugWindow();
  const HWND window = DebugWindowHandle();
  ASSERT_NE(window, nullptr);
  App().stage = kStageCompare;
  // Waiting for the title shows the window keeps following the stage with no engine, before the
  // empty list is checked.
  ASSERT_TRUE(PumpUntil([&] { return TextOf(window) == L"比对版本信息阶段"; }));
  EXPECT_EQ(0, Rows(GetDlgItem(window, kDebugList)));
}

}  // namespace
}  // namespace lumora
