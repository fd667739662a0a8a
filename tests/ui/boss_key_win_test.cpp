// The boss key against real windows under wine: the settings window fed
// real key messages, hotkey.ini written and read back through the profile
// calls, a combination another window already holds, and the toggle.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "file_io.h"
#include "host_key_manager_win.h"
#include "launch_stage.h"
#include "launcher_app_win.h"
#include "log_capture.h"
#include "profile_file.h"
#include "test_support.h"
#include "text.h"

namespace lumora {
namespace {

// Key-down parameter words as a keyboard sends them (scan code, repeat 1).
constexpr LPARAM kCtrlDown = 0x1D0001;
constexpr LPARAM kShiftDown = 0x2A0001;
// Each value follows the Win32 key-message layout: repeat count in the low 16 bits and scan code
// in bits 16 to 23; Alt and F4 also carry bit 29 (0x20000000), the context bit Windows sets while
// Alt is held.
constexpr LPARAM kAltDown = 0x20380001;
constexpr LPARAM kEDown = 0x120001;
constexpr LPARAM kFDown = 0x210001;
constexpr LPARAM kF4Down = 0x203E0001;

// This is global so the capture-less lambda in SetUp can fill it. Each entry holds the flag passed
// to the toggle and the launch stage at the moment of the call.
std::vector<std::pair<bool, int>> browser_calls;  // (show, stage)

// The system's key names ("Ctrl" on Windows, "Control" under wine).
std::wstring Name(LPARAM param) {
  // GetKeyNameTextW reads the scan code from bits 16 to 23 of the parameter. The buffer holds up
  // to 63 characters plus the terminator.
  wchar_t name[64] = {};
  GetKeyNameTextW(static_cast<LONG>(param), name, 64);
  return name;
}
// These are built once at static initialisation from the running system, so the expected texts
// below follow the system's own key names rather than fixed spellings.
const std::wstring kCtrl = Name(kCtrlDown);
const std::wstring kShift = Name(kShiftDown);
const std::wstring kAlt = Name(kAltDown);
const std::wstring kE = Name(kEDown);
const std::wstring kF = Name(kFDown);
const std::wstring kF4 = Name(kF4Down);

class BossKeyWindowTest : public ::testing::Test {
 protected:
  // Each test gets its own visible top-level window as the launcher's main window, the init stage,
  // desktop mode, an empty call record and a fresh manager.
  void SetUp() override {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"BossKeyTestMain";
    RegisterClassW(&window_class);
    main_ = CreateWindowExW(0, L"BossKeyTestMain", L"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                            10, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(main_, nullptr);
    // The manager hides and shows this window on the boss key, as
    // HotKeyMessagesToggleTheMainWindow checks.
    App().main_window = main_;
    App().params.webMode = 0;
    // The server-browser callback is reached only in this stage. In
    // HotKeyMessagesToggleTheMainWindow, kStageClientShown leaves browser_calls untouched.
    App().stage = kStageInit;
    browser_calls.clear();
    // The stage is recorded too, so a test can tell which stage the toggle fired in.
    SetServerBrowserToggle([](bool show) { browser_calls.push_back({show, App().stage.load()}); });
    NewManager();
  }
  void TearDown() override {
    // The manager is destroyed first, while the toggle and the main window it was set up with
    // still exist.
    manager_.reset();
    SetServerBrowserToggle(nullptr);
    App().main_window = nullptr;
    DestroyWindow(main_);
  }

  // A manager as a fresh launcher run makes it, on the same hotkey.ini.
  void NewManager() {
    manager_.reset();
    // The hotkey.ini path in dir_ is the same each time, so a second manager reads what the first
    // one saved, as a new launcher run would.
    manager_ = std::make_unique<CHostKeyManager>(File());
    messages_.clear();
    // Messages are collected for assertions as the text, then the caption in brackets when there
    // is one, e.g. "请至少使用Ctrl/Alt/Shift和一个其他按键 [警告]".
    manager_->showMessage = [this](const std::wstring& text, const std::wstring& caption) {
      messages_.push_back(text + (caption.empty() ? L"" : L" [" + caption + L"]"));
    };
  }
  std::wstring File() const { return dir_ / L"hotkey.ini"; }

  std::wstring EditText() const {
    wchar_t text[128] = {};
    GetWindowTextW(manager_->EditField(), text, 128);
    return text;
  }
  // SendMessageW runs the field's procedure before it returns, so the text can be checked straight
  // after each key.
  void Key(UINT message, WPARAM code, LPARAM param) {
    SendMessageW(manager_->EditField(), message, code, param);
  }
  void Down(WPARAM code, LPARAM param) { Key(WM_KEYDOWN, code, param); }
  // Bits 30 and 31 mark a key that was down and is being released, as on a real key-up.
  void Up(WPARAM code, LPARAM param) { Key(WM_KEYUP, code, param | 0xC0000000); }
  // BM_SETCHECK sets the box without sending a click notification. The box's state is read when OK
  // is pressed.
  void SetEnabled(bool on) {
    SendMessageW(GetDlgItem(manager_->SettingsWindow(), kHostKeyEnable), BM_SETCHECK,
                 on ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  bool Enabled() const {
    return SendMessageW(GetDlgItem(manager_->SettingsWindow(), kHostKeyEnable), BM_GETCHECK, 0,
                        0) == BST_CHECKED;
  }
  // This sends what a click on OK would send: BN_CLICKED in the high word beside the button's ID,
  // with the button's handle as lParam.
  void PressOk() {
    const HWND window = manager_->SettingsWindow();
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(kHostKeyOk, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, kHostKeyOk)));
  }
  // Ctrl+E pressed and released in the settings window.
  void PressCtrlE() {
    Down(VK_CONTROL, kCtrlDown);
    Down('E', kEDown);
    Up('E', kEDown);
    Up(VK_CONTROL, kCtrlDown);
  }
  std::wstring Stored(const wchar_t* key) const {
    wchar_t value[128] = {};
    GetPrivateProfileStringW(L"info", key, L"<none>", value, 128, File().c_str());
    return value;
  }

  test::TempDir dir_;
  test::LogCapture log_;
  HWND main_ = nullptr;
  std::unique_ptr<CHostKeyManager> manager_;
  std::vector<std::wstring> messages_;
};

TEST_F(BossKeyWindowTest, WithoutHotkeyIniNothingIsRegisteredAndCtrlEIsOffered) {
  // An absent file is not an error: the call succeeds, registers nothing and logs why.
  EXPECT_TRUE(manager_->RegisterBossKey());
  EXPECT_FALSE(manager_->Registered());
  EXPECT_EQ(1, log_.Count(L"没有获取到有效的热键信息,不注册"));

  manager_->OpenBossKeySettings();
  const HWND window = manager_->SettingsWindow();
  ASSERT_NE(window, nullptr);
  wchar_t text[64] = {};
  GetClassNameW(window, text, 64);
  EXPECT_STREQ(L"CHostKeyManager_Class", text);
  GetWindowTextW(window, text, 64);
  EXPECT_STREQ(L"CHostKeyManager", text);
  EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  RECT rect;
  GetWindowRect(window, &rect);
  EXPECT_EQ(340, rect.right - rect.left);
  EXPECT_EQ(130, rect.bottom - rect.top);
  // Without a stored key the field offers Ctrl+E, with the enable box unticked.
  EXPECT_EQ(kCtrl + L"+" + kE, EditText());
  EXPECT_FALSE(Enabled());
  // The edit field holds the focus, so real typing would land where the key tests send their
  // messages.
  EXPECT_EQ(GetFocus(), manager_->EditField());

  struct Control {
    int id;
    const wchar_t* text;
    bool visible;
  };
  const Control controls[] = {
      {kHostKeyOk, L"确定", true},
      {kHostKeyPrompt, L"请输入老板键:", true},
      {kHostKeyEnableLabel, L"启用老板键", true},
      {kHostKeyEnable, L"", true},
      {kHostKeyHint, L"请至少使用Ctrl,Alt或Shift中的一个键", false},
  };
  for (const Control& control : controls) {
    const HWND child = GetDlgItem(window, control.id);
    ASSERT_NE(child, nullptr) << control.id;
    GetWindowTextW(child, text, 64);
    EXPECT_STREQ(control.text, text) << control.id;
    EXPECT_EQ(control.visible, IsWindowVisible(child) != FALSE) << control.id;
  }
}

TEST_F(BossKeyWindowTest, KeyMessagesBuildTheCombinationShownInTheEditField) {
  manager_->OpenBossKeySettings();
  ASSERT_NE(manager_->EditField(), nullptr);

  // Ctrl, Shift and Alt in turn: the first is dropped, Shift shows first.
  Down(VK_CONTROL, kCtrlDown);
  // A modifier alone shows with a trailing "+" while it waits for the main key.
  EXPECT_EQ(kCtrl + L"+", EditText());
  Down(VK_SHIFT, kShiftDown);
  // With Alt down, Windows sends WM_SYSKEYDOWN, so Alt and the keys after it arrive through this
  // message rather than WM_KEYDOWN.
  Key(WM_SYSKEYDOWN, VK_MENU, kAltDown);
  EXPECT_EQ(kShift + L"+" + kAlt + L"+", EditText());
  // The added 0x20000000 is the Alt context bit that a real F press carries while Alt is down.
  Key(WM_SYSKEYDOWN, 'F', kFDown | 0x20000000);
  EXPECT_EQ(kShift + L"+" + kAlt + L"+" + kF, EditText());
  // Alt+F4 is taken as a key, not as a close.
  Key(WM_SYSKEYDOWN, VK_F4, kF4Down);
  EXPECT_EQ(kShift + L"+" + kAlt + L"+" + kF4, EditText());
  // The settings window survived the Alt+F4 press.
  EXPECT_TRUE(IsWindow(manager_->SettingsWindow()));
  // Typed characters never reach the field.
  Key(WM_CHAR, 'x', 0x2D0001);
  EXPECT_EQ(kShift + L"+" + kAlt + L"+" + kF4, EditText());

  // Releasing everything, then a new key: a fresh combination.
  for (int i = 0; i < 5; ++i) Key(WM_SYSKEYUP, VK_MENU, kAltDown | 0xC0000000);
  Down(VK_CONTROL, kCtrlDown);
  Down('E', kEDown);
  Down('E', kEDown | 0x40000000);  // held: repeats
  EXPECT_EQ(kCtrl + L"+" + kE, EditText());
  Up('E', kEDown);
  // Ctrl is still held: the combination goes on.
  Down(VK_SHIFT, kShiftDown);
  // Ctrl was pressed before Shift yet is shown after it, so the text follows a fixed modifier
  // order, not the order of pressing.
  EXPECT_EQ(kShift + L"+" + kCtrl + L"+" + kE, EditText());

  // Backspace empties the modifiers and shows "无".
  Down(VK_BACK, 0x0E0001);
  EXPECT_EQ(L"无", EditText());
  // Backspace clears only the modifiers; the main key stays E.
  EXPECT_TRUE(manager_->Combination().modifiers.empty());
  EXPECT_EQ('E', manager_->Combination().main.code);
}

TEST_F(BossKeyWindowTest, OkStoresTheCombinationAndTheNextRunRegistersIt) {
  manager_->OpenBossKeySettings();
  Down(VK_SHIFT, kShiftDown);
  Key(WM_SYSKEYDOWN, VK_MENU, kAltDown);
  Key(WM_SYSKEYDOWN, 'F', kFDown | 0x20000000);
  SetEnabled(true);
  PressOk();

  // No message appears, because both the save and the registration succeeded.
  EXPECT_TRUE(messages_.empty());
  // A successful OK closes the settings window.
  EXPECT_EQ(manager_->SettingsWindow(), nullptr);
  EXPECT_TRUE(manager_->Registered());
  EXPECT_EQ(1, log_.Count(L"热键注册成功:" + kShift + L"+" + kAlt + L"+" + kF));
  // Each modifier is saved as its virtual-key code, "|", then its key-down parameter, with entries
  // joined by commas. 16 is VK_SHIFT with kShiftDown (0x2A0001 = 2752513), and 18 is VK_MENU with
  // kAltDown (540540929).
  EXPECT_EQ(L"16|2752513,18|540540929", Stored(L"key"));
  // 70 is 'F', and 539033601 is kFDown | 0x20000000, the parameter exactly as the F press was
  // sent.
  EXPECT_EQ(L"70|539033601", Stored(L"customKey"));  // with the Alt context bit
  EXPECT_FALSE(FileExists(File() + L".new"));
  // The system holds it: nobody else gets the same combination.
  EXPECT_FALSE(RegisterHotKey(main_, 0xBEEF, MOD_SHIFT | MOD_ALT, 'F'));

  manager_->UnregisterBossKey();
  EXPECT_EQ(1, log_.Count(L"注销热键成功"));
  // Once unregistered, the same combination is free to any window.
  EXPECT_TRUE(RegisterHotKey(main_, 0xBEEF, MOD_SHIFT | MOD_ALT, 'F'));
  UnregisterHotKey(main_, 0xBEEF);

  // The next run: registered at start-up; the settings window shows the
  // stored keys with the box ticked.
  NewManager();
  EXPECT_TRUE(manager_->RegisterBossKey());
  EXPECT_TRUE(manager_->Registered());
  // The capture keeps counting across managers, hence 2: one from the save above and one from this
  // start-up.
  EXPECT_EQ(2, log_.Count(L"热键注册成功:" + kShift + L"+" + kAlt + L"+" + kF));
  manager_->OpenBossKeySettings();
  EXPECT_EQ(kShift + L"+" + kAlt + L"+" + kF, EditText());
  EXPECT_TRUE(Enabled());
  EXPECT_TRUE(manager_->Registered());
}

TEST_F(BossKeyWindowTest, ACombinationHeldElsewhereIsRefusedAndStoredEmpty) {
  // The main window takes Ctrl+E first, so the manager's registration of it must fail.
  ASSERT_TRUE(RegisterHotKey(main_, 0xBEEF, MOD_CONTROL, 'E'));
  manager_->OpenBossKeySettings();
  PressCtrlE();
  SetEnabled(true);
  PressOk();
  // It is released at once, so the combination is not held beyond this check.
  UnregisterHotKey(main_, 0xBEEF);

  EXPECT_EQ(std::vector<std::wstring>{L"键位冲突,请重新输入"}, messages_);
  EXPECT_EQ(1, log_.Count(L"热键注册失败:" + kCtrl + L"+" + kE));
  EXPECT_FALSE(manager_->Registered());
  ASSERT_NE(manager_->SettingsWindow(), nullptr);
  // After the conflict the field is reset and the window stays open for another try.
  EXPECT_EQ(L"无", EditText());
  // The file is written with empty values rather than left without them, so the next manager finds
  // no valid keys.
  EXPECT_EQ(L"", Stored(L"key"));
  EXPECT_EQ(L"", Stored(L"customKey"));

  // The next run finds nothing to register.
  NewManager();
  EXPECT_TRUE(manager_->RegisterBossKey());
  EXPECT_FALSE(manager_->Registered());
}

TEST_F(BossKeyWindowTest, IncompleteCombinationsAreWarnedAbout) {
  manager_->OpenBossKeySettings();
  SetEnabled(true);
  // The first OK has Ctrl alone with no main key. The second, after Backspace clears the
  // modifiers, has E alone with no modifier. Both get the same warning.
  Down(VK_CONTROL, kCtrlDown);
  Up(VK_CONTROL, kCtrlDown);
  PressOk();
  Down(VK_BACK, 0x0E0001);
  Up(VK_BACK, 0x0E0001);
  Down('E', kEDown);
  PressOk();
  EXPECT_EQ((std::vector<std::wstring>{L"请至少使用Ctrl/Alt/Shift和一个其他按键 [警告]",
                                       L"请至少使用Ctrl/Alt/Shift和一个其他按键 [警告]"}),
            messages_);
  // Neither refusal closes the window or creates hotkey.ini.
  EXPECT_NE(manager_->SettingsWindow(), nullptr);
  EXPECT_FALSE(FileExists(File()));
}

TEST_F(BossKeyWindowTest, UntickedOkSwitchesTheBossKeyOff) {
  // This stores Ctrl+E in the saved format: 17 is VK_CONTROL with kCtrlDown (0x1D0001 = 1900545),
  // and 69 is 'E' with kEDown (0x120001 = 1179649).
  WriteProfileValue(File(), L"info", L"key", L"17|1900545");
  WriteProfileValue(File(), L"info", L"customKey", L"69|1179649");
  ASSERT_TRUE(manager_->RegisterBossKey());
  ASSERT_TRUE(manager_->Registered());
  manager_->OpenBossKeySettings();
  SetEnabled(false);
  PressOk();
  // An unticked OK unregisters the key, closes the window and stores empty values, with no
  // message.
  EXPECT_FALSE(manager_->Registered());
  EXPECT_EQ(manager_->SettingsWindow(), nullptr);
  EXPECT_EQ(L"", Stored(L"key"));
  EXPECT_EQ(L"", Stored(L"customKey"));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(BossKeyWindowTest, AnUnwritableFileKeepsTheOldKeyAndLeavesNoFileBehind) {
  // The folder "missing" is never created, so writing hotkey.ini inside it fails.
  manager_ = std::make_unique<CHostKeyManager>(dir_ / L"missing\\hotkey.ini");
  // This manager is built by hand, so its showMessage hook is set here; it keeps only the text.
  manager_->showMessage = [this](const std::wstring& text, const std::wstring&) {
    messages_.push_back(text);
  };
  manager_->OpenBossKeySettings();
  PressCtrlE();
  SetEnabled(true);
  PressOk();
  EXPECT_EQ(std::vector<std::wstring>{L"老板键保存失败,请检查程序目录是否可写"}, messages_);
  EXPECT_NE(manager_->SettingsWindow(), nullptr);
  // The combination is left unregistered when it cannot be saved.
  EXPECT_FALSE(manager_->Registered());
  EXPECT_FALSE(FileExists(dir_ / L"missing\\hotkey.ini"));
  EXPECT_FALSE(FileExists(dir_ / L"missing\\hotkey.ini.new"));
  // The log names the full path that failed.
  EXPECT_EQ(1, log_.Count(L"保存热键文件失败:" + (dir_ / L"missing\\hotkey.ini")));
}

TEST_F(BossKeyWindowTest, MalformedValuesAreLoggedWithTheFile) {
  // "abc" is not a decimal number, so the Ctrl entry is dropped and logged with the file and key
  // name. customKey alone is not a valid combination, so nothing is registered.
  WriteProfileValue(File(), L"info", L"key", L"17|abc");
  WriteProfileValue(File(), L"info", L"customKey", L"69|1179649");
  EXPECT_TRUE(manager_->RegisterBossKey());
  EXPECT_FALSE(manager_->Registered());
  EXPECT_EQ(1, log_.Count(File() + L": key: entry '17|abc' left out: the parameter is not a "
                                   L"32-bit decimal number"));
  EXPECT_EQ(1, log_.Count(L"没有获取到有效的热键信息,不注册"));
}

TEST_F(BossKeyWindowTest, HotKeyMessagesToggleTheMainWindow) {
  manager_->OpenBossKeySettings();
  const HWND settings = manager_->SettingsWindow();
  // The identifier is nonzero even though no key is registered in this test.
  const WPARAM id = manager_->HotKeyId();
  ASSERT_NE(id, 0u);

  // The settings window handles WM_HOTKEY carrying the manager's identifier: the first message
  // hides the main window and the second shows it again.
  SendMessageW(settings, WM_HOTKEY, id, 0);
  EXPECT_FALSE(IsWindowVisible(main_));
  EXPECT_TRUE(manager_->Hidden());
  SendMessageW(settings, WM_HOTKEY, id, 0);
  EXPECT_TRUE(IsWindowVisible(main_));
  EXPECT_FALSE(manager_->Hidden());
  // The browser toggle gets false on hide and true on show. The recorded stage 0 is the kStageInit
  // set in SetUp.
  EXPECT_EQ((std::vector<std::pair<bool, int>>{{false, 0}, {true, 0}}), browser_calls);
  EXPECT_EQ(2, log_.Count(L"热键被按下"));

  // Another identifier is not the boss key.
  SendMessageW(settings, WM_HOTKEY, id + 1, 0);
  EXPECT_TRUE(IsWindowVisible(main_));

  // Outside initialisation the server browser is left alone.
  App().stage = kStageClientShown;
  // OnBossKey toggles the window directly, without a hotkey message.
  manager_->OnBossKey();
  EXPECT_FALSE(IsWindowVisible(main_));
  manager_->OnBossKey();
  EXPECT_TRUE(IsWindowVisible(main_));
  EXPECT_EQ(2u, browser_calls.size());
}

TEST_F(BossKeyWindowTest, InWebModeTheKeyOnlyLogs) {
  // In web mode the key changes nothing on screen and logs its own line in place of "热键被按下".
  App().params.webMode = 1;
  manager_->OnBossKey();
  manager_->OnBossKey();
  App().params.webMode = 0;
  EXPECT_TRUE(IsWindowVisible(main_));
  EXPECT_FALSE(manager_->Hidden());
  EXPECT_TRUE(browser_calls.empty());
  EXPECT_EQ(2, log_.Count(L"检测到老板键按下的响应事件,但是由于是网页版,所以不处理显隐逻辑"));
  EXPECT_EQ(0, log_.Count(L"热键被按下"));
}

TEST_F(BossKeyWindowTest, ReleaseUnregistersAndClosesTheWindow) {
  WriteProfileValue(File(), L"info", L"key", L"17|1900545");
  WriteProfileValue(File(), L"info", L"customKey", L"69|1179649");
  // Opening the settings registers the stored Ctrl+E without any RegisterBossKey call.
  manager_->OpenBossKeySettings();
  ASSERT_TRUE(manager_->Registered());
  manager_->Release();
  EXPECT_FALSE(manager_->Registered());
  EXPECT_EQ(manager_->SettingsWindow(), nullptr);
  // After Release, another window can take Ctrl+E, so the manager no longer holds it.
  EXPECT_TRUE(RegisterHotKey(main_, 0xBEEF, MOD_CONTROL, 'E'));
  UnregisterHotKey(main_, 0xBEEF);
}

}  // namespace
}  // namespace lumora
