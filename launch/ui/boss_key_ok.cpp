#include "boss_key_ok.h"

namespace lumora {

void RunOkButton(bool enabled, BossKeyCombination& combination, BossKeySettingsActions& actions) {
  if (!enabled) {
    actions.Unregister();
    actions.CloseWindow();
    combination.Clear();
    if (!actions.Save(combination)) actions.ShowMessage(kSaveFailedMessage, L"");
    return;
  }
  const bool no_modifier = combination.modifiers.empty();
  const bool no_main = combination.main.code < 1;
  if (no_modifier && no_main) {
    actions.ShowMessage(kNoKeysMessage, L"");
    return;
  }
  if (no_modifier || no_main) {
    actions.ShowMessage(kIncompleteMessage, kIncompleteCaption);
    return;
  }
  // Registering reads the file back: with the old file still in place it
  // would bring back the old combination and report it as the new one.
  if (!actions.Save(combination)) {
    actions.ShowMessage(kSaveFailedMessage, L"");
    return;
  }
  actions.Unregister();
  if (actions.Register()) {
    actions.CloseWindow();
    return;
  }
  combination.Clear();
  actions.ShowText(kNoKeyText);
  actions.Save(combination);
  actions.ShowMessage(kConflictMessage, L"");
}

}  // namespace lumora
