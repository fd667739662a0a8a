/*
 * Encodes frames as a 4-byte big-endian length plus body, and decodes them piece by piece. Pump
 * pulls bytes from a ByteSource into the header array, then into the body buffer, and keeps its
 * progress in members between calls. Each finished body goes to the deliver callback before the
 * next frame starts.
 */
#include "local_frame_reader.h"

#include <cstring>

namespace lumora {

std::vector<uint8_t> EncodeLocalFrame(const uint8_t* body, uint32_t length) {
  // A null body encodes an empty frame, so memcpy never reads from it.
  if (!body) length = 0;
  std::vector<uint8_t> out(kLocalFrameHeaderSize + length);
  out[0] = static_cast<uint8_t>(length >> 24);
  out[1] = static_cast<uint8_t>(length >> 16);
  out[2] = static_cast<uint8_t>(length >> 8);
  out[3] = static_cast<uint8_t>(length);
  if (length > 0) std::memcpy(out.data() + kLocalFrameHeaderSize, body, length);
  return out;
}

void LocalFrameReader::Reset() {
  header_received_ = 0;
  body_length_ = 0;
  body_received_ = 0;
}

FramePump LocalFrameReader::Pump(ByteSource& source, const Deliver& deliver) {
  for (;;) {
    // Header bytes are kept across notifications: a length split over two
    // segments must not be lost or misread.
    if (header_received_ < kLocalFrameHeaderSize) {
      const uint32_t wanted = kLocalFrameHeaderSize - header_received_;
      const int got = source.Receive(header_.data() + header_received_, wanted);
      if (got == ByteSource::kWouldBlock) return FramePump::kWaiting;
      if (got == ByteSource::kFailed) return FramePump::kFailed;
      if (got == 0) return FramePump::kPeerClosed;
      header_received_ += static_cast<uint32_t>(got);
      if (header_received_ < kLocalFrameHeaderSize) return FramePump::kWaiting;
      // For example, the bytes 00 00 01 02 give a length of 258.
      body_length_ = (uint32_t{header_[0]} << 24) | (uint32_t{header_[1]} << 16) |
                     (uint32_t{header_[2]} << 8) | header_[3];
      body_received_ = 0;
      // The limit keeps one byte of buffer_ free for the zero that is written after the body.
      if (body_length_ > kMaxLocalFrameBody) {
        Reset();
        return FramePump::kTooLong;
      }
    }

    // A zero-length body skips this step and is delivered at once.
    if (body_received_ < body_length_) {
      const uint32_t wanted = body_length_ - body_received_;
      const int got = source.Receive(buffer_.data() + body_received_, wanted);
      if (got == ByteSource::kWouldBlock) return FramePump::kWaiting;
      if (got == ByteSource::kFailed) return FramePump::kFailed;
      if (got == 0) return FramePump::kPeerClosed;
      body_received_ += static_cast<uint32_t>(got);
      if (body_received_ < body_length_) return FramePump::kWaiting;
    }

    buffer_[body_length_] = 0;
    const uint32_t length = body_length_;
    // The state is cleared before delivery, so a callback that resets the reader leaves it
    // consistent, and the loop goes on to the next frame.
    Reset();
    if (!deliver(buffer_.data(), length)) return FramePump::kStopped;
  }
}

}  // namespace lumora
