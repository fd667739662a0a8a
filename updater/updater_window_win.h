// The updater's main window: never shown; it exists for the window handle
// the launchers talk to ("updater_tell_launch_quit:" out, "launch_tell_quit"
// in) and runs the flow from its creation. Main thread only.
#pragma once

#include <windows.h>

namespace lumora::updater {

inline constexpr wchar_t kWindowClassName[] = L"Build_Updater";
inline constexpr int kTitleString = 103;
inline constexpr int kClassString = 109;
inline constexpr int kMenuResource = 109;
inline constexpr int kAcceleratorResource = 109;
inline constexpr int kAboutDialog = 103;
inline constexpr int kIconResource = 131;
inline constexpr int kAboutCommand = 104;
inline constexpr int kExitCommand = 105;

// Registers the class and creates the window (which starts the flow);
// null when that fails.
HWND CreateUpdaterWindow(HINSTANCE instance, const wchar_t* command_line);

// Whether a WM_COPYDATA payload is exactly the wide text `expected`
// (terminator included or not).
bool CopyDataTextEquals(const COPYDATASTRUCT* data, const wchar_t* expected);

}  // namespace lumora::updater
