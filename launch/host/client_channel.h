// The launcher's side of the loopback channel to the game client: a
// listener on 127.0.0.1 from port 15151 upward, an accept worker that keeps
// the latest client connection, and SendToClient, which frames one text and
// sends it in a single call. The launcher never reads from the client here;
// the client talks back with window messages.
//
// OpenListener/CloseListener belong to the main thread; SendToClient and
// CloseClientConnection may be called from any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "socket_api.h"

namespace lumora {

// "%06d" of (bytes + 1), the text in the OEM code page, a zero byte. Texts
// longer than the 260-byte buffer the protocol started with are sent whole,
// not cut. Empty when the text cannot be framed (over 999998 bytes).
std::string BuildClientFrame(const std::wstring& text);

class ClientChannel {
 public:
  enum class OpenResult { kListening, kSocketStartFailed, kSocketFailed, kListenFailed };

  ClientChannel() = default;
  ~ClientChannel();
  ClientChannel(const ClientChannel&) = delete;
  ClientChannel& operator=(const ClientChannel&) = delete;

  // Binds the first free port from `first_port` up (to 65535) and starts the
  // accept worker. The caller shows the failure message box.
  OpenResult OpenListener(int first_port = 15151);
  // The bound port; `first_port` until a listener was opened.
  int Port() const { return port_.load(); }
  bool IsListening() const { return listener_.load() != net::kNoSocket; }
  bool HasClient() const { return client_.load() != net::kNoSocket; }

  void SendToClient(const std::wstring& text);
  void CloseClientConnection();
  // Stops the accept worker and ends the socket library.
  void CloseListener();

 private:
  void AcceptWorker();

  std::atomic<net::Socket> listener_{net::kNoSocket};
  std::atomic<net::Socket> client_{net::kNoSocket};
  std::atomic<int> port_{15151};
  std::atomic<bool> stopping_{false};
  bool sockets_started_ = false;
  std::mutex send_lock_;  // one frame at a time; a close never races a send
  std::thread accept_thread_;
};

// The process-wide channel.
ClientChannel& TheClientChannel();

}  // namespace lumora
