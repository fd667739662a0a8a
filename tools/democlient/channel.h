// The two transports between the client and its launcher: the loopback TCP
// connection the launcher sends framed messages on (read here on a worker
// thread), and WM_COPYDATA to the launcher's window for the client's commands.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "demo_log.h"

namespace lumora::democlient {

struct ChannelEvent {
  enum class Kind { kConnected, kConnectFailed, kMessage, kDisconnected };
  Kind kind;
  std::wstring text;  // kMessage: the message, converted from the OEM code page
};

class ClientChannel {
 public:
  // wake is called on the worker thread after each queued event; it must do
  // no more than post a message to the main thread.
  ClientChannel(DemoLog& log, std::function<void()> wake);
  ~ClientChannel();  // Stop()
  ClientChannel(const ClientChannel&) = delete;
  ClientChannel& operator=(const ClientChannel&) = delete;

  // Connects to 127.0.0.1:port, retrying for connect_ms while refused, then
  // reads until the launcher closes the connection or Stop is called.
  void Start(int port, int connect_ms);
  // Asks the worker to end and waits for it (it polls every 100 ms).
  void Stop();
  // Main thread: the events queued since the last call, oldest first.
  std::vector<ChannelEvent> TakeEvents();

 private:
  void Run(int port, int connect_ms);
  SOCKET Connect(int port, int connect_ms);
  void ReadUntilClosed(SOCKET socket);
  void Queue(ChannelEvent event);

  DemoLog& log_;
  std::function<void()> wake_;
  std::atomic<bool> stop_{false};
  std::thread worker_;
  std::mutex mutex_;
  std::vector<ChannelEvent> events_;
};

// Sends one command text as WM_COPYDATA (identifier 0, the UTF-16 text with
// its terminator). Waits at most timeout_ms for a launcher that does not
// answer; false when the window is gone or the send did not complete.
bool SendCommand(HWND launcher, HWND self, const std::wstring& text, UINT timeout_ms = 5000);

}  // namespace lumora::democlient
