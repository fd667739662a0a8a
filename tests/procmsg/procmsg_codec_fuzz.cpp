// libFuzzer target for the helper library's portable codec: whatever bytes
// a peer sends must neither crash nor overrun a buffer.
//   procmsg_codec_fuzz -max_total_time=60 [CORPUS_DIR]
// The first input byte picks how the rest is cut into socket reads; the
// rest is, in turn, a pipe body to decipher, a platform message and a local
// socket stream. A body that deciphers must also survive a round trip.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "local_frame_reader.h"
#include "pipe_frame.h"
#include "platform_message.h"
#include "symmetry_crypt.h"

namespace {

// Hands out the input in pieces of 1 to 8 bytes (chosen by a seed), then
// reports the peer closed.
class PiecewiseSource final : public lumora::ByteSource {
 public:
  PiecewiseSource(const uint8_t* data, size_t size, uint8_t seed)
      : data_(data), size_(size), seed_(seed) {}
  int Receive(uint8_t* buffer, uint32_t length) override {
    if (at_ == size_) return 0;
    if (++calls_ % 3 == 0) return kWouldBlock;
    size_t piece = 1 + ((seed_ + calls_) & 7u);
    if (piece > length) piece = length;
    if (piece > size_ - at_) piece = size_ - at_;
    std::memcpy(buffer, data_ + at_, piece);
    at_ += piece;
    return static_cast<int>(piece);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  uint8_t seed_;
  size_t at_ = 0;
  unsigned calls_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t seed = data[0];
  const uint8_t* rest = data + 1;
  const uint32_t length = static_cast<uint32_t>(size - 1);

  lumora::CSymmetryCrypt cipher;
  std::vector<uint8_t> plain(length + 1);
  uint32_t plain_length = static_cast<uint32_t>(seed % (length + 1));  // capacity
  const uint32_t capacity = plain_length;
  uint8_t dummy = 0;
  const bool opened = cipher.Decrypt(length ? rest : &dummy, length, lumora::kCipherKeyMaterial,
                                     plain.data(), &plain_length);
  if (opened && plain_length > capacity) std::abort();

  if (auto block = lumora::ReceivedBlock::Open(cipher, rest, length)) {
    const auto sealed = lumora::SealFrameBody(cipher, block->Data(), block->Length());
    auto again =
        lumora::ReceivedBlock::Open(cipher, sealed.data(), static_cast<uint32_t>(sealed.size()));
    if (!again || again->Length() != block->Length() ||
        std::memcmp(again->Data(), block->Data(), block->Length()) != 0) {
      std::abort();
    }
  }

  lumora::PlatformMessage message;
  if (lumora::ParsePlatformMessage(rest, length, message) == lumora::PlatformParse::kOk) {
    if (message.payload.size() > lumora::kPlatformPayloadCapacity) std::abort();
    (void)lumora::ConnectionParameter(message);
    (void)lumora::PayloadNumber(message);
  }

  lumora::LocalFrameReader reader;
  PiecewiseSource source(rest, length, seed);
  for (int round = 0; round < 1 << 16; ++round) {
    const lumora::FramePump result =
        reader.Pump(source, [](const uint8_t* body, uint32_t body_length) {
          if (body_length > lumora::kMaxLocalFrameBody || body[body_length] != 0) std::abort();
          return true;
        });
    if (result != lumora::FramePump::kWaiting) break;
  }
  return 0;
}
