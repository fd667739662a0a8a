#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "socket_api.h"

namespace lumora::net {
namespace {

// The port is cut to 16 bits, so 70000 becomes 4464.
sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

bool StartSockets() noexcept {
  // A client that went away must fail the send, not kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}
void StopSockets() noexcept {}

Socket OpenTcpSocket() noexcept {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  return fd < 0 ? kNoSocket : fd;
}

bool BindLoopback(Socket socket, int port) noexcept {
  const sockaddr_in address = LoopbackAddress(port);
  return bind(static_cast<int>(socket), reinterpret_cast<const sockaddr*>(&address),
              sizeof address) == 0;
}

bool Listen(Socket socket, int backlog) noexcept {
  return listen(static_cast<int>(socket), backlog) == 0;
}

Socket Accept(Socket listener) noexcept {
  const int fd = accept(static_cast<int>(listener), nullptr, nullptr);
  return fd < 0 ? kNoSocket : fd;
}

// One send call, which may take fewer than `size` bytes: the caller loops on the count returned.
long SendOnce(Socket socket, const char* data, size_t size) noexcept {
  const ssize_t sent = send(static_cast<int>(socket), data, size, MSG_NOSIGNAL);
  return sent < 0 ? -static_cast<long>(errno) : static_cast<long>(sent);
}

void ShutdownAndClose(Socket socket) noexcept {
  if (socket == kNoSocket) return;
  // Shutting down both directions first ends the connection for the peer before the descriptor is
  // freed.
  shutdown(static_cast<int>(socket), SHUT_RDWR);
  close(static_cast<int>(socket));
}

void Close(Socket socket) noexcept {
  if (socket != kNoSocket) close(static_cast<int>(socket));
}

Socket ConnectLoopback(int port) noexcept {
  const Socket socket = OpenTcpSocket();
  if (socket == kNoSocket) return kNoSocket;
  const sockaddr_in address = LoopbackAddress(port);
  if (connect(static_cast<int>(socket), reinterpret_cast<const sockaddr*>(&address),
              sizeof address) != 0) {
    // Closed here so a failed connect does not leak the descriptor.
    Close(socket);
    return kNoSocket;
  }
  return socket;
}

// 0 means the peer closed its side; a negative value is -errno.
long Receive(Socket socket, char* buffer, size_t size) noexcept {
  const ssize_t got = recv(static_cast<int>(socket), buffer, size, 0);
  return got < 0 ? -static_cast<long>(errno) : static_cast<long>(got);
}

}  // namespace lumora::net
