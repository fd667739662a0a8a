/*
 * Runs the client's side of its launcher link. A worker thread started by Start connects to a
 * loopback TCP port, retrying until a deadline, then reads until the peer closes or Stop sets the
 * flag. Bytes pass through FrameReader; each message is decoded from the OEM code page, logged and
 * appended under the mutex to a queue that the main thread drains with TakeEvents, with wake
 * called after each append. Waits are cut into 20 ms sleeps and 100 ms select polls, so Stop's
 * join returns soon after the flag is set. SendCommand does not use the thread and sends commands
 * as WM_COPYDATA.
 */
#include "channel.h"

#include <ws2tcpip.h>

#include <chrono>

#include "frame_reader.h"

namespace lumora::democlient {
namespace {

constexpr int kRetryMs = 200;
constexpr long kPollUs = 100 * 1000;

std::wstring FromOem(const std::string& bytes) {
  if (bytes.empty()) return std::wstring();
  // The first call measures the UTF-16 length and the second converts into a buffer of exactly
  // that size; a failed measurement gives an empty string.
  const int size =
      MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(size > 0 ? size : 0, L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(),
                        size);
  }
  return out;
}

// Control bytes would break the one-line-per-event log; show them as \xNN.
std::wstring Printable(const std::string& bytes) {
  std::wstring out;
  for (unsigned char c : bytes) {
    // Printable ASCII is kept, and any other byte becomes four characters: a line feed 0x0A
    // becomes \x0A, which fits hex[8] with its terminator.
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<wchar_t>(c);
    } else {
      wchar_t hex[8];
      swprintf(hex, 8, L"\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

ClientChannel::ClientChannel(DemoLog& log, std::function<void()> wake)
    : log_(log), wake_(std::move(wake)) {
  WSADATA data;
  // Each instance pairs its own WSAStartup with the WSACleanup in the destructor; Winsock counts
  // these calls.
  WSAStartup(MAKEWORD(2, 2), &data);
}

ClientChannel::~ClientChannel() {
  Stop();
  WSACleanup();
}

void ClientChannel::Start(int port, int connect_ms) {
  // A second Start while the worker runs is ignored; Stop joins the thread, so Start can begin
  // again afterwards.
  if (worker_.joinable()) return;
  // Reset before the thread starts, so an earlier Stop does not end the new worker at once.
  stop_ = false;
  worker_ = std::thread([this, port, connect_ms] { Run(port, connect_ms); });
}

void ClientChannel::Stop() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

std::vector<ChannelEvent> ClientChannel::TakeEvents() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<ChannelEvent> events;
  // Swapping empties the queue in one step under the lock, leaving later events for the next call.
  events.swap(events_);
  return events;
}

void ClientChannel::Queue(ChannelEvent event) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
  }
  // Called after the lock is released, so a main thread that calls TakeEvents in response does not
  // find the mutex held here.
  wake_();
}

void ClientChannel::Run(int port, int connect_ms) {
  // Nothing may escape a thread entry.
  try {
    const SOCKET socket = Connect(port, connect_ms);
    if (socket == INVALID_SOCKET) {
      // A failure caused by Stop is neither logged nor queued.
      if (!stop_) {
        log_.Write(L"connect failed port " + std::to_wstring(port));
        Queue({ChannelEvent::Kind::kConnectFailed, std::wstring()});
      }
      return;
    }
    log_.Write(L"connected port " + std::to_wstring(port));
    Queue({ChannelEvent::Kind::kConnected, std::wstring()});
    ReadUntilClosed(socket);
    closesocket(socket);
  } catch (...) {
    log_.Write(L"channel error");
    Queue({ChannelEvent::Kind::kDisconnected, std::wstring()});
  }
}

SOCKET ClientChannel::Connect(int port, int connect_ms) {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(connect_ms);
  int attempts = 0;
  while (!stop_) {
    SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) return INVALID_SOCKET;
    ++attempts;
    if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
      if (attempts > 1) log_.Write(L"connect attempts " + std::to_wstring(attempts));
      return socket;
    }
    closesocket(socket);
    // The deadline is checked only after a refused attempt, so at least one connect is tried even
    // with connect_ms 0; with 1000 ms, attempts come about every 200 ms plus the connect time.
    if (std::chrono::steady_clock::now() >= deadline) break;
    // Sleeping in 20 ms steps lets Stop end the wait early.
    for (int waited = 0; waited < kRetryMs && !stop_; waited += 20) Sleep(20);
  }
  return INVALID_SOCKET;
}

void ClientChannel::ReadUntilClosed(SOCKET socket) {
  FrameReader reader;
  char buffer[4096];
  while (!stop_) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    timeval poll = {0, kPollUs};
    // Winsock ignores the first argument; the 100 ms timeout brings the loop back to the stop_
    // check.
    const int ready = select(0, &readable, nullptr, nullptr, &poll);
    if (ready == 0) continue;
    // A select error is handled like a failed recv, and a recv result of 0 means the launcher
    // closed the connection.
    const int got = ready < 0 ? SOCKET_ERROR : recv(socket, buffer, sizeof(buffer), 0);
    if (got <= 0) {
      log_.Write(got == 0 ? std::wstring(L"disconnected")
                          : L"disconnected error " + std::to_wstring(WSAGetLastError()));
      Queue({ChannelEvent::Kind::kDisconnected, std::wstring()});
      return;
    }
    // One read can yield several frame events or none.
    for (FrameEvent& frame : reader.Feed(buffer, static_cast<size_t>(got))) {
      switch (frame.kind) {
        case FrameEvent::Kind::kMessage: {
          std::wstring text = FromOem(frame.text);
          log_.Write(L"recv " + text);
          Queue({ChannelEvent::Kind::kMessage, std::move(text)});
          break;
        }
        case FrameEvent::Kind::kTooLong:
          log_.Write(L"frame too long " + std::to_wstring(frame.length) + L" skipped");
          break;
        case FrameEvent::Kind::kBadHeader:
          log_.Write(L"frame bad header " + Printable(frame.text) + L" rest of read dropped");
          break;
      }
    }
  }
}

bool SendCommand(HWND launcher, HWND self, const std::wstring& text, UINT timeout_ms) {
  if (!launcher || !IsWindow(launcher)) return false;
  COPYDATASTRUCT data = {};
  data.dwData = 0;
  // The size includes the terminator: "abc" gives (3 + 1) * 2 = 8 bytes.
  data.cbData = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  data.lpData = const_cast<wchar_t*>(text.c_str());
  DWORD_PTR result = 0;
  // SMTO_ABORTIFHUNG returns at once for a hung window; a zero return, from a timeout or a
  // failure, gives false.
  return SendMessageTimeoutW(launcher, WM_COPYDATA, reinterpret_cast<WPARAM>(self),
                             reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, timeout_ms,
                             &result) != 0;
}

}  // namespace lumora::democlient
