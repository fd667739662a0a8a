// Login preparation at start-up: the command line (through the optional
// prepare.dll) becomes the start-up parameters. Main thread.
#pragma once

namespace lumora {

void PrepareLogin();

// Sends a WM_COPYDATA text (data identifier 0, with its terminator).
void SendCopyData(void* window, const wchar_t* text);

}  // namespace lumora
