// The application's side of the download engine and the update flow: owns
// the engine, answers its questions from LauncherApp (stage, resource root,
// addresses, the client channel, the status line) and turns the engine's
// requests into main-thread work.
//
// Created once in the start-up sequence (main thread), after the data
// directory and the log; destroyed at shutdown after Stop().
#pragma once

#include <memory>

#include "update_service.h"

namespace lumora {

std::unique_ptr<UpdateService> MakeEngineUpdateService();

}  // namespace lumora
