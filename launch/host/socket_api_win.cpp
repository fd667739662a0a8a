/*
 * Puts the same socket calls on Winsock, reaching only 127.0.0.1. StartSockets must succeed before
 * any other call, and each success is paired with one StopSockets. Invalid sockets become
 * kNoSocket, and send and receive failures come back as the negated WSAGetLastError code, so
 * callers treat both platforms alike.
 */
#include <winsock2.h>

#include "socket_api.h"

namespace lumora::net {
namespace {

sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

bool StartSockets() noexcept {
  WSADATA data;
  // Asks for Winsock 1.1; a non-zero return means no other call here may be used.
  return WSAStartup(MAKEWORD(1, 1), &data) == 0;
}

// Balances one successful WSAStartup; the library is released only when every start has its stop.
void StopSockets() noexcept { WSACleanup(); }

Socket OpenTcpSocket() noexcept {
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  return s == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(s);
}

bool BindLoopback(Socket socket, int port) noexcept {
  const sockaddr_in address = LoopbackAddress(port);
  // Exclusive use: without it Windows may let a second launcher share a port.
  BOOL exclusive = TRUE;
  // The result is not checked, so bind goes ahead even when the option could not be set.
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
             reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
  return bind(static_cast<SOCKET>(socket), reinterpret_cast<const sockaddr*>(&address),
              sizeof address) == 0;
}

bool Listen(Socket socket, int backlog) noexcept {
  return listen(static_cast<SOCKET>(socket), backlog) == 0;
}

Socket Accept(Socket listener) noexcept {
  const SOCKET s = accept(static_cast<SOCKET>(listener), nullptr, nullptr);
  return s == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(s);
}

long SendOnce(Socket socket, const char* data, size_t size) noexcept {
  // Winsock takes an int length, so size is narrowed; one call may send fewer bytes than asked.
  const int sent = send(static_cast<SOCKET>(socket), data, static_cast<int>(size), 0);
  return sent == SOCKET_ERROR ? -static_cast<long>(WSAGetLastError()) : static_cast<long>(sent);
}

void ShutdownAndClose(Socket socket) noexcept {
  if (socket == kNoSocket) return;
  // SD_BOTH ends sending and receiving before the handle is freed.
  shutdown(static_cast<SOCKET>(socket), SD_BOTH);
  closesocket(static_cast<SOCKET>(socket));
}

void Close(Socket socket) noexcept {
  if (socket != kNoSocket) closesocket(static_cast<SOCKET>(socket));
}

Socket ConnectLoopback(int port) noexcept {
  const Socket socket = OpenTcpSocket();
  if (socket == kNoSocket) return kNoSocket;
  const sockaddr_in address = LoopbackAddress(port);
  if (connect(static_cast<SOCKET>(socket), reinterpret_cast<const sockaddr*>(&address),
              sizeof address) != 0) {
    Close(socket);
    return kNoSocket;
  }
  return socket;
}

long Receive(Socket socket, char* buffer, size_t size) noexcept {
  const int got = recv(static_cast<SOCKET>(socket), buffer, static_cast<int>(size), 0);
  // 0 means the peer closed its side; a negative value is a negated Winsock error.
  return got == SOCKET_ERROR ? -static_cast<long>(WSAGetLastError()) : static_cast<long>(got);
}

}  // namespace lumora::net
