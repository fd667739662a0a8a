// The boss key's settings window: its class, its controls, and the key
// messages that its edit field turns into a combination.
#include "host_key_manager_win.h"

#include "launcher_app_win.h"
#include "log.h"

namespace lumora {
namespace {

// The window is created with this class, so WindowProc receives all of the window's messages.
constexpr wchar_t kClassName[] = L"CHostKeyManager_Class";
constexpr wchar_t kTitle[] = L"CHostKeyManager";
constexpr int kWidth = 340;
constexpr int kHeight = 130;
// Used both as the class background and as the brush returned for static controls, so the labels
// match the window.
constexpr COLORREF kBackground = RGB(240, 240, 240);

// One row per child control. CreateControls adds WS_CHILD to the style and passes the id as the
// child identifier, which WM_COMMAND later reports.
struct ControlLayout {
  const wchar_t* className;
  DWORD style;
  int id;
  const wchar_t* text;
  int x, y, width, height;
};

// The hint row is created hidden and every other row visible. The edit and checkbox handles are
// picked out by id, not by position.
const ControlLayout kControls[] = {
    {L"BUTTON", BS_PUSHBUTTON, kHostKeyOk, L"确定", 250, 40, 80, 25},
    {L"STATIC", SS_LEFT, kHostKeyPrompt, L"请输入老板键:", 20, 50, 100, 100},
    {L"STATIC", SS_LEFT, kHostKeyEnableLabel, L"启用老板键", 140, 80, 100, 100},
    {L"BUTTON", BS_AUTOCHECKBOX, kHostKeyEnable, L"", 120, 78, 20, 20},
    {L"EDIT", WS_BORDER | ES_AUTOHSCROLL, kHostKeyEdit, L"", 110, 40, 130, 25},
    {L"STATIC", SS_LEFT, kHostKeyHint, L"请至少使用Ctrl,Alt或Shift中的一个键", 70, 40, 300, 100},
};

// Falls back to the executable's module handle when the application has no instance yet, so class
// registration and control creation always get a handle.
HINSTANCE Instance() {
  const HINSTANCE instance = App().instance;
  return instance ? instance : GetModuleHandleW(nullptr);
}

// The caller owns the returned font. When the metrics query fails the result is null, and the
// controls keep their default font.
HFONT MessageFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return nullptr;
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

}  // namespace

// The manager pointer goes in as the creation parameter so WindowProc can reach it from
// WM_NCCREATE on. The window is centred: on a 1920x1080 screen x is (1920-340)/2 = 790 and y is
// (1080-130)/2 = 475.
bool CHostKeyManager::CreateSettingsWindow() {
  const HINSTANCE instance = Instance();
  // Created once and kept across opens of the window.
  if (!background_) background_ = CreateSolidBrush(kBackground);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(107));
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.hbrBackground = background_;
  window_class.lpszClassName = kClassName;
  RegisterClassExW(&window_class);  // a second open finds it registered

  const int x = (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
  const HWND window =
      CreateWindowExW(WS_EX_TOPMOST, kClassName, kTitle, WS_POPUP | WS_VISIBLE | WS_BORDER, x, y,
                      kWidth, kHeight, nullptr, nullptr, instance, this);
  if (!window) {
    LogError(L"创建老板键设置窗口失败,ErrorCode:" + std::to_wstring(GetLastError()));
    return false;
  }
  // window_ must be set before CreateControls, which uses it as the parent.
  window_ = window;
  CreateControls();
  // Focus starts in the edit field, so the first key goes through EditProc into the capture.
  SetFocus(edit_);
  return true;
}

void CHostKeyManager::CreateControls() {
  if (!font_) font_ = MessageFont();
  for (const ControlLayout& layout : kControls) {
    DWORD style = WS_CHILD | layout.style;
    if (layout.id != kHostKeyHint) style |= WS_VISIBLE;
    const HWND control = CreateWindowExW(
        0, layout.className, layout.text, style, layout.x, layout.y, layout.width, layout.height,
        window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(layout.id)), Instance(), nullptr);
    // The TRUE argument redraws the control with the new font at once.
    if (control && font_) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    if (layout.id == kHostKeyEdit) edit_ = control;
    if (layout.id == kHostKeyEnable) check_ = control;
  }
  // The user data is set before the procedure is swapped, so every message that reaches EditProc
  // finds the manager. The old procedure is kept for EditProc to forward the remaining messages
  // to.
  if (edit_) {
    SetWindowLongPtrW(edit_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    editProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
  }
}

void CHostKeyManager::RefreshDisplay() {
  ShowEditText(DisplayText(capture_.Combination(), SystemKeyName));
}

void CHostKeyManager::ShowEditText(const std::wstring& text) {
  if (edit_) SetWindowTextW(edit_, text.c_str());
}

// InvalidateRect with erase followed by UpdateWindow repaints at once instead of waiting for the
// message queue. A hidden window is skipped.
void CHostKeyManager::RefreshSettingsWindow() {
  if (window_ && IsWindowVisible(window_)) {
    InvalidateRect(window_, nullptr, TRUE);
    UpdateWindow(window_);
  }
}

// The handles are cleared by the WM_DESTROY branch of OnMessage, which DestroyWindow triggers.
void CHostKeyManager::CloseSettingsWindow() {
  if (window_) DestroyWindow(window_);
}

// True means the message was consumed. Both WindowProc and EditProc call it, so keys are captured
// whichever has the focus. The character messages are swallowed as well, so the edit text only
// ever holds what ShowEditText writes.
bool CHostKeyManager::OnKeyMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      // Alt+F4 and every other key stay in the capture; nothing reaches the
      // default handling (which would close the window or edit the text).
      const KeyCapture::Effect effect =
          capture_.KeyDown(static_cast<int>(wparam), static_cast<uint32_t>(lparam));
      if (effect == KeyCapture::Effect::kShowNoKey) ShowEditText(kNoKeyText);
      if (effect == KeyCapture::Effect::kRefresh) RefreshDisplay();
      return true;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
      capture_.KeyUp();
      return true;
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR:
      return true;
    default:
      return false;
  }
}

// Focus moving between the window and its edit keeps the keys held. Any other target, including
// null, resets them so the next press starts a new combination.
void CHostKeyManager::OnFocusChange(HWND gaining) {
  if (gaining != window_ && gaining != edit_) capture_.FocusLost();
}

// Passes RunOkButton's requests on to the manager. It holds a reference, so it lives only for the
// duration of OnOk.
class CHostKeyManager::OkActions : public BossKeySettingsActions {
 public:
  explicit OkActions(CHostKeyManager& manager) : manager_(manager) {}
  void ShowMessage(const std::wstring& text, const std::wstring& caption) override {
    // When no message callback is set, the message is dropped.
    if (manager_.showMessage) manager_.showMessage(text, caption);
  }
  bool Save(const BossKeyCombination& combination) override {
    return manager_.SaveHotkeyFile(combination);
  }
  void Unregister() override { manager_.UnregisterBossKey(); }
  bool Register() override { return manager_.RegisterBossKey(); }
  void CloseWindow() override { manager_.CloseSettingsWindow(); }
  void ShowText(const std::wstring& text) override { manager_.ShowEditText(text); }

 private:
  CHostKeyManager& manager_;
};

void CHostKeyManager::OnOk() {
  // A missing checkbox counts as unchecked, so the boss key is treated as disabled.
  const bool enabled = check_ && SendMessageW(check_, BM_GETCHECK, 0, 0) == BST_CHECKED;
  OkActions actions(*this);
  RunOkButton(enabled, capture_.Combination(), actions);
}

// Messages sent before WM_NCCREATE find no manager and get default handling. Exceptions are caught
// so they never cross the window procedure into system code, and a failed message returns 0.
LRESULT CALLBACK CHostKeyManager::WindowProc(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* manager = reinterpret_cast<CHostKeyManager*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!manager) return DefWindowProcW(window, message, wparam, lparam);
  try {
    return manager->OnMessage(window, message, wparam, lparam);
  } catch (const std::exception&) {
    LogError(L"老板键设置窗口消息处理异常");
    return 0;
  }
}

// Key messages are handled first. Focus and activation changes reset the capture and still fall
// through to default handling.
LRESULT CHostKeyManager::OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (OnKeyMessage(message, wparam, lparam)) return 0;
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wparam) == kHostKeyOk && HIWORD(wparam) == BN_CLICKED) OnOk();
      return 0;
    case WM_HOTKEY:
      // The hotkey id sent with WM_HOTKEY is compared with the id stored in atom_.
      if (static_cast<ATOM>(wparam) == atom_) OnBossKey();
      return 0;
    case WM_KILLFOCUS:
      OnFocusChange(reinterpret_cast<HWND>(wparam));
      break;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) capture_.FocusLost();
      break;
    // A transparent text background plus the window's own brush keep the labels from showing the
    // default control colour.
    case WM_CTLCOLORSTATIC: {
      const HDC dc = reinterpret_cast<HDC>(wparam);
      SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<LRESULT>(background_);
    }
    // Only the settings window's own destruction clears the handles. The capture is reset so the
    // next open starts a new combination.
    case WM_DESTROY:
      if (window == window_) {
        capture_.FocusLost();
        window_ = nullptr;
        edit_ = nullptr;
        check_ = nullptr;
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Key messages are consumed before the original edit procedure sees them. WM_KILLFOCUS is both
// reported to the manager and forwarded, so the edit still handles losing the focus itself.
LRESULT CALLBACK CHostKeyManager::EditProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* manager = reinterpret_cast<CHostKeyManager*>(GetWindowLongPtrW(edit, GWLP_USERDATA));
  if (!manager) return DefWindowProcW(edit, message, wparam, lparam);
  if (manager->OnKeyMessage(message, wparam, lparam)) return 0;
  if (message == WM_KILLFOCUS) manager->OnFocusChange(reinterpret_cast<HWND>(wparam));
  return CallWindowProcW(manager->editProc_, edit, message, wparam, lparam);
}

}  // namespace lumora
