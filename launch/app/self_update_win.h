// The launcher's own upgrade, bound to the application: the version query
// at start-up, the launcher check (stages 7 and 8), the updater download's
// watch and the hand-over to the updater. The rules are in
// update/self_update.h.
#pragma once

#include <string>

namespace lumora {

// Start-up: on a worker thread, asks the version service, then (main
// thread) takes a new UI version from the answer, checks the UI package and
// runs LauncherCheck, which ends in the login.
void StartVersionCheck();

// Main thread. Either continues the login or queues the updater download
// (stage 8).
void LauncherCheck();

// Timer 1 while the stage is 7 or 8 (main thread): gives the self-update up
// after more than 3 failed downloads of the updater.
void SelfUpdateWatch();

// The updater is downloaded (main thread): started at once without a
// platform host, otherwise the host is asked for a fresh connection first.
void HandOverToUpdater();

// Starts the downloaded updater with the parameter string (the process
// search runs on a worker thread) and, when `closeSelf`, closes the main
// window once it runs. A start that fails is logged and the launcher stays.
void StartUpdater(bool closeSelf, const std::wstring& extra);

// The SHA-256 of a file in lower-case hex; "" when it cannot be read.
std::string FileSha256Hex(const std::wstring& path);

}  // namespace lumora
