// How the boss-key settings window turns key presses into a combination.
// Keys pressed together build one combination; once every key is released
// the next press starts a new one. Up to two modifiers are kept (a third
// drops the oldest); any other key becomes the main key. Portable; the
// window feeds it its key messages on the main thread.
#pragma once

#include "boss_key_combination.h"

namespace lumora {

class KeyCapture {
 public:
  // What a key message asks of the window.
  enum class Effect {
    kNone,       // ignored entirely
    kRefresh,    // show DisplayText of the combination
    kShowNoKey,  // show kNoKeyText
  };

  // Key down (or system key down). Backspace empties the modifiers and
  // nothing else; a main key or modifier pressed again while it is part of
  // the combination is ignored, and not counted as held.
  Effect KeyDown(int code, uint32_t param);
  // Key up (or system key up): when the last held key is released the next
  // press starts a new combination.
  void KeyUp();
  // Neither the window nor its edit field has the focus: no key counts as
  // held any more.
  void FocusLost();

  BossKeyCombination& Combination() { return combination_; }
  const BossKeyCombination& Combination() const { return combination_; }
  int HeldKeys() const { return held_; }
  bool StartsNewCombination() const { return newCombination_; }

 private:
  BossKeyCombination combination_;
  int held_ = 0;
  // No key is held when capture begins, so the first press starts afresh.
  bool newCombination_ = true;
};

}  // namespace lumora
