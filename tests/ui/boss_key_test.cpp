// The boss key's combination as hotkey.ini holds it, the key capture of the
// settings window, and what its OK button does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boss_key_combination.h"
#include "boss_key_ok.h"
#include "key_capture.h"
#include "text.h"

namespace lumora {
namespace {

// Parameter words used for the presses below; kCtrlParam and kEParam are the ones that appear in
// the stored default, "17|1900545" and "69|1179649".
constexpr uint32_t kShiftParam = 0x2A0001;
constexpr uint32_t kCtrlParam = 1900545;
constexpr uint32_t kAltParam = 0x20380001;
constexpr uint32_t kEParam = 1179649;
constexpr uint32_t kFParam = 0x210001;

// Names by key code, so the display order shows.
std::wstring NameOf(const KeyEntry& key) {
  // A non-modifier key is named by the character of its code, so code 'E' shows as "E".
  switch (key.code) {
    case kKeyShift:
      return L"Shift";
    case kKeyCtrl:
      return L"Ctrl";
    case kKeyAlt:
      return L"Alt";
    default:
      return std::wstring(1, static_cast<wchar_t>(key.code));
  }
}

// Gives strings such as "Ctrl+E", or "Ctrl+" when there is no main key, so each case can compare
// one string.
std::wstring Shown(const BossKeyCombination& combination) {
  return DisplayText(combination, NameOf);
}

// The list includes a parameter of 0xFFFFFFFF, main code 255 with parameter 0, and the empty
// combination; each must come back equal and without problems.
TEST(HotkeyFile, ValuesRoundTrip) {
  const BossKeyCombination combinations[] = {
      DefaultBossKey(),
      {{{kKeyShift, kShiftParam}, {kKeyAlt, kAltParam}}, {'F', kFParam}},
      {{{kKeyAlt, 0xFFFFFFFFu}}, {255, 0}},
      {},
  };
  for (const BossKeyCombination& combination : combinations) {
    const HotkeyValues values = HotkeyValuesOf(combination);
    const ParsedHotkey parsed = ParseHotkeyValues(values);
    EXPECT_EQ(combination, parsed.combination) << ToUtf8(values.modifiers + L" / " + values.main);
    EXPECT_TRUE(parsed.problems.empty());
  }
}

// Each entry is stored as "code|param"; the empty combination stores an empty main value.
TEST(HotkeyFile, DefaultIsCtrlEInTheStoredForm) {
  const HotkeyValues values = HotkeyValuesOf(DefaultBossKey());
  EXPECT_EQ(L"17|1900545", values.modifiers);
  EXPECT_EQ(L"69|1179649", values.main);
  EXPECT_EQ(L"", HotkeyValuesOf(BossKeyCombination{}).main);
}

// Each bad entry is dropped and named once, prefixed "key:" for the modifier list and "customKey:"
// for the main key. Good entries beside it are kept, and blanks around values are trimmed.
TEST(HotkeyFile, MalformedValuesAreLeftOutAndNamed) {
  struct Case {
    const wchar_t* modifiers;
    const wchar_t* main;
    const wchar_t* expected;  // Shown() of what was kept
    std::vector<std::wstring> problems;
  };
  const Case cases[] = {
      {L"", L"", L"", {}},
      {L"17|1900545", L"69|1179649", L"Ctrl+E", {}},
      {L" 17|1900545 ", L" 69|1179649", L"Ctrl+E", {}},
      {L"17", L"69|1", L"E", {L"key: entry '17' left out: expected code|param"}},
      {L"17|1|2", L"69|1", L"E", {L"key: entry '17|1|2' left out: expected code|param"}},
      {L"x|1",
       L"69|1",
       L"E",
       {L"key: entry 'x|1' left out: the key code is not a number from 1 to 255"}},
      {L"-17|1",
       L"69|1",
       L"E",
       {L"key: entry '-17|1' left out: the key code is not a number from 1 to 255"}},
      {L"0|1",
       L"69|1",
       L"E",
       {L"key: entry '0|1' left out: the key code is not a number from 1 to 255"}},
      {L"17|4294967296",
       L"69|1",
       L"E",
       {L"key: entry '17|4294967296' left out: the parameter is not a 32-bit decimal number"}},
      {L"17|",
       L"69|1",
       L"E",
       {L"key: entry '17|' left out: the parameter is not a 32-bit decimal number"}},
      {L"65|1", L"69|1", L"E", {L"key: entry '65|1' left out: not Shift, Ctrl or Alt"}},
      {L"17|1,17|2", L"69|1", L"Ctrl+E", {L"key: entry '17|2' left out: repeated"}},
      {L"17|1,,18|2", L"69|1", L"Ctrl+Alt+E", {L"key: entry '' left out: expected code|param"}},
      {L"17|1,16|2,18|3",
       L"69|1",
       L"Shift+Alt+E",
       {L"key: entry '17|1' left out: more than two modifiers"}},
      {L"17|1", L"69", L"Ctrl+", {L"customKey: '69' left out: expected code|param"}},
      {L"17|1",
       L"300|1",
       L"Ctrl+",
       {L"customKey: '300|1' left out: the key code is not a number from 1 to 255"}},
      {L"17|1",
       L"16|1",
       L"Ctrl+",
       {L"customKey: '16|1' left out: a modifier cannot be the main key"}},
      {L"17|1",
       L"0|0",
       L"Ctrl+",
       {L"customKey: '0|0' left out: the key code is not a number from 1 to 255"}},
  };
  // With three modifiers, the first one is the one dropped, and 4294967296 is one past the 32-bit
  // range. A bad main key leaves only the modifiers, shown as "Ctrl+".
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(std::wstring(c.modifiers) + L" / " + c.main));
    const ParsedHotkey parsed = ParseHotkeyValues({c.modifiers, c.main});
    EXPECT_EQ(c.expected, Shown(parsed.combination));
    EXPECT_EQ(c.problems, parsed.problems);
  }
}

// Complete needs at least one modifier and a main key.
TEST(HotkeyFile, OnlyAModifierWithAMainKeyIsComplete) {
  EXPECT_TRUE(DefaultBossKey().Complete());
  EXPECT_FALSE(ParseHotkeyValues({L"17|1", L""}).combination.Complete());
  EXPECT_FALSE(ParseHotkeyValues({L"", L"69|1"}).combination.Complete());
}

// Alt is 1, Ctrl 2 and Shift 4, combined with OR, so Shift with Alt gives 5 whatever the press
// order.
TEST(BossKeyFlags, ModifiersCombine) {
  struct Case {
    std::vector<int> codes;
    unsigned flags;
  };
  const Case cases[] = {
      {{}, 0u},
      {{kKeyShift}, 4u},
      {{kKeyCtrl}, 2u},
      {{kKeyAlt}, 1u},
      {{kKeyShift, kKeyAlt}, 5u},
      {{kKeyCtrl, kKeyShift}, 6u},
      {{kKeyAlt, kKeyCtrl}, 3u},
  };
  for (const Case& c : cases) {
    BossKeyCombination combination;
    for (int code : c.codes) combination.modifiers.push_back({code, 0});
    EXPECT_EQ(c.flags, ModifierFlags(combination));
  }
}

// One key message for the capture: 'd' down, 'u' up, 'f' focus lost.
struct Step {
  char kind;
  int code = 0;
  uint32_t param = 0;
};
Step Down(int code, uint32_t param = 0) { return {'d', code, param}; }
Step Up() { return {'u'}; }
Step FocusLost() { return {'f'}; }

// held counts presses still down, including repeats of a new main key, and never drops below zero.
// Shift is always shown before Ctrl and Alt.
TEST(KeyCapture, BuildsCombinationsFromKeyMessages) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const wchar_t* shown;
    int held;
  };
  const Case cases[] = {
      {"ctrl then e", {Down(kKeyCtrl, kCtrlParam), Down('E', kEParam)}, L"Ctrl+E", 2},
      {"ctrl, shift, alt keeps the last two, shift first",
       {Down(kKeyCtrl), Down(kKeyShift), Down(kKeyAlt)},
       L"Shift+Alt+",
       3},
      {"alt then shift shows shift first",
       {Down(kKeyAlt), Down(kKeyShift), Down('E')},
       L"Shift+Alt+E",
       3},
      {"the same main key twice counts once", {Down(kKeyCtrl), Down('E'), Down('E')}, L"Ctrl+E", 2},
      {"a held modifier repeating counts once",
       {Down(kKeyCtrl), Down(kKeyCtrl), Down(kKeyCtrl)},
       L"Ctrl+",
       1},
      {"a second main key replaces the first",
       {Down(kKeyCtrl), Down('E'), Down('F')},
       L"Ctrl+F",
       3},
      {"releasing all starts afresh",
       {Down(kKeyCtrl), Down('E'), Up(), Up(), Down(kKeyAlt), Down('F')},
       L"Alt+F",
       2},
      {"releasing some keeps building",
       {Down(kKeyCtrl), Down(kKeyShift), Up(), Down('E')},
       L"Shift+Ctrl+E",
       2},
      {"the same key after releasing all is taken again", {Down('E'), Up(), Down('E')}, L"E", 1},
      {"more releases than presses", {Down(kKeyCtrl), Up(), Up(), Up(), Down('E')}, L"E", 1},
      {"focus loss starts afresh", {Down(kKeyCtrl), Down('E'), FocusLost(), Down('F')}, L"F", 1},
      {"backspace empties only the modifiers",
       {Down(kKeyCtrl), Down(kKeyShift), Down('E'), Down(kKeyBackspace)},
       L"E",
       3},
  };
  // Each case starts from a fresh KeyCapture, so no state carries over between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyCapture capture;
    for (const Step& step : c.steps) {
      if (step.kind == 'd') capture.KeyDown(step.code, step.param);
      if (step.kind == 'u') capture.KeyUp();
      if (step.kind == 'f') capture.FocusLost();
    }
    EXPECT_EQ(c.shown, Shown(capture.Combination()));
    // In the backspace case held is 3, so backspace itself is not counted as a held key.
    EXPECT_EQ(c.held, capture.HeldKeys());
  }
}

TEST(KeyCapture, EffectsTellTheWindowWhatToShow) {
  KeyCapture capture;
  // Preset as if the window opened on the saved default; the first press then discards it instead
  // of adding to it.
  capture.Combination() = DefaultBossKey();
  // The first press after opening starts a new combination.
  EXPECT_EQ(KeyCapture::Effect::kRefresh, capture.KeyDown(kKeyAlt, kAltParam));
  EXPECT_EQ(L"Alt+", Shown(capture.Combination()));
  // A repeat of a key already taken changes nothing, so the window need not redraw.
  EXPECT_EQ(KeyCapture::Effect::kNone, capture.KeyDown(kKeyAlt, kAltParam));
  EXPECT_EQ(KeyCapture::Effect::kRefresh, capture.KeyDown('E', kEParam));
  EXPECT_EQ(KeyCapture::Effect::kNone, capture.KeyDown('E', kEParam));
  // Backspace clears the modifiers and tells the window to show that there is no key.
  EXPECT_EQ(KeyCapture::Effect::kShowNoKey, capture.KeyDown(kKeyBackspace, 0));
  // The stored parameter words are the ones of the presses.
  EXPECT_EQ(kEParam, capture.Combination().main.param);
  EXPECT_TRUE(capture.Combination().modifiers.empty());
}

// The flag turns true only when the held count reaches zero, not on the first release.
TEST(KeyCapture, ReleasingEverythingSetsTheNewCombinationFlag) {
  KeyCapture capture;
  capture.KeyDown(kKeyCtrl, 0);
  EXPECT_FALSE(capture.StartsNewCombination());
  capture.KeyDown('E', 0);
  capture.KeyUp();
  EXPECT_FALSE(capture.StartsNewCombination());
  EXPECT_EQ(1, capture.HeldKeys());
  capture.KeyUp();
  EXPECT_TRUE(capture.StartsNewCombination());
  EXPECT_EQ(0, capture.HeldKeys());
}

// Records the OK button's actions in order.
class RecordingActions : public BossKeySettingsActions {
 public:
  // The caption is recorded in brackets only when it is not empty.
  void ShowMessage(const std::wstring& text, const std::wstring& caption) override {
    calls.push_back(L"message " + text + (caption.empty() ? L"" : L" [" + caption + L"]"));
  }
  // Records the stored form; "save /" means the empty combination was written.
  bool Save(const BossKeyCombination& combination) override {
    const HotkeyValues values = HotkeyValuesOf(combination);
    calls.push_back(L"save " + values.modifiers + L"/" + values.main);
    return saveWorks;
  }
  void Unregister() override { calls.push_back(L"unregister"); }
  bool Register() override {
    calls.push_back(L"register");
    return registerWorks;
  }
  void CloseWindow() override { calls.push_back(L"close"); }
  void ShowText(const std::wstring& text) override { calls.push_back(L"show " + text); }

  bool saveWorks = true;
  bool registerWorks = true;
  std::vector<std::wstring> calls;
};

// Each case lists the exact actions in order and whether the combination passed in ends up empty.
TEST(BossKeyOk, DecidesByCheckBoxCombinationAndRegistration) {
  const BossKeyCombination ctrlE = DefaultBossKey();
  BossKeyCombination onlyCtrl = ctrlE;
  onlyCtrl.main = {};
  BossKeyCombination onlyE = ctrlE;
  onlyE.modifiers.clear();
  struct Case {
    const char* name;
    bool enabled;
    BossKeyCombination combination;
    bool saveWorks;
    bool registerWorks;
    std::vector<std::wstring> calls;
    bool emptiedAfter;
  };
  // An incomplete combination gets a warning and nothing else. When registration fails, the empty
  // combination is saved and shown. When the save fails, registration is skipped and the
  // combination is kept. Switching off unregisters, closes and saves empty, with any save failure
  // reported last.
  const Case cases[] = {
      {"nothing pressed", true, {}, true, true, {L"message 没有有效的按键信息"}, true},
      {"no main key",
       true,
       onlyCtrl,
       true,
       true,
       {L"message 请至少使用Ctrl/Alt/Shift和一个其他按键 [警告]"},
       false},
      {"no modifier",
       true,
       onlyE,
       true,
       true,
       {L"message 请至少使用Ctrl/Alt/Shift和一个其他按键 [警告]"},
       false},
      {"registered",
       true,
       ctrlE,
       true,
       true,
       {L"save 17|1900545/69|1179649", L"unregister", L"register", L"close"},
       false},
      {"taken by another program",
       true,
       ctrlE,
       true,
       false,
       {L"save 17|1900545/69|1179649", L"unregister", L"register", L"show 无", L"save /",
        L"message 键位冲突,请重新输入"},
       true},
      {"file not writable keeps the old key",
       true,
       ctrlE,
       false,
       true,
       {L"save 17|1900545/69|1179649", L"message 老板键保存失败,请检查程序目录是否可写"},
       false},
      {"switched off", false, ctrlE, true, true, {L"unregister", L"close", L"save /"}, true},
      {"switched off with nothing pressed",
       false,
       {},
       true,
       true,
       {L"unregister", L"close", L"save /"},
       true},
      {"switched off, file not writable",
       false,
       ctrlE,
       false,
       true,
       {L"unregister", L"close", L"save /", L"message 老板键保存失败,请检查程序目录是否可写"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingActions actions;
    actions.saveWorks = c.saveWorks;
    actions.registerWorks = c.registerWorks;
    BossKeyCombination combination = c.combination;
    // The combination is passed by reference so the test can see whether RunOkButton emptied it.
    RunOkButton(c.enabled, combination, actions);
    EXPECT_EQ(c.calls, actions.calls);
    EXPECT_EQ(c.emptiedAfter, combination == BossKeyCombination{});
  }
}

}  // namespace
}  // namespace lumora
