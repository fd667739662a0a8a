// Reads frames from a pipe on a thread of its own and hands every message
// (and the end of the connection) to the thread that called Start, through
// a hidden window: the read thread never calls user code.
//
// Start, Stop and the handler belong to the owner's thread. Stop is
// cooperative: it signals the thread, which cancels its pending read and
// ends; no thread is ever killed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <thread>

#include "proc_msg_controller.h"
#include "procmsg_win.h"
#include "symmetry_crypt.h"

namespace lumora {

class CPipeGameReceive final : private WindowMessageSink {
 public:
  CPipeGameReceive() = default;
  ~CPipeGameReceive();
  CPipeGameReceive(const CPipeGameReceive&) = delete;
  CPipeGameReceive& operator=(const CPipeGameReceive&) = delete;

  // Starts reading pipe (owned by the caller, who stops this first before
  // closing it). False when the pipe is invalid or the window, events or
  // thread cannot be made.
  bool Start(HANDLE pipe, CEncryptBase* cipher);
  void Stop();
  HWND GetWindow() const { return window_.Get(); }
  void CloseIoEvent() { io_event_.Reset(); }
  void Deliver(uint32_t length, const uint8_t* data);
  void DeliverBroken();
  void SetHandler(CPipeGameReceiveEventHandler* handler) { handler_ = handler; }
  void ClearHandler() { handler_ = nullptr; }

  bool Running() const { return thread_.joinable(); }

 private:
  struct ThreadData {
    HANDLE io_event;
    HWND window;
    HANDLE pipe;
    CEncryptBase* cipher;
    HANDLE exit_event;
  };
  static void ReadLoop(ThreadData data);
  bool OnWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                       LRESULT* result) override;

  std::thread thread_;
  HiddenWindow window_;
  UniqueHandle io_event_;
  UniqueHandle exit_event_;
  CEncryptBase* cipher_ = nullptr;
  CPipeGameReceiveEventHandler* handler_ = nullptr;
};

}  // namespace lumora
