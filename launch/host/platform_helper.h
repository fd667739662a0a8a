// The game side of the platform host's connection, portable half: what a
// program does with each application message the host sends. The Win32
// half (platform_helper_win.h, X5Helper) loads the helper library, keeps
// the client object and hands every event to a PlatformProgram.
//
// Decoding is pure: it turns bytes into a PlatformReaction, which the
// program then carries out on its main thread.
#pragma once

#include <cstdint>
#include <string>

namespace lumora {

enum class PlatformAction {
  kNone,            // ignored, traced only, or rejected
  kShow,            // SC_BOSS_KEY with a non-zero flag
  kHide,            // SC_BOSS_KEY with flag 0 (or a payload too short to hold one)
  kBringToTop,      // SC_BRING_TO_TOP
  kRestartWith,     // SC_RESPONSE_NEWCONN: `parameter` is the fresh connection
  kRestartRefused,  // SC_RESPONSE_NEWCONN_RUFUSE: restart without one
};

struct PlatformReaction {
  PlatformAction action = PlatformAction::kNone;
  std::wstring parameter;  // kRestartWith: the fresh connection parameter
  // What the message means, for the program's debug log; for a rejected
  // message it names the type and the cause.
  std::wstring trace;
  bool rejected = false;  // malformed or outside the protocol
};

// The launcher's reading of one message (`data`, `length` as the library
// delivers them). A message longer than the receive buffer (65536 payload
// bytes), shorter than its header or its announced length, or a connection
// parameter that is empty or longer than 127 bytes is rejected.
PlatformReaction LauncherPlatformReaction(const uint8_t* data, uint32_t length);

// The updater's reading: only SC_RESPONSE_NEWCONN matters (kRestartWith,
// the parameter for the new launcher); everything else is kNone.
PlatformReaction UpdaterPlatformReaction(const uint8_t* data, uint32_t length);

// A program's reactions to the connection; the X5Helper calls them on the
// thread that connected (the main thread), inside the library's callbacks.
class PlatformProgram {
 public:
  virtual ~PlatformProgram() = default;
  virtual void OnConnected() {}
  // The host's end went away; no message follows.
  virtual void OnDisconnected() {}
  virtual void OnMessage(const uint8_t* data, uint32_t length) = 0;
};

}  // namespace lumora
