// The start-up's UI step: the UI resource folder is checked against the
// configured UI version, fetched as a package when it is missing or out of
// date (the UI update stage, with its own screen), and then the UI is set
// up: the configuration remembers the UI version, the language table is
// loaded and the skin's first frame becomes current. Only then does the
// start-up go on (the login), so nothing after it runs without a skin.
#pragma once

#include <functional>

namespace lumora {

// Any thread (the start-up's check thread): reads the folder, logs the
// decision and posts the rest to the main thread: InitUi and then
// `continueStartup`, or the fetch (stage 10 and the package's download
// task), after which FinishUiUpdate runs them.
void CheckUiResources(std::function<void()> continueStartup);

// Main thread, once the UI package is decoded (the engine's completion of
// stage 10): leaves the UI update stage, runs InitUi and continues the
// start-up. Does nothing outside stage 10 or without a pending start-up.
void FinishUiUpdate();

// Main thread: writes uiversion, uisize and uiurl back to config.ini, loads
// the language of the system's default locale and sets up the skin.
void InitUi();

}  // namespace lumora
