/*
 * Runs a one-client TCP listener whose socket events arrive as window messages on a hidden window.
 * Start binds and listens, and OnWindowMessage routes each notification through OnSocketNotify to
 * OnAccept, OnRead or OnClose. ReadFrames pulls bytes through reader_ and hands each complete
 * frame to handler_, while Send wraps outgoing data with EncodeLocalFrame. CreateLocalSocketServer
 * hands out a shared pointer whose deleter calls Release, which waits to delete while
 * notify_depth_ shows a notification is still running.
 */
#include "local_socket_server_win.h"

#include <string>
#include <vector>

namespace lumora {
namespace {

// Lets the frame reader pull from the client socket. A would-block error becomes kWouldBlock, so
// the reader waits for the next FD_READ; any other error becomes kFailed.
class SocketSource final : public ByteSource {
 public:
  explicit SocketSource(SOCKET socket) : socket_(socket) {}
  int Receive(uint8_t* buffer, uint32_t length) override {
    const int got = recv(socket_, reinterpret_cast<char*>(buffer), static_cast<int>(length), 0);
    if (got != SOCKET_ERROR) return got;
    return WSAGetLastError() == WSAEWOULDBLOCK ? kWouldBlock : kFailed;
  }

 private:
  SOCKET socket_;
};

}  // namespace

CLocalSocketServer::~CLocalSocketServer() { Shutdown(0); }

void CLocalSocketServer::Shutdown(unsigned int /*ignored*/) {
  CloseClient();
  StopListening();
  window_.Destroy();
  handler_ = nullptr;
  port_ = 0;
}

void CLocalSocketServer::Release() {
  Shutdown(0);
  // OnWindowMessage still reads notify_depth_ and release_pending_ after the handler returns, so
  // deletion is left to it.
  if (notify_depth_ > 0) {
    release_pending_ = true;
    return;
  }
  delete this;
}

void CLocalSocketServer::StopListening() {
  if (listener_ != INVALID_SOCKET) closesocket(listener_);
  listener_ = INVALID_SOCKET;
}

// Returns 1 when listening, else 0; the window is created once and kept across calls.
int CLocalSocketServer::Start(unsigned short port) {
  port_ = port;
  StopListening();
  if (!window_.Get()) {
    const std::wstring class_name =
        L"LocalSocketServerMsgWnd" + std::to_wstring(NextSocketWindowNumber());
    // The numbered class name lets several servers each register their own window class.
    if (!window_.Create(class_name, this)) return 0;
  }
  listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener_ == INVALID_SOCKET) return 0;

  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(port);
  // getsockname uses this size as both input and output.
  int address_size = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == SOCKET_ERROR ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &address_size) ==
          SOCKET_ERROR ||
      listen(listener_, 3) == SOCKET_ERROR ||
      WSAAsyncSelect(listener_, window_.Get(), kMsgSocketNotify, FD_ACCEPT) == SOCKET_ERROR) {
    TraceA("CLocalSocketServer::Start(%u) failed, err=%d", port, WSAGetLastError());
    StopListening();
    port_ = 0;
    return 0;
  }
  // With port 0 the system picks a free port, and getsockname reads it back so that GetPort
  // reports the real one.
  port_ = ntohs(address.sin_port);
  return 1;
}

int CLocalSocketServer::IsConnected() { return client_ != INVALID_SOCKET ? 1 : 0; }

void CLocalSocketServer::CloseClient() {
  if (client_ != INVALID_SOCKET) closesocket(client_);
  client_ = INVALID_SOCKET;
  reader_.Reset();
}

void CLocalSocketServer::DropClient(bool notify) {
  if (client_ == INVALID_SOCKET) return;
  CloseClient();
  if (notify && handler_) handler_->OnClientClosed();
}

int CLocalSocketServer::Send(unsigned int length, const char* data) {
  if (client_ == INVALID_SOCKET || (!data && length > 0)) return 0;
  // Keeps header plus body within a positive int for send's length argument.
  if (length > 0x7FFFFFFFu - kLocalFrameHeaderSize) return 0;
  const std::vector<uint8_t> frame =
      EncodeLocalFrame(reinterpret_cast<const uint8_t*>(data), length);
  const int sent =
      send(client_, reinterpret_cast<const char*>(frame.data()), static_cast<int>(frame.size()), 0);
  // A partial write counts as failure.
  return sent == static_cast<int>(frame.size()) ? 1 : 0;
}

void CLocalSocketServer::SetEventHandler(ILocalSocketServerEventHandler* handler) {
  handler_ = handler;
}

unsigned short CLocalSocketServer::GetPort() { return port_; }

HWND CLocalSocketServer::GetWindow() { return window_.Get(); }

bool CLocalSocketServer::OnWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                         LRESULT* result) {
  // Returning false leaves every other message to the window's default handling.
  if (message != kMsgSocketNotify) return false;
  *result = 0;
  // A handler that pumps messages can nest notifications; each nested one raises the depth again,
  // and only the outermost one deletes.
  ++notify_depth_;
  OnSocketNotify(static_cast<SOCKET>(wparam), lparam);
  if (--notify_depth_ == 0 && release_pending_) delete this;  // nothing of this is used after
  return true;
}

void CLocalSocketServer::OnSocketNotify(SOCKET socket, LPARAM lparam) {
  const int event = WSAGETSELECTEVENT(lparam);
  const int error = WSAGETSELECTERROR(lparam);
  // The listener is matched first; only FD_ACCEPT without an error is acted on.
  if (socket == listener_ && listener_ != INVALID_SOCKET) {
    if (event == FD_ACCEPT && !error) OnAccept();
    return;
  }
  // Notifications of a client that was closed or replaced meanwhile.
  if (socket != client_ || client_ == INVALID_SOCKET) return;
  // Any error reported with a client event drops that client and tells the handler.
  if (error) {
    TraceA("CLocalSocketServer: socket event %d error %d", event, error);
    DropClient(true);
    return;
  }
  if (event == FD_READ) OnRead();
  if (event == FD_CLOSE) OnClose();
}

void CLocalSocketServer::OnAccept() {
  SOCKET accepted = accept(listener_, nullptr, nullptr);
  if (accepted == INVALID_SOCKET) return;
  // One client at a time: the newcomer replaces the old one, which is closed
  // rather than left open and unread.
  CloseClient();
  client_ = accepted;
  // If registration fails, the socket is closed without telling the handler, because
  // OnClientAccepted was never raised for it.
  if (WSAAsyncSelect(client_, window_.Get(), kMsgSocketNotify, FD_READ | FD_CLOSE) ==
      SOCKET_ERROR) {
    CloseClient();
    return;
  }
  if (handler_) handler_->OnClientAccepted();
}

bool CLocalSocketServer::ReadFrames() {
  // The socket is kept so that, after each handler call, the code can tell whether the handler
  // closed or replaced the client; the callback then returns false and the pump stops.
  const SOCKET reading = client_;
  SocketSource source(reading);
  const FramePump result =
      reader_.Pump(source, [this, reading](const uint8_t* body, uint32_t length) {
        if (handler_) handler_->OnMessageReceived(length, reinterpret_cast<const char*>(body));
        return client_ == reading;  // the handler may have closed or replaced it
      });
  switch (result) {
    case FramePump::kWaiting:
    case FramePump::kStopped:
      // kStopped comes from that callback; the result reports whether the same client is still
      // open.
      return client_ == reading;
    case FramePump::kTooLong:
      TraceA("CLocalSocketServer: frame longer than %u bytes, client closed", kMaxLocalFrameBody);
      DropClient(true);
      return false;
    case FramePump::kPeerClosed:
    case FramePump::kFailed:
      DropClient(true);
      return false;
  }
  return false;
}

void CLocalSocketServer::OnRead() { ReadFrames(); }

void CLocalSocketServer::OnClose() {
  // Frames that arrived before the close are still delivered.
  if (!ReadFrames()) return;
  DropClient(true);
}

boost::shared_ptr<ILocalSocketServer> CreateLocalSocketServer(unsigned short port) {
  OutputDebugStringA("kestrel CreateLocalSocketServerPtr begin");
  // The server's code and its shared pointer's control block live in this
  // library, so it must stay loaded as long as any server can be released.
  // A reference dropped from inside the deleter would unmap the code still
  // running it; the library pins itself instead.
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&CreateLocalSocketServer), &self);
  // The deleter calls Release instead of delete, so a release that happens during a notification
  // is deferred.
  boost::shared_ptr<ILocalSocketServer> server(
      new CLocalSocketServer, [](CLocalSocketServer* doomed) { doomed->Release(); });
  // The result of Start is not passed on; the pointer is returned whether or not listening began.
  server->Start(port);
  OutputDebugStringA("kestrel CreateLocalSocketServerPtr end");
  return server;
}

}  // namespace lumora
