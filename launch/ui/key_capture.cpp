#include "key_capture.h"

#include <algorithm>

namespace lumora {

KeyCapture::Effect KeyCapture::KeyDown(int code, uint32_t param) {
  if (code == kKeyBackspace) {
    combination_.modifiers.clear();
    return Effect::kShowNoKey;
  }
  if (newCombination_) {
    newCombination_ = false;
    combination_.Clear();
  }
  std::vector<KeyEntry>& modifiers = combination_.modifiers;
  if (IsModifierKey(code)) {
    // Auto-repeat of a held modifier arrives as further key downs: counting
    // them would keep the combination open after every key is released.
    const bool listed = std::any_of(modifiers.begin(), modifiers.end(),
                                    [code](const KeyEntry& key) { return key.code == code; });
    if (listed) return Effect::kNone;
    if (modifiers.size() >= kMaxModifiers) modifiers.erase(modifiers.begin());
    modifiers.push_back(KeyEntry{code, param});
  } else {
    if (combination_.main.code == code) return Effect::kNone;
    combination_.main = KeyEntry{code, param};
  }
  ++held_;
  return Effect::kRefresh;
}

void KeyCapture::KeyUp() {
  if (held_ - 1 <= 0) {
    held_ = 0;
    newCombination_ = true;
    return;
  }
  --held_;
}

void KeyCapture::FocusLost() {
  held_ = 0;
  newCombination_ = true;
}

}  // namespace lumora
