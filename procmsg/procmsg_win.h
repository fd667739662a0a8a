// Internal plumbing of ZapnetProcMsgHelper.dll shared by its Windows files:
// window messages, handle ownership, hidden windows, overlapped pipe I/O and
// debugger traces.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace lumora {

// Messages of the library's hidden windows.
constexpr UINT kMsgReleaseServerObject = WM_USER + 1;  // 1025, wParam = object
constexpr UINT kMsgReleaseClientObject = WM_USER + 2;  // 1026, wParam = object
constexpr UINT kMsgConnectResult = WM_USER + 3;        // 1027, lParam = result
constexpr UINT kMsgPipeReceived = WM_USER + 102;       // 1126, lParam = ReceivedBlock*
constexpr UINT kMsgPipeBroken = WM_USER + 103;         // 1127
constexpr UINT kMsgSocketNotify = WM_USER + 10001;     // 11025

// "\\.\PIPE\ZAPNET"; a connection name is this plus the suffix.
constexpr char kPipeNamePrefix[] = "\\\\.\\PIPE\\ZAPNET";
constexpr DWORD kPipeBufferSize = 4096;
constexpr DWORD kHandshakeTimeoutMs = 5000;

// The library's own module (for window classes and its reference count).
HINSTANCE LibraryModule();

// Debugger output (OutputDebugString), printf-style.
void TraceA(const char* format, ...);
void TraceW(const wchar_t* format, ...);
// The library log: Log.dll's logger when the host has loaded it, else the
// debugger output.
void LogLine(const wchar_t* format, ...);

class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void Reset(HANDLE handle = nullptr);

 private:
  HANDLE handle_ = nullptr;
};

// Something that handles the messages of a HiddenWindow.
class WindowMessageSink {
 public:
  // True when handled (result set); false passes to the default procedure.
  virtual bool OnWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                               LRESULT* result) = 0;

 protected:
  ~WindowMessageSink() = default;
};

// A hidden message-only window with a class of its own, created on the
// calling thread; that thread's message loop delivers its messages.
//
// Destroy() may run inside the window's own message handler. From another
// thread it detaches the sink and asks the window's thread to close it, so
// a late message never reaches a dead owner.
class HiddenWindow {
 public:
  HiddenWindow() = default;
  ~HiddenWindow() { Destroy(); }
  HiddenWindow(const HiddenWindow&) = delete;
  HiddenWindow& operator=(const HiddenWindow&) = delete;

  // Registers class_name (after removing a stale class of that name) and
  // creates the window. False on failure.
  bool Create(const std::wstring& class_name, WindowMessageSink* sink);
  void Destroy();
  HWND Get() const { return window_; }
  bool OnOwnThread() const;

  // Removes the queued messages [first, last] for this window (its own
  // thread only), handing each lParam to release.
  void Drain(UINT first, UINT last, void (*release)(LPARAM));

 private:
  HWND window_ = nullptr;
  std::wstring class_name_;
};

// Overlapped I/O on one pipe handle. The event is manual-reset and owned by
// the caller; exit_event (optional) ends a wait early.
enum class PipeIo { kDone, kExit, kTimeout, kFailed };

// Reads exactly length bytes (a message-mode reader keeps going across
// message boundaries). timeout_ms covers the whole read; INFINITE waits.
PipeIo ReadExact(HANDLE pipe, void* buffer, DWORD length, HANDLE io_event, HANDLE exit_event,
                 DWORD timeout_ms, DWORD* error);
// Writes all bytes, waiting without limit. False unless every byte went out.
bool WriteAll(HANDLE pipe, const void* buffer, DWORD length, HANDLE io_event, DWORD* error);

// Frees a block posted with kMsgPipeReceived (its owner may be gone).
void ReleaseReceivedBlock(LPARAM block);

// "ZapnetProcPipeServer%d"-style names from process-wide counters that
// start at 1.
int NextServerWindowNumber();
int NextReceiveWindowNumber();
int NextSocketWindowNumber();

}  // namespace lumora
