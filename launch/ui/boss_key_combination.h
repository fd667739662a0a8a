// The boss key's combination: up to two modifiers (Shift, Ctrl, Alt) and one
// main key, each a virtual-key code with the keyboard message's parameter
// word (it carries the scan code, which names the key). How hotkey.ini holds
// it, the system's modifier flags, and the text the settings window shows.
// Portable: key names come from the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lumora {

constexpr int kKeyBackspace = 8;
constexpr int kKeyShift = 16;
constexpr int kKeyCtrl = 17;
constexpr int kKeyAlt = 18;
constexpr int kKeyE = 69;
constexpr size_t kMaxModifiers = 2;

// The system's hot-key modifier flags.
constexpr unsigned kModAlt = 1;
constexpr unsigned kModCtrl = 2;
constexpr unsigned kModShift = 4;

bool IsModifierKey(int code);

struct KeyEntry {
  int code = 0;        // virtual-key code; 0 = none
  uint32_t param = 0;  // the key-down message's parameter word
  bool operator==(const KeyEntry& other) const {
    return code == other.code && param == other.param;
  }
};

struct BossKeyCombination {
  std::vector<KeyEntry> modifiers;  // at most kMaxModifiers, in the order pressed
  KeyEntry main;

  // A combination the system can register: a modifier and a main key.
  bool Complete() const { return !modifiers.empty() && main.code >= 1; }
  void Clear() {
    modifiers.clear();
    main = KeyEntry{};
  }
  bool operator==(const BossKeyCombination& other) const {
    return modifiers == other.modifiers && main == other.main;
  }
};

// Ctrl+E: what the settings window offers when hotkey.ini holds nothing usable.
BossKeyCombination DefaultBossKey();

// hotkey.ini, section "info": "key" is the modifier list, entries
// "code|param" separated by ","; "customKey" is the main key "code|param".
inline constexpr wchar_t kHotkeySection[] = L"info";
inline constexpr wchar_t kHotkeyModifiersKey[] = L"key";
inline constexpr wchar_t kHotkeyMainKey[] = L"customKey";

struct HotkeyValues {
  std::wstring modifiers;  // "key"
  std::wstring main;       // "customKey"
};

struct ParsedHotkey {
  BossKeyCombination combination;
  // One line per value that was left out, naming the item and the cause
  // ("key: entry 'x' ..."). An empty value is not a problem: nothing is set.
  std::vector<std::wstring> problems;
};

// Entries that are malformed, not a modifier, repeated or out of range are
// left out (and reported); of more than two modifiers the last two stay, as
// the capture keeps them. A malformed main key reads as none.
ParsedHotkey ParseHotkeyValues(const HotkeyValues& values);
// The values to store; "customKey" is empty when there is no main key.
HotkeyValues HotkeyValuesOf(const BossKeyCombination& combination);

// Shift 4, Ctrl 2, Alt 1, combined.
unsigned ModifierFlags(const BossKeyCombination& combination);

// The system's name of a key from its parameter word.
using KeyNamer = std::function<std::wstring(const KeyEntry& key)>;
// The modifiers by key code ascending (Shift, Ctrl, Alt), each name followed
// by "+", then the main key's name (nothing when there is none).
std::wstring DisplayText(const BossKeyCombination& combination, const KeyNamer& name);
// What the edit field shows once backspace emptied the modifiers.
inline constexpr wchar_t kNoKeyText[] = L"无";

}  // namespace lumora
