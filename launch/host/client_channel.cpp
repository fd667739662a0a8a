/*
 * Runs the launcher's loopback listener and its single client connection. OpenListener starts the
 * socket library, binds the first free port and hands the listener to an accept thread, which
 * swaps each accepted socket into client_. Sends, closes and that swap all hold send_lock_, so a
 * connection is never closed while a frame is going out on it. CloseListener sets stopping_, shuts
 * down and closes the listener, joins the worker, drops the client and then stops the socket
 * library.
 */
#include "client_channel.h"

#include <cstdio>

#include "log.h"
#include "text.h"

namespace lumora {

// The length counts the trailing zero: a 4-byte body gives "000005", then the body, then a zero
// byte.
std::string BuildClientFrame(const std::wstring& text) {
  const std::string body = ToOem(text);
  const size_t length = body.size() + 1;
  // Six digits hold at most 999999. The empty result makes SendToClient treat the frame as a
  // failed send.
  if (length > 999999) return {};
  char header[8];
  std::snprintf(header, sizeof header, "%06u", static_cast<unsigned>(length));
  std::string frame(header, 6);
  frame += body;
  frame.push_back('\0');
  return frame;
}

ClientChannel::~ClientChannel() { CloseListener(); }

ClientChannel::OpenResult ClientChannel::OpenListener(int first_port) {
  if (!net::StartSockets()) {
    LogError(L"Socket初始化失败1");
    return OpenResult::kSocketStartFailed;
  }
  sockets_started_ = true;
  const net::Socket listener = net::OpenTcpSocket();
  if (listener == net::kNoSocket) {
    LogError(L"Socket初始化失败2");
    net::StopSockets();
    sockets_started_ = false;
    return OpenResult::kSocketFailed;
  }
  int port = first_port;
  while (port <= 65535 && !net::BindLoopback(listener, port)) ++port;
  const bool listening = port <= 65535 && net::Listen(listener, 10);
  // When no port bound, Port() keeps reporting first_port rather than 65536.
  port_ = port <= 65535 ? port : first_port;
  if (!listening) {
    LogError(L"创建socket监听失败");
    // The socket library stays started here; sockets_started_ is still true, so CloseListener or
    // the destructor stops it later.
    net::Close(listener);
    return OpenResult::kListenFailed;
  }
  stopping_ = false;
  listener_ = listener;
  LogDebug(L"创建socket监听成功,port:" + std::to_wstring(port));
  LogDebug(L"启动socket监听线程");
  accept_thread_ = std::thread([this] { AcceptWorker(); });
  return OpenResult::kListening;
}

void ClientChannel::AcceptWorker() {
  while (!stopping_) {
    const net::Socket listener = listener_.load();
    if (listener == net::kNoSocket) break;
    const net::Socket accepted = net::Accept(listener);
    // stopping_ is checked again after Accept returns, so a socket accepted during shutdown is
    // closed instead of being kept.
    if (stopping_) {
      net::Close(accepted);
      break;
    }
    std::lock_guard<std::mutex> lock(send_lock_);
    // The newest client is the one that talks to us; an older connection
    // would only leak.
    const net::Socket previous = client_.exchange(accepted);
    // A failed Accept stores kNoSocket and so clears the client. The equality test keeps the
    // socket that was just stored from being closed.
    if (previous != net::kNoSocket && previous != accepted) net::Close(previous);
    if (accepted != net::kNoSocket) LogDebug(L"收到客户端socket链接");
  }
}

void ClientChannel::SendToClient(const std::wstring& text) {
  if (listener_.load() == net::kNoSocket) {
    LogError(L"socket链接未建立,无法发送消息给客户端,要发送的消息是:" + text);
    return;
  }
  std::lock_guard<std::mutex> lock(send_lock_);
  const net::Socket client = client_.load();
  if (client == net::kNoSocket) {
    LogError(L"客户端socket链接为空,无法发送消息,消息是:" + text);
    return;
  }
  const std::string frame = BuildClientFrame(text);
  const long result = frame.empty() ? -1 : net::SendOnce(client, frame.data(), frame.size());
  // A failed or unframeable send drops the connection, so later sends log a missing client until
  // the next accepted client replaces it.
  if (result < 0) {
    net::Close(client);
    client_ = net::kNoSocket;
    LogError(L"向客户端发送消息异常,置空客户端链接,ErrorCode:" + std::to_wstring(result));
  }
}

void ClientChannel::CloseClientConnection() {
  std::lock_guard<std::mutex> lock(send_lock_);
  const net::Socket client = client_.exchange(net::kNoSocket);
  net::Close(client);
}

void ClientChannel::CloseListener() {
  stopping_ = true;
  const net::Socket listener = listener_.exchange(net::kNoSocket);
  net::ShutdownAndClose(listener);
  if (accept_thread_.joinable()) accept_thread_.join();
  CloseClientConnection();
  if (sockets_started_) {
    net::StopSockets();
    sockets_started_ = false;
  }
}

ClientChannel& TheClientChannel() {
  static auto* channel = new ClientChannel;  // lives until the process ends
  return *channel;
}

}  // namespace lumora
