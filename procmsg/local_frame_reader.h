// Reassembles the local socket server's frames (4-byte big-endian length,
// then the body) from whatever pieces the socket hands over per read
// notification: split headers, split bodies, several frames at once.
//
// Portable: the socket is reached through ByteSource, so the tests feed it
// scripted pieces. Used by one thread (the server's window thread).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace lumora {

constexpr uint32_t kLocalFrameHeaderSize = 4;
// The receive buffer; a body is followed by one zero byte inside it.
constexpr uint32_t kLocalReceiveBuffer = 4100;
constexpr uint32_t kMaxLocalFrameBody = kLocalReceiveBuffer - 1;

class ByteSource {
 public:
  static constexpr int kWouldBlock = -1;
  static constexpr int kFailed = -2;
  // Copies at most length bytes into buffer: the count (> 0), 0 when the
  // peer closed its side, kWouldBlock when nothing is there now, kFailed on
  // any other error.
  virtual int Receive(uint8_t* buffer, uint32_t length) = 0;

 protected:
  ~ByteSource() = default;
};

enum class FramePump {
  kWaiting,     // wait for the next read notification
  kPeerClosed,  // the peer closed its side (no partial frame is delivered)
  kFailed,      // a receive failed: close the client
  kTooLong,     // the announced body exceeds kMaxLocalFrameBody: close the client
  kStopped,     // the delivery callback asked to stop (the client went away)
};

// Big-endian length prefix plus body, as one buffer.
std::vector<uint8_t> EncodeLocalFrame(const uint8_t* body, uint32_t length);

class LocalFrameReader {
 public:
  // Gets (body, length); the body is followed by a zero byte and valid
  // only during the call. Returns false to stop reading (the handler closed
  // or replaced the client).
  using Deliver = std::function<bool(const uint8_t* body, uint32_t length)>;

  // Receives until the source has no more bytes now, delivering every
  // complete frame in order.
  FramePump Pump(ByteSource& source, const Deliver& deliver);

  // Forgets a partial frame (the client was closed or replaced).
  void Reset();

  // True between a header's first byte and the end of its body.
  bool InFrame() const { return header_received_ > 0; }

 private:
  std::array<uint8_t, kLocalFrameHeaderSize> header_{};
  uint32_t header_received_ = 0;
  uint32_t body_length_ = 0;
  uint32_t body_received_ = 0;
  std::array<uint8_t, kLocalReceiveBuffer> buffer_{};
};

}  // namespace lumora
