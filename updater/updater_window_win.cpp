/*
 * The updater's one window and its procedure. CreateUpdaterWindow stores the command line,
 * registers the class and creates the window. WM_CREATE then builds the Win32 platform and the
 * flow, points the log at the chosen install folder, links the two and starts the flow. After that
 * the procedure hands timers to the platform, ends the message loop on the new launcher's
 * "launch_tell_quit" copy-data text or on destruction, and serves the About and Exit menu
 * commands.
 */
#include "updater_window_win.h"

#include <cwchar>
#include <memory>
#include <string>

#include "updater_flow.h"
#include "updater_platform_win.h"

namespace lumora::updater {
namespace {

// The window's state, made at WM_CREATE and kept for the process's life:
// the updater has one window and ends with it.
struct UpdaterState {
  std::unique_ptr<UpdaterPlatformWin> platform;
  std::unique_ptr<UpdaterFlow> flow;
};

UpdaterState& State() {
  static UpdaterState state;
  return state;
}

// Set by CreateUpdaterWindow before CreateWindowExW, because WM_CREATE is sent inside that call
// and OnCreate reads this text.
std::wstring& CommandLineText() {
  static std::wstring text;
  return text;
}

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wparam));
    return TRUE;
  }
  return FALSE;
}

LRESULT OnCreate(HWND window, const CREATESTRUCTW* create) {
  UpdaterState& state = State();
  state.platform = std::make_unique<UpdaterPlatformWin>(create->hInstance, window);
  UpdaterSetup setup;
  setup.command_line = CommandLineText();
  setup.own_file_name = OwnModulePath();
  setup.default_folder = DefaultInstallFolderForUser();
  setup.updater_window = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
  state.flow = std::make_unique<UpdaterFlow>(*state.platform, std::move(setup));
  // Set only once the flow exists, since the install folder comes from parsing the command line;
  // Start logs from its first step, so the path must be in place before it.
  state.platform->SetLogPath(state.flow->install_folder() + L"updater.log");
  // Must precede Start: StartHostClient hands this flow to the host program, and a synchronous
  // connect calls OnHostConnected before it returns.
  state.platform->SetFlow(state.flow.get());
  state.flow->Start();
  return 0;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  try {
    switch (message) {
      case WM_CREATE:
        return OnCreate(window, reinterpret_cast<const CREATESTRUCTW*>(lparam));
      case WM_COPYDATA:
        if (CopyDataTextEquals(reinterpret_cast<const COPYDATASTRUCT*>(lparam),
                               L"launch_tell_quit")) {
          PostQuitMessage(0);
        }
        // Any copy-data message is acknowledged, matching or not.
        return TRUE;
      case WM_TIMER:
        // The platform is null only when OnCreate threw before making it.
        if (State().platform) State().platform->OnTimer(wparam);
        return 0;
      case WM_COMMAND:
        if (LOWORD(wparam) == kAboutCommand) {
          DialogBoxW(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE)),
                     MAKEINTRESOURCEW(kAboutDialog), window, AboutProc);
          return 0;
        }
        if (LOWORD(wparam) == kExitCommand) {
          DestroyWindow(window);
          return 0;
        }
        break;
      case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
      }
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      default:
        break;
    }
  } catch (...) {
    // Nothing may unwind into the system's window code; an update that
    // cannot go on ends the updater.
    PostQuitMessage(1);
    // -1 from WM_CREATE makes CreateWindowExW fail and return null.
    return message == WM_CREATE ? -1 : 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

bool CopyDataTextEquals(const COPYDATASTRUCT* data, const wchar_t* expected) {
  if (!data || !data->lpData) return false;
  // cbData counts bytes; an odd last byte is dropped. For "launch_tell_quit" sent with its
  // terminator, 34 bytes give 17 chars and wcsnlen stops at 16, so the terminator is not compared.
  // An unterminated buffer is never read past its size.
  const size_t chars = data->cbData / sizeof(wchar_t);
  const wchar_t* text = static_cast<const wchar_t*>(data->lpData);
  const size_t length = wcsnlen(text, chars);
  return std::wstring(text, length) == expected;
}

HWND CreateUpdaterWindow(HINSTANCE instance, const wchar_t* command_line) {
  CommandLineText() = command_line ? command_line : L"";
  wchar_t title[128] = L"";
  wchar_t class_name[128] = L"";
  // LoadStringW returns 0 when the string resource is missing; the zero-filled buffer and the
  // 127-char limit keep the copied fallback terminated.
  if (LoadStringW(instance, kTitleString, title, 128) == 0) wcsncpy(title, kWindowClassName, 127);
  if (LoadStringW(instance, kClassString, class_name, 128) == 0) {
    wcsncpy(class_name, kWindowClassName, 127);
  }
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszMenuName = MAKEINTRESOURCEW(kMenuResource);
  window_class.lpszClassName = class_name;
  window_class.hIconSm = window_class.hIcon;
  RegisterClassExW(&window_class);
  // Created without WS_VISIBLE.
  return CreateWindowExW(0, class_name, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT,
                         0, nullptr, nullptr, instance, nullptr);
}

}  // namespace lumora::updater
