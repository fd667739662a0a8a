/*
 * Parses, rebuilds and displays a boss-key combination kept as text: modifiers as comma-separated
 * "code|param" entries, plus one main entry of the same form. ParseHotkeyValues keeps every valid
 * entry and records a problem line for each one left out, instead of rejecting the whole value.
 * HotkeyValuesOf writes a combination back in the same text form. ModifierFlags and DisplayText
 * derive modifier flags and a display name from the parsed combination.
 */
#include "boss_key_combination.h"

#include <algorithm>

namespace lumora {
namespace {

// Ctrl and E as a standard keyboard reports them (scan codes 0x1D, 0x12).
constexpr uint32_t kCtrlParam = 1900545;
constexpr uint32_t kEParam = 1179649;

// Always returns at least one part: an empty text gives one empty part, and "a|" gives "a" and "".
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start));
    if (at == std::wstring::npos) return parts;
    start = at + 1;
  }
}

// Only the space character is trimmed, not tabs; text of spaces alone becomes empty.
std::wstring Trimmed(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L' ');
  if (first == std::wstring::npos) return L"";
  return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

// Plain decimal digits only, at most `limit`.
bool ParseDecimal(const std::wstring& text, uint64_t limit, uint64_t& value) {
  const std::wstring digits = Trimmed(text);
  // More than ten digits is refused before any arithmetic, so the 64-bit result cannot overflow;
  // 9999999999 fits easily, and the limit is checked afterwards.
  if (digits.empty() || digits.size() > 10) return false;
  uint64_t result = 0;
  for (wchar_t c : digits) {
    if (c < L'0' || c > L'9') return false;
    result = result * 10 + static_cast<uint64_t>(c - L'0');
  }
  if (result > limit) return false;
  value = result;
  return true;
}

// "code|param" with a key code 1..255 and a 32-bit parameter word; empty
// `why` on success.
KeyEntry ParseEntry(const std::wstring& text, std::wstring& why) {
  const std::vector<std::wstring> parts = Split(text, L'|');
  // Exactly one bar is required: "17" and "17|1|2" are both rejected.
  if (parts.size() != 2) {
    why = L"expected code|param";
    return {};
  }
  uint64_t code = 0;
  uint64_t param = 0;
  // Code 0 is refused separately, so "0|5" fails although 0 is within the limit.
  if (!ParseDecimal(parts[0], 255, code) || code == 0) {
    why = L"the key code is not a number from 1 to 255";
    return {};
  }
  if (!ParseDecimal(parts[1], 0xFFFFFFFFu, param)) {
    why = L"the parameter is not a 32-bit decimal number";
    return {};
  }
  why.clear();
  return KeyEntry{static_cast<int>(code), static_cast<uint32_t>(param)};
}

std::wstring EntryText(const KeyEntry& key) {
  return std::to_wstring(key.code) + L"|" + std::to_wstring(key.param);
}

}  // namespace

bool IsModifierKey(int code) { return code == kKeyShift || code == kKeyCtrl || code == kKeyAlt; }

BossKeyCombination DefaultBossKey() {
  BossKeyCombination combination;
  combination.modifiers.push_back(KeyEntry{kKeyCtrl, kCtrlParam});
  combination.main = KeyEntry{kKeyE, kEParam};
  return combination;
}

ParsedHotkey ParseHotkeyValues(const HotkeyValues& values) {
  ParsedHotkey parsed;
  std::vector<KeyEntry>& modifiers = parsed.combination.modifiers;
  if (!Trimmed(values.modifiers).empty()) {
    for (const std::wstring& part : Split(values.modifiers, L',')) {
      std::wstring why;
      const KeyEntry entry = ParseEntry(part, why);
      // Checks run in order and the first failure wins: a bad entry, then a non-modifier code,
      // then a code already kept.
      if (why.empty() && !IsModifierKey(entry.code)) why = L"not Shift, Ctrl or Alt";
      if (why.empty() && std::any_of(modifiers.begin(), modifiers.end(),
                                     [&](const KeyEntry& m) { return m.code == entry.code; })) {
        why = L"repeated";
      }
      if (!why.empty()) {
        parsed.problems.push_back(L"key: entry '" + part + L"' left out: " + why);
        continue;
      }
      // A full list drops its oldest entry and reports it, so later entries win. With a limit of
      // two, "Shift, Ctrl, Alt" keeps Ctrl and Alt.
      if (modifiers.size() == kMaxModifiers) {
        parsed.problems.push_back(L"key: entry '" + EntryText(modifiers.front()) +
                                  L"' left out: more than two modifiers");
        modifiers.erase(modifiers.begin());
      }
      modifiers.push_back(entry);
    }
  }
  // An empty or invalid main value leaves the combination's default main key; only the invalid one
  // is reported.
  if (!Trimmed(values.main).empty()) {
    std::wstring why;
    const KeyEntry entry = ParseEntry(values.main, why);
    if (why.empty() && IsModifierKey(entry.code)) why = L"a modifier cannot be the main key";
    if (why.empty()) {
      parsed.combination.main = entry;
    } else {
      parsed.problems.push_back(L"customKey: '" + values.main + L"' left out: " + why);
    }
  }
  return parsed;
}

HotkeyValues HotkeyValuesOf(const BossKeyCombination& combination) {
  HotkeyValues values;
  for (const KeyEntry& key : combination.modifiers) {
    if (!values.modifiers.empty()) values.modifiers += L",";
    values.modifiers += EntryText(key);
  }
  // A main code below 1 means no main key and is written as an empty value.
  if (combination.main.code >= 1) values.main = EntryText(combination.main);
  return values;
}

unsigned ModifierFlags(const BossKeyCombination& combination) {
  unsigned flags = 0;
  for (const KeyEntry& key : combination.modifiers) {
    if (key.code == kKeyShift) flags |= kModShift;
    if (key.code == kKeyCtrl) flags |= kModCtrl;
    if (key.code == kKeyAlt) flags |= kModAlt;
  }
  return flags;
}

std::wstring DisplayText(const BossKeyCombination& combination, const KeyNamer& name) {
  std::vector<KeyEntry> modifiers = combination.modifiers;
  // Sorting by code gives one display order whatever order the modifiers were configured in.
  std::stable_sort(modifiers.begin(), modifiers.end(),
                   [](const KeyEntry& a, const KeyEntry& b) { return a.code < b.code; });
  std::wstring text;
  for (const KeyEntry& key : modifiers) text += name(key) + L"+";
  // Without a main key the text ends with "+" after the last modifier.
  if (combination.main.code >= 1) text += name(combination.main);
  return text;
}

}  // namespace lumora
