// The frame every pipe message travels in: a 12-byte header (body length,
// 32-bit little-endian, then 8 reserved zero bytes) written as one pipe
// message, then the enciphered body as a second one.
//
// Pure functions over bytes: the pipe ends do the I/O, these decide what
// the bytes mean. Thread-free; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "symmetry_crypt.h"

namespace lumora {

constexpr std::size_t kFrameHeaderSize = 12;
// Largest body the receive side accepts.
constexpr uint32_t kMaxFrameBody = 1048576;
// Largest plaintext whose body still fits kMaxFrameBody.
constexpr uint32_t kMaxFramePlain = kMaxFrameBody - 10;

// The handshake text the client sends first, exactly 12 bytes on the wire.
constexpr char kGreeting[] = "HELLO ZAPNET";
constexpr std::size_t kGreetingLength = sizeof(kGreeting) - 1;
// The server deciphers the greeting into a buffer of this capacity.
constexpr uint32_t kGreetingCapacity = 260;

using FrameHeader = uint8_t[kFrameHeaderSize];

// Writes {length, 8 zero bytes}.
void EncodeFrameHeader(uint32_t body_length, FrameHeader header);

enum class FrameHeaderCheck {
  kOk,
  kNegative,  // the signed length field is below 0
  kTooLong,   // above kMaxFrameBody
};

struct DecodedFrameHeader {
  FrameHeaderCheck check = FrameHeaderCheck::kOk;
  uint32_t body_length = 0;  // valid when check is kOk
};

// Reads the length field as a signed 32-bit value and checks it against
// kMaxFrameBody; the reserved bytes are ignored.
DecodedFrameHeader DecodeFrameHeader(const uint8_t* header);

// Enciphers plain[0, length) into a body. Empty when plain is missing with
// a non-zero length.
std::vector<uint8_t> SealFrameBody(CEncryptBase& cipher, const uint8_t* plain, uint32_t length);

// Header and body of one message in wire order, for tests and tools.
std::vector<uint8_t> BuildFrame(CEncryptBase& cipher, const uint8_t* plain, uint32_t length);

// What the receive side hands to the owning thread: the 12-byte header with
// its length field holding the plaintext length, then the plaintext. The
// block is one allocation whose lifetime the window procedure ends.
class ReceivedBlock {
 public:
  // Deciphers body[0, length) into a new block; null when the body does not
  // decipher (bad length, bad trailer).
  static std::unique_ptr<ReceivedBlock> Open(CEncryptBase& cipher, const uint8_t* body,
                                             uint32_t length);

  uint32_t Length() const { return length_; }
  const uint8_t* Data() const { return bytes_.data() + kFrameHeaderSize; }
  const uint8_t* Header() const { return bytes_.data(); }

 private:
  ReceivedBlock() = default;
  std::vector<uint8_t> bytes_;
  uint32_t length_ = 0;
};

// Deciphers a handshake body and compares it, read as a zero-terminated
// string, with the greeting.
bool IsGreeting(CEncryptBase& cipher, const uint8_t* body, uint32_t length);

}  // namespace lumora
