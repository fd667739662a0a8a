// What the boss-key settings window's OK button does with the captured
// combination: warn about an incomplete one, store and register a complete
// one (emptying it again when the system refuses it), or switch the boss
// key off. Portable: the window layer implements the actions. Main thread.
#pragma once

#include <string>

#include "boss_key_combination.h"

namespace lumora {

inline constexpr wchar_t kNoKeysMessage[] = L"没有有效的按键信息";
inline constexpr wchar_t kIncompleteMessage[] = L"请至少使用Ctrl/Alt/Shift和一个其他按键";
inline constexpr wchar_t kIncompleteCaption[] = L"警告";
inline constexpr wchar_t kConflictMessage[] = L"键位冲突,请重新输入";
// hotkey.ini could not be replaced: the old combination is still in force.
inline constexpr wchar_t kSaveFailedMessage[] = L"老板键保存失败,请检查程序目录是否可写";

class BossKeySettingsActions {
 public:
  virtual ~BossKeySettingsActions() = default;
  // A message box; an empty caption means none.
  virtual void ShowMessage(const std::wstring& text, const std::wstring& caption) = 0;
  // Replaces hotkey.ini's values; false when the file could not be written
  // (it then holds what it held before).
  virtual bool Save(const BossKeyCombination& combination) = 0;
  virtual void Unregister() = 0;
  // Reads hotkey.ini into the combination and registers it.
  virtual bool Register() = 0;
  virtual void CloseWindow() = 0;
  virtual void ShowText(const std::wstring& text) = 0;
};

// `combination` is the one being edited (the manager's own).
void RunOkButton(bool enabled, BossKeyCombination& combination, BossKeySettingsActions& actions);

}  // namespace lumora
