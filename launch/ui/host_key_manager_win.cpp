/*
 * Holds the boss key's life cycle. RegisterBossKey reads the two hotkey.ini values, parses them
 * into the capture's combination and registers that with the main window under a global atom,
 * remembering the window so that UnregisterBossKey undoes the same registration. OnBossKey flips
 * the main window's visibility and, during initialisation, the server browser through a
 * replaceable toggle. SaveHotkeyFile writes through a staged copy. One manager exists per process,
 * reached through HostKeyManager().
 */
#include "host_key_manager_win.h"

#include "file_io.h"
#include "interface_windows_win.h"
#include "launch_stage.h"
#include "launcher_app_win.h"
#include "log.h"

namespace lumora {
namespace {

constexpr wchar_t kAtomName[] = L"tovy_hotkey";

ServerBrowserToggle& BrowserToggle() {
  // The no-op default lets OnBossKey call the toggle without checking for null.
  static ServerBrowserToggle toggle = [](bool) {};
  return toggle;
}

std::wstring ReadValue(const std::wstring& file, const wchar_t* key) {
  wchar_t buffer[512] = {};
  // Returns the count of characters copied without the terminator. A missing key gives the empty
  // default, and values longer than 511 characters are cut off.
  const DWORD length =
      GetPrivateProfileStringW(kHotkeySection, key, L"", buffer, 512, file.c_str());
  return std::wstring(buffer, length);
}

}  // namespace

void SetServerBrowserToggle(ServerBrowserToggle toggle) {
  // A null toggle restores the no-op instead of being stored.
  BrowserToggle() = toggle ? toggle : [](bool) {};
}

std::wstring SystemKeyName(const KeyEntry& key) {
  wchar_t name[64] = {};
  if (GetKeyNameTextW(static_cast<LONG>(key.param), name, 64) > 0) return name;
  // Without a system name, digits and capital letters name themselves and any other code becomes
  // "#" plus its number, e.g. code 112 gives "#112".
  if ((key.code >= L'0' && key.code <= L'9') || (key.code >= L'A' && key.code <= L'Z')) {
    return std::wstring(1, static_cast<wchar_t>(key.code));
  }
  return L"#" + std::to_wstring(key.code);
}

CHostKeyManager::CHostKeyManager(std::wstring hotkeyFile) : file_(std::move(hotkeyFile)) {
  atom_ = GlobalAddAtomW(kAtomName);
  // window_ is read when a message is shown, so boxes are owned by the settings window once it
  // exists.
  showMessage = [this](const std::wstring& text, const std::wstring& caption) {
    MessageBoxW(window_, text.c_str(), caption.empty() ? nullptr : caption.c_str(), MB_OK);
  };
}

CHostKeyManager::~CHostKeyManager() { Release(); }

bool CHostKeyManager::RegisterBossKey() {
  // A second registration under the same identifier would add a key that
  // no unregistration removes.
  if (registered_) UnregisterBossKey();
  HotkeyValues values;
  values.modifiers = ReadValue(file_, kHotkeyModifiersKey);
  values.main = ReadValue(file_, kHotkeyMainKey);
  ParsedHotkey parsed = ParseHotkeyValues(values);
  for (const std::wstring& problem : parsed.problems) LogError(file_ + L": " + problem);
  BossKeyCombination& combination = capture_.Combination();
  // Nothing registered: the default combination is kept for display and true is returned.
  if (!parsed.combination.Complete()) {
    LogDebug(L"没有获取到有效的热键信息,不注册");
    combination = DefaultBossKey();
    return true;
  }
  combination = parsed.combination;
  if (check_) SendMessageW(check_, BM_SETCHECK, BST_CHECKED, 0);
  const std::wstring text = DisplayText(combination, SystemKeyName);
  const HWND main = App().main_window;
  if (RegisterHotKey(main, atom_, ModifierFlags(combination),
                     static_cast<UINT>(combination.main.code))) {
    registered_ = true;
    // The window is remembered so that unregistration targets the window that registered, even if
    // the main window changes.
    registeredWindow_ = main;
    LogDebug(L"热键注册成功:" + text);
    return true;
  }
  LogDebug(L"热键注册失败:" + text);
  return false;
}

void CHostKeyManager::UnregisterBossKey() {
  if (!registered_) return;
  // The flag is cleared first, so a failed unregistration is only logged and never retried.
  registered_ = false;
  if (UnregisterHotKey(registeredWindow_, atom_)) {
    LogDebug(L"注销热键成功");
  } else {
    LogDebug(L"销毁热键失败,ErrorCode:" + std::to_wstring(GetLastError()));
  }
  registeredWindow_ = nullptr;
}

void CHostKeyManager::OpenBossKeySettings() {
  // The window is created lazily; if creation fails, nothing else happens.
  if (!window_ && !CreateSettingsWindow()) return;
  if (IsWindowVisible(window_)) {
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  } else {
    ShowWindow(window_, SW_SHOW);
  }
  // Re-registering re-reads hotkey.ini, so the window shows what the file currently holds.
  UnregisterBossKey();
  RegisterBossKey();
  RefreshDisplay();
}

void CHostKeyManager::OnBossKey() {
  const LauncherApp& app = App();
  if (app.params.webMode == 1) {
    LogDebug(L"检测到老板键按下的响应事件,但是由于是网页版,所以不处理显隐逻辑");
    return;
  }
  LogDebug(L"热键被按下");
  const bool initialising = app.stage == kStageInit;
  if (hidden_) {
    ShowWindow(app.main_window, SW_SHOW);
    if (initialising) BrowserToggle()(true);
  } else {
    ShowWindow(app.main_window, SW_HIDE);
    if (initialising) BrowserToggle()(false);
  }
  // hidden_ tracks only this toggle, not hides or shows made elsewhere.
  hidden_ = !hidden_;
}

void CHostKeyManager::Release() {
  UnregisterBossKey();
  CloseSettingsWindow();
  if (atom_) GlobalDeleteAtom(atom_);
  atom_ = 0;
}

bool CHostKeyManager::SaveHotkeyFile(const BossKeyCombination& combination) {
  // Both values go into a copy that then replaces the file, so a failed or
  // interrupted write never leaves one value new and the other old.
  const HotkeyValues values = HotkeyValuesOf(combination);
  // The staged copy sits beside the file, e.g. hotkey.ini.new; a leftover from an earlier attempt
  // is deleted first.
  const std::wstring staged = file_ + L".new";
  DeleteFileW(staged.c_str());
  // Copying the existing file keeps its other sections and keys; with no file, the copy starts
  // empty.
  bool saved = !FileExists(file_) || CopyFileW(file_.c_str(), staged.c_str(), FALSE);
  saved = saved && WritePrivateProfileStringW(kHotkeySection, kHotkeyModifiersKey,
                                              values.modifiers.c_str(), staged.c_str());
  saved = saved && WritePrivateProfileStringW(kHotkeySection, kHotkeyMainKey, values.main.c_str(),
                                              staged.c_str());
  // Profile writes may be cached: flush before the file moves.
  if (saved) WritePrivateProfileStringW(nullptr, nullptr, nullptr, staged.c_str());
  saved = saved && MoveFileExW(staged.c_str(), file_.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (saved) return true;
  // The error is taken before DeleteFileW can overwrite it.
  const DWORD error = GetLastError();
  DeleteFileW(staged.c_str());
  LogError(L"保存热键文件失败:" + file_ + L",ErrorCode:" + std::to_wstring(error));
  return false;
}

CHostKeyManager& HostKeyManager() {
  static CHostKeyManager manager(LauncherDirectory() + L"hotkey.ini");
  return manager;
}

void RegisterBossKeyAgain() {
  CHostKeyManager& manager = HostKeyManager();
  manager.UnregisterBossKey();
  manager.RegisterBossKey();
}

void RefreshBossKeySettings() { HostKeyManager().RefreshSettingsWindow(); }

}  // namespace lumora
