/*
 * Builds and reads pipe frames: a 12-byte header with the body length little-endian in its first
 * four bytes, and a body enciphered with kCipherKeyMaterial. The send side uses SealFrameBody and
 * BuildFrame. The receive side checks the length with DecodeFrameHeader before the body is read,
 * turns the body into a header-plus-plaintext block with ReceivedBlock::Open, and checks the
 * handshake with IsGreeting.
 */
#include "pipe_frame.h"

#include <cstring>

namespace lumora {

void EncodeFrameHeader(uint32_t body_length, FrameHeader header) {
  std::memset(header, 0, kFrameHeaderSize);
  // Example: length 300 (0x12C) gives bytes 2C 01 00 00, followed by eight zero bytes.
  header[0] = static_cast<uint8_t>(body_length);
  header[1] = static_cast<uint8_t>(body_length >> 8);
  header[2] = static_cast<uint8_t>(body_length >> 16);
  header[3] = static_cast<uint8_t>(body_length >> 24);
}

DecodedFrameHeader DecodeFrameHeader(const uint8_t* header) {
  const uint32_t raw = uint32_t{header[0]} | (uint32_t{header[1]} << 8) |
                       (uint32_t{header[2]} << 16) | (uint32_t{header[3]} << 24);
  DecodedFrameHeader result;
  // The top bit is checked first, so FF FF FF FF gives kNegative rather than kTooLong; in both
  // failure cases body_length stays 0.
  if (raw & 0x80000000u) {
    result.check = FrameHeaderCheck::kNegative;
  } else if (raw > kMaxFrameBody) {
    result.check = FrameHeaderCheck::kTooLong;
  } else {
    result.body_length = raw;
  }
  return result;
}

std::vector<uint8_t> SealFrameBody(CEncryptBase& cipher, const uint8_t* plain, uint32_t length) {
  static const uint8_t kNothing = 0;
  // A null plain with length 0 is enciphered from a one-byte dummy so that the cipher always gets
  // a real pointer.
  if (!plain) {
    if (length > 0) return {};
    plain = &kNothing;
  }
  // The body is sized by CipherLength, then shrunk to the length Encrypt reports.
  uint32_t body_length = cipher.CipherLength(length);
  std::vector<uint8_t> body(body_length);
  if (!cipher.Encrypt(plain, length, kCipherKeyMaterial, body.data(), &body_length)) return {};
  body.resize(body_length);
  return body;
}

std::vector<uint8_t> BuildFrame(CEncryptBase& cipher, const uint8_t* plain, uint32_t length) {
  const std::vector<uint8_t> body = SealFrameBody(cipher, plain, length);
  // An empty body is taken as failure and gives an empty frame.
  if (body.empty()) return {};
  FrameHeader header;
  EncodeFrameHeader(static_cast<uint32_t>(body.size()), header);
  std::vector<uint8_t> frame(header, header + kFrameHeaderSize);
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

std::unique_ptr<ReceivedBlock> ReceivedBlock::Open(CEncryptBase& cipher, const uint8_t* body,
                                                   uint32_t length) {
  // Bodies shorter than kMinCipherLength are refused before decrypting.
  if (!body || length < kMinCipherLength) return nullptr;
  std::unique_ptr<ReceivedBlock> block(new ReceivedBlock);
  // One zero byte after the plaintext lets handlers read text payloads as
  // strings without running off the end.
  block->bytes_.assign(kFrameHeaderSize + length + 1, 0);
  // The body length serves as the output capacity; Decrypt replaces it with the plaintext length.
  uint32_t plain_length = length;
  if (!cipher.Decrypt(body, length, kCipherKeyMaterial, block->bytes_.data() + kFrameHeaderSize,
                      &plain_length)) {
    return nullptr;
  }
  block->length_ = plain_length;
  // Unlike the wire header, this header holds the plaintext length.
  EncodeFrameHeader(plain_length, block->bytes_.data());
  return block;
}

bool IsGreeting(CEncryptBase& cipher, const uint8_t* body, uint32_t length) {
  uint8_t text[kGreetingCapacity] = {};
  uint32_t text_length = kGreetingCapacity;
  // text_length starts as the buffer capacity and comes back as the deciphered length.
  if (!cipher.Decrypt(body, length, kCipherKeyMaterial, text, &text_length)) return false;
  // Read as a zero-terminated string, but never past the deciphered bytes.
  const void* end = std::memchr(text, 0, text_length);
  const std::size_t string_length =
      end ? static_cast<std::size_t>(static_cast<const uint8_t*>(end) - text) : text_length;
  // Matches only when exactly the greeting's 12 bytes come before the first zero or the end of the
  // data.
  return string_length == kGreetingLength && std::memcmp(text, kGreeting, kGreetingLength) == 0;
}

}  // namespace lumora
