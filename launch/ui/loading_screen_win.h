// The loading screen bound to the launcher: the skin read at start-up, the
// before-paint update that fills the current frame from the launcher's
// state, and the timers that animate it. Main thread.
#pragma once

namespace lumora {

// Reads the skin from the UI resource folder (launcher folder + uiversion
// + "\"), makes "normal" ("stretch_web" in web mode) current, picks the
// first tip and hooks the update and the about text into the painter. A
// missing skin leaves no frames and the placeholder surface.
void SetUpSkin();

// Before each paint: the current frame's loading widgets.
void UpdateLoading();
// Clears the stages and the progress (see LoadingScreen::Reset).
void ResetLoading(bool keepGameView);

// Timer 6: the client-start value, +1 up to 100.
void OnClientProgressTimer();
// Timer 12: the step animation and the tips clock.
void OnLoadingStageTimer();

}  // namespace lumora
