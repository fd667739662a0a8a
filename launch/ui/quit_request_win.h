// The "close" button of the stretch and gaming frames: a confirmation box
// while the client starts or loads, otherwise a quit request to the client.
// Main thread.
#pragma once

#include <string>

namespace lumora {

// `shortcutname` + "关闭确认": the box's caption, by which it is found.
std::wstring QuitDialogCaption();

// While the game view shows the client starting or loading: the
// confirmation box (one at a time), and on Yes the launcher closes.
// Otherwise "e,0" to a client that plays, "quit,0" to one that does not.
void RequestQuit();

// Ends an open confirmation box as if No was pressed.
void DestroyQuitDialog();

}  // namespace lumora
