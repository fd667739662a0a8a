// The few socket calls the launcher needs, over Winsock or BSD sockets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumora::net {

using Socket = intptr_t;
constexpr Socket kNoSocket = -1;

// Socket library start/stop (Winsock 1.1 on Windows; nothing natively).
bool StartSockets() noexcept;
void StopSockets() noexcept;

Socket OpenTcpSocket() noexcept;
// Binds to 127.0.0.1:port and listens; false when either fails.
bool BindLoopback(Socket socket, int port) noexcept;
bool Listen(Socket socket, int backlog) noexcept;
// Blocks; kNoSocket on failure (also once the listener is shut down).
Socket Accept(Socket listener) noexcept;
// One send call; returns bytes sent or a negative error code.
long SendOnce(Socket socket, const char* data, size_t size) noexcept;
// Wakes a thread blocked in Accept, then closes.
void ShutdownAndClose(Socket socket) noexcept;
void Close(Socket socket) noexcept;
// Connects to 127.0.0.1:port (tests and tools).
Socket ConnectLoopback(int port) noexcept;
// Blocking receive; 0 at end of stream, negative on error.
long Receive(Socket socket, char* buffer, size_t size) noexcept;

}  // namespace lumora::net
