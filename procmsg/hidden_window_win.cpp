// Hidden windows of the library and the handle wrapper.
#include <atomic>

#include "procmsg_win.h"

namespace lumora {
namespace {

std::atomic<int> server_window_counter{0};
std::atomic<int> receive_window_counter{0};
std::atomic<int> socket_window_counter{0};

LRESULT CALLBACK HiddenWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* sink = reinterpret_cast<WindowMessageSink*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (sink) {
    LRESULT result = 0;
    if (sink->OnWindowMessage(window, message, wparam, lparam, &result)) return result;
  } else if (message == kMsgPipeReceived) {
    // The owner is gone but its receive block still came: the block is ours
    // to free.
    ReleaseReceivedBlock(lparam);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

HINSTANCE LibraryModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&LibraryModule), &module);
  return module;
}

void UniqueHandle::Reset(HANDLE handle) {
  if (Valid()) CloseHandle(handle_);
  handle_ = handle;
}

bool HiddenWindow::Create(const std::wstring& class_name, WindowMessageSink* sink) {
  Destroy();
  HINSTANCE instance = LibraryModule();
  UnregisterClassW(class_name.c_str(), instance);  // a stale class of that name
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = HiddenWindowProc;
  window_class.hInstance = instance;
  window_class.lpszClassName = class_name.c_str();
  if (!RegisterClassExW(&window_class)) return false;
  window_ = CreateWindowExW(0, class_name.c_str(), class_name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE,
                            nullptr, instance, sink);
  if (!window_) {
    UnregisterClassW(class_name.c_str(), instance);
    return false;
  }
  class_name_ = class_name;
  return true;
}

bool HiddenWindow::OnOwnThread() const {
  return window_ && GetWindowThreadProcessId(window_, nullptr) == GetCurrentThreadId();
}

void HiddenWindow::Destroy() {
  if (!window_) return;
  HWND window = window_;
  window_ = nullptr;
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
    DestroyWindow(window);
    UnregisterClassW(class_name_.c_str(), LibraryModule());
  } else {
    // Only the owning thread may destroy it; its default procedure does on
    // WM_CLOSE. The class stays registered (a later Create of the same name
    // replaces it).
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
  class_name_.clear();
}

void HiddenWindow::Drain(UINT first, UINT last, void (*release)(LPARAM)) {
  if (!OnOwnThread()) return;
  MSG message;
  while (PeekMessageW(&message, window_, first, last, PM_REMOVE)) release(message.lParam);
}

int NextServerWindowNumber() { return ++server_window_counter; }
int NextReceiveWindowNumber() { return ++receive_window_counter; }
int NextSocketWindowNumber() { return ++socket_window_counter; }

}  // namespace lumora
