// The boss key: one global key combination, stored in hotkey.ini next to
// the launcher, registered with the system for the main window, that hides
// the main window (and the game inside it) and shows it again; and the
// small settings window, opened by the "boss" button, in which the player
// presses a new combination.
//
// Main thread only: registration, the settings window and the toggle.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "boss_key_combination.h"
#include "boss_key_ok.h"
#include "key_capture.h"

namespace lumora {

// Settings window controls.
enum HostKeyControl : int {
  kHostKeyOk = 1001,
  kHostKeyPrompt = 1002,
  kHostKeyEnableLabel = 1003,
  kHostKeyEnable = 1004,
  kHostKeyEdit = 1005,
  kHostKeyHint = 1006,
};

class CHostKeyManager {
 public:
  // Creates the global atom "tovy_hotkey", the hot key's identifier.
  explicit CHostKeyManager(std::wstring hotkeyFile);
  ~CHostKeyManager();
  CHostKeyManager(const CHostKeyManager&) = delete;
  CHostKeyManager& operator=(const CHostKeyManager&) = delete;

  // Reads hotkey.ini and registers the combination for the main window.
  // True on success and when there is nothing to register (the settings
  // window then offers Ctrl+E); false when the system refuses it.
  bool RegisterBossKey();
  void UnregisterBossKey();
  // The "boss" button: the settings window, filled from hotkey.ini.
  void OpenBossKeySettings();
  // WM_HOTKEY with HotKeyId(): hides or shows the main window.
  void OnBossKey();
  // Shutdown: unregisters, closes the settings window, deletes the atom.
  void Release();

  ATOM HotKeyId() const { return atom_; }
  bool Registered() const { return registered_; }
  bool Hidden() const { return hidden_; }
  HWND SettingsWindow() const { return window_; }
  HWND EditField() const { return edit_; }
  const BossKeyCombination& Combination() const { return capture_.Combination(); }
  const std::wstring& HotkeyFile() const { return file_; }
  // Redraws the settings window when it is open and visible.
  void RefreshSettingsWindow();

  // Message boxes go through here (tests replace it): text and caption, an
  // empty caption meaning none.
  std::function<void(const std::wstring& text, const std::wstring& caption)> showMessage;

 private:
  class OkActions;

  bool CreateSettingsWindow();
  void CreateControls();
  void RefreshDisplay();
  void ShowEditText(const std::wstring& text);
  void CloseSettingsWindow();
  bool SaveHotkeyFile(const BossKeyCombination& combination);
  // Key messages of the window and its edit field; true when handled.
  bool OnKeyMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void OnFocusChange(HWND gaining);
  void OnOk();

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  std::wstring file_;
  ATOM atom_ = 0;
  bool registered_ = false;
  HWND registeredWindow_ = nullptr;
  bool hidden_ = false;
  KeyCapture capture_;

  HWND window_ = nullptr;
  HWND edit_ = nullptr;
  HWND check_ = nullptr;
  WNDPROC editProc_ = nullptr;
  HFONT font_ = nullptr;
  HBRUSH background_ = nullptr;
};

// The process's manager (hotkey.ini in the launcher's folder), created on
// first use.
CHostKeyManager& HostKeyManager();

// Shows (true) or hides (false) the server browser when the boss key toggles
// the main window during initialisation. No-op until the browser sets it.
using ServerBrowserToggle = void (*)(bool show);
void SetServerBrowserToggle(ServerBrowserToggle toggle);

// The system's name of a key from its parameter word; a plain name from
// the key code when the system has none.
std::wstring SystemKeyName(const KeyEntry& key);

}  // namespace lumora
