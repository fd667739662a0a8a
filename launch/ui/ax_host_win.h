// Our own ActiveX hosting window class, registered under the name
// "AtlAxWin100" for this process only.
//
// Why not ATL's class: "AtlAxWin100" belongs to atl100.dll, which ships with
// the Visual C++ 2010 runtime and is not part of Windows; a player's machine
// may not have it, and MinGW has no ATL to link statically. The site work
// the web browser control needs is small (a client site, an in-place site
// and frame, in-place activation, resizing, keyboard forwarding), so the
// class is registered by the launcher itself and works on every Windows
// with no extra install.
//
// A window of the class creates the control named by its window text (a
// CLSID in braces or a ProgID) when it is created, keeps it as large as its
// client area, hands WM_FORWARDMSG (lParam: MSG*) to the control's
// accelerator translation (result 1 when the control used the message) and
// closes and releases the control when it is destroyed. Main thread (the
// control is apartment-threaded).
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace lumora {

constexpr wchar_t kAxHostClass[] = L"AtlAxWin100";
// ATL's message for handing a message to a hosted control.
constexpr UINT kMsgForwardMsg = 0x037F;

// Registers the class for `instance`; later calls do nothing. False when
// registration failed.
bool RegisterAxHostClass(HINSTANCE instance);

// The interface `iid` of the control hosted in `host` (added reference),
// or E_FAIL when `host` hosts no control (its creation failed).
HRESULT QueryHostedControl(HWND host, REFIID iid, void** out);

}  // namespace lumora
