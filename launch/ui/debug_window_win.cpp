/*
 * Runs one debug window on the main thread, fed by a worker thread. Show creates the window on
 * first use: the class, the controls and list columns, and then a worker. Every 500 ms, unless
 * refresh is paused, the worker asks the update service for the chosen list, stores the copy under
 * lock_ and posts kMsgRefresh. The main thread takes the copy in ApplySnapshot and rewrites the
 * caption, the two texts and the list. WM_DESTROY stops and joins the worker before the handles
 * are cleared, so a later Show starts from scratch.
 */
#include "debug_window_win.h"

#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "debug_view.h"
#include "launch_stage.h"
#include "launcher_app_win.h"
#include "log.h"

namespace lumora {
namespace {

constexpr wchar_t kClassName[] = L"DebugWindow";
constexpr int kWidth = 900;
constexpr int kHeight = 560;
// Private message from the worker; wparam and lparam carry nothing, because the data waits in
// pending_.
constexpr UINT kMsgRefresh = WM_APP + 10;
constexpr auto kRefreshPeriod = std::chrono::milliseconds(500);

// The one debug window. Its controls belong to the main thread; the worker
// only copies the engine's state into `pending_` and posts kMsgRefresh.
class DebugWindow {
 public:
  // Joins a worker that is still running, since destroying a joinable std::thread terminates the
  // program.
  ~DebugWindow() { StopWorker(); }

  void Show();
  void Close() {
    if (window_) DestroyWindow(window_);
  }
  HWND Handle() const { return window_; }

 private:
  struct Snapshot {
    int stage = 0;
    EngineDebugState engine;
  };

  bool Create();
  void CreateControls();
  void StartWorker();
  void StopWorker();
  void RunWorker(HWND window);
  void ApplySnapshot();
  void FillList(const std::vector<EngineTaskRow>& rows);
  void ToggleRefresh();
  HWND Control(const wchar_t* className, const wchar_t* text, DWORD style, int id, int x, int y,
               int width, int height);

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HWND window_ = nullptr;
  HWND refreshButton_ = nullptr;
  HWND list_ = nullptr;
  HWND idleText_ = nullptr;
  HWND powerText_ = nullptr;
  HFONT font_ = nullptr;
  // These are atomics because the worker reads them without lock_: refresh_ pauses copying, and
  // shown_ picks which engine list is copied.
  std::atomic<bool> refresh_{true};
  std::atomic<EngineList> shown_{EngineList::kDownload};

  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  // A newer copy overwrites one not yet applied, so only the latest is shown.
  bool hasPending_ = false;
  Snapshot pending_;
  std::thread worker_;
};

// Function-local static: it is created on first call and lives until program exit, so the worker's
// `this` stays valid.
DebugWindow& TheDebugWindow() {
  static DebugWindow window;
  return window;
}

HINSTANCE Instance() {
  const HINSTANCE instance = App().instance;
  return instance ? instance : GetModuleHandleW(nullptr);
}

// An existing window is shown again if hidden or raised if visible; nothing is recreated.
void DebugWindow::Show() {
  if (window_) {
    if (!IsWindowVisible(window_)) {
      ShowWindow(window_, SW_SHOW);
    } else {
      BringWindowToTop(window_);
    }
    return;
  }
  if (!Create()) LogError(L"创建DebugWindow失败");
}

bool DebugWindow::Create() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  const HINSTANCE instance = Instance();
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(107));
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);  // a later window finds it registered

  // Centred on the primary screen: on 1920 x 1080, x = (1920 - 900) / 2 = 510 and y = (1080 - 560)
  // / 2 = 260.
  const int x = (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
  // A caption and a close box: the caption shows the stage, and support
  // staff close the window when done.
  const HWND window =
      CreateWindowExW(0, kClassName, StageName(App().stage).c_str(),
                      WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE, x, y,
                      kWidth, kHeight, nullptr, nullptr, instance, this);
  // `this` was passed as the creation parameter, which WindowProc stores at WM_NCCREATE. A failed
  // create leaves every handle null and starts no worker.
  if (!window) return false;
  window_ = window;
  // Reset for each new window so the state matches the fresh controls: the button reads 停止刷新 and
  // the download radio is checked.
  refresh_ = true;
  shown_ = EngineList::kDownload;
  CreateControls();
  // The worker starts only after the controls exist, since its first post makes ApplySnapshot
  // write into them.
  StartWorker();
  return true;
}

// The identifier travels in the menu parameter, as child windows require, and WM_COMMAND later
// reports it in LOWORD(wparam).
HWND DebugWindow::Control(const wchar_t* className, const wchar_t* text, DWORD style, int id, int x,
                          int y, int width, int height) {
  const HWND control = CreateWindowExW(
      0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, window_,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(), nullptr);
  if (control && font_) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  return control;
}

void DebugWindow::CreateControls() {
  // The font is made once from the system message font and kept across windows; if the query
  // fails, the controls keep the default font.
  if (!font_) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
      font_ = CreateFontIndirectW(&metrics.lfMessageFont);
    }
  }
  refreshButton_ =
      Control(L"BUTTON", kStopRefreshText, BS_PUSHBUTTON, kDebugRefreshButton, 10, 10, 90, 26);
  const HWND first = Control(L"BUTTON", L"下载列表", BS_AUTORADIOBUTTON | WS_GROUP,
                             kDebugRadioDownload, 115, 13, 90, 20);
  Control(L"BUTTON", L"解压列表", BS_AUTORADIOBUTTON, kDebugRadioUnzip, 210, 13, 90, 20);
  Control(L"BUTTON", L"等待列表", BS_AUTORADIOBUTTON, kDebugRadioWait, 305, 13, 90, 20);
  // Auto radio buttons that follow the WS_GROUP one form a single group, so a click on another one
  // unchecks this first one.
  SendMessageW(first, BM_SETCHECK, BST_CHECKED, 0);
  idleText_ = Control(L"STATIC", L"非闲时下载:", SS_LEFT, kDebugIdleText, 410, 15, 110, 20);
  powerText_ = Control(L"STATIC", L"下载能力:", SS_LEFT, kDebugIdleText, 525, 15, 130, 20);
  // Four placeholder values, 55 px apart, at x 660, 715, 770 and 825.
  int value_x = 660;
  for (int id : {kDebugValue1, kDebugValue2, kDebugValue3, kDebugValue4}) {
    Control(L"STATIC", L"00000", SS_LEFT, id, value_x, 15, 50, 20);
    value_x += 55;
  }
  // The list fills the rest of the client area: 870 x 470 px starting at (10, 45).
  list_ = Control(WC_LISTVIEWW, L"列表:", LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER, kDebugList,
                  10, 45, kWidth - 30, kHeight - 90);
  if (!list_) return;
  ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  int index = 0;
  for (const DebugColumn& column : DebugColumns()) {
    LVCOLUMNW column_info{};
    column_info.mask = LVCF_TEXT | LVCF_WIDTH;
    column_info.cx = column.width;
    column_info.pszText = const_cast<wchar_t*>(column.title);
    SendMessageW(list_, LVM_INSERTCOLUMNW, index++, reinterpret_cast<LPARAM>(&column_info));
  }
}

// worker_ must not be joinable here, because assigning to a running std::thread terminates the
// program; the join in StopWorker at WM_DESTROY ensures this.
void DebugWindow::StartWorker() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = false;
    hasPending_ = false;
  }
  try {
    // The handle is captured by value, so the worker keeps posting to the window it was started
    // for even after window_ is cleared.
    worker_ = std::thread([this, window = window_] { RunWorker(window); });
  } catch (const std::exception&) {
    LogError(L"DebugWindow刷新线程创建失败");
  }
}

// stop_ is set under the lock before notifying, so the worker sees it whether it is waiting or
// copying; join then waits for any copy in progress.
void DebugWindow::StopWorker() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void DebugWindow::RunWorker(HWND window) {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    // With a predicate, wait_for returns true only once stop_ is set; otherwise it returns after
    // each 500 ms period.
    if (wake_.wait_for(guard, kRefreshPeriod, [this] { return stop_; })) return;
    if (!refresh_) continue;
    // The lock is released while copying, so StopWorker and ApplySnapshot never wait on the
    // engine.
    guard.unlock();
    // The engine's locks are taken and released inside DebugState; no
    // control is touched here.
    Snapshot snapshot;
    snapshot.stage = App().stage;
    if (UpdateService* update = App().update.get()) snapshot.engine = update->DebugState(shown_);
    guard.lock();
    // Checked again after relocking, so nothing is posted once stopping has begun.
    if (stop_) return;
    pending_ = std::move(snapshot);
    hasPending_ = true;
    PostMessageW(window, kMsgRefresh, 0, 0);
  }
}

// Several posts can share one copy; the later ones find hasPending_ false and return at once.
void DebugWindow::ApplySnapshot() {
  Snapshot snapshot;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!hasPending_) return;
    snapshot = std::move(pending_);
    hasPending_ = false;
  }
  // A copy made just before refresh was paused is dropped rather than shown.
  if (!refresh_) return;
  SetWindowTextW(window_, StageName(snapshot.stage).c_str());
  SetWindowTextW(powerText_, DebugPowerText(snapshot.engine.power).c_str());
  SetWindowTextW(idleText_, DebugIdleText(snapshot.engine.idle).c_str());
  FillList(snapshot.engine.rows);
}

void DebugWindow::FillList(const std::vector<EngineTaskRow>& rows) {
  if (!list_) return;
  // Redraw stays off while the list is rebuilt. Turning it back on does not repaint, hence the
  // InvalidateRect.
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(list_);
  int index = 0;
  for (const EngineTaskRow& row : rows) {
    std::vector<std::wstring> cells = DebugRowCells(row);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = cells[0].data();
    const int inserted =
        static_cast<int>(SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    // LVM_INSERTITEMW returns -1 on failure, and then the remaining rows are skipped.
    if (inserted < 0) break;
    // Sub-items 1 to 7 are set on the index the insert returned, which can differ from the one
    // requested.
    for (int column = 1; column < static_cast<int>(cells.size()); ++column) {
      LVITEMW cell{};
      cell.iSubItem = column;
      cell.pszText = cells[column].data();
      SendMessageW(list_, LVM_SETITEMTEXTW, inserted, reinterpret_cast<LPARAM>(&cell));
    }
    ++index;
  }
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list_, nullptr, TRUE);
}

void DebugWindow::ToggleRefresh() {
  // The button names the action a click will take: 停止刷新 while refreshing, 恢复刷新 while paused.
  refresh_ = !refresh_;
  SetWindowTextW(refreshButton_, refresh_ ? kStopRefreshText : kResumeRefreshText);
}

LRESULT CALLBACK DebugWindow::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Messages that arrive before WM_NCCREATE stores the pointer find null and go to DefWindowProcW.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<DebugWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  // Exceptions are caught here so that none unwinds through the system's message dispatch.
  try {
    return self->OnMessage(window, message, wparam, lparam);
  } catch (const std::exception&) {
    LogError(L"DebugWindow消息处理异常");
    return 0;
  }
}

LRESULT DebugWindow::OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kMsgRefresh:
      if (window == window_) ApplySnapshot();
      return 0;
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED) {
        const int id = LOWORD(wparam);
        if (id == kDebugRefreshButton) ToggleRefresh();
        if (id == kDebugRadioDownload || id == kDebugRadioUnzip || id == kDebugRadioWait) {
          // The worker reads shown_ on its next wake, so the list switches within about 500 ms.
          shown_ = DebugListOfRadio(id);
        }
      }
      return 0;
    case WM_DESTROY:
      if (window == window_) {
        // The worker posts to this window: it ends before the window does.
        StopWorker();
        window_ = nullptr;
        refreshButton_ = list_ = idleText_ = powerText_ = nullptr;
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void ShowDebugWindow() { TheDebugWindow().Show(); }

void CloseDebugWindow() { TheDebugWindow().Close(); }

HWND DebugWindowHandle() { return TheDebugWindow().Handle(); }

}  // namespace lumora
