// libFuzzer target for the LZARI codec. Any input is decoded as a stream and
// must either fail with a stated cause (header too short, cut short) or
// yield exactly the header's length; the input is also encoded and must
// decode back to itself.
//   lzari_fuzz -max_total_time=60 [CORPUS_DIR]
// Lengths above kCap are folded below it, so every input explores the
// decoder instead of stopping at a size check (or decoding megabytes).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lzari.h"
#include "lzari_encoder.h"

namespace {

constexpr uint32_t kCap = 1 << 12;

uint32_t ReadLength(const std::string& stream) {
  uint32_t length = 0;
  for (int i = 3; i >= 0; --i) length = length << 8 | static_cast<uint8_t>(stream[i]);
  return length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string stream(input);
  if (size >= 4) {
    const uint32_t folded = ReadLength(stream) % (kCap + 1);
    for (int i = 0; i < 4; ++i) stream[i] = static_cast<char>(folded >> (8 * i));
  }

  lumora::LZARI decoder;
  std::string output = "stale";
  const lumora::LzariResult result = decoder.Decode(stream, output, kCap);
  if (size < 4) {
    if (result != lumora::LzariResult::kShortHeader) std::abort();
  } else if (result == lumora::LzariResult::kOk) {
    if (output.size() != ReadLength(stream)) std::abort();
  } else if (result != lumora::LzariResult::kTruncated) {
    std::abort();
  }
  if (result != lumora::LzariResult::kOk && !output.empty()) std::abort();

  std::string encoded;
  if (lumora::EncodeLzari(input, encoded) != lumora::LzariResult::kOk) std::abort();
  if (decoder.Decode(encoded, output) != lumora::LzariResult::kOk || output != input) std::abort();
  return 0;
}
