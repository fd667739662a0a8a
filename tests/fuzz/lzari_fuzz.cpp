// libFuzzer target for the LZARI codec. Any input is decoded as a stream
// (its length capped so runs stay fast) and must yield exactly the header's
// length; the input is also encoded and must decode back to itself.
//   lzari_fuzz -max_total_time=60 [CORPUS_DIR]
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lzari.h"
#include "lzari_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  lumora::LZARI decoder;
  std::string output;
  const lumora::LzariResult result = decoder.Decode(input, output, 1 << 16);
  if (size < 4) {
    if (result != lumora::LzariResult::kShortHeader) std::abort();
  } else if (result == lumora::LzariResult::kOk) {
    const uint32_t length = data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24;
    if (output.size() != length) std::abort();
  } else if (result != lumora::LzariResult::kTooLarge) {
    std::abort();
  }

  std::string stream;
  if (lumora::EncodeLzari(input, stream) != lumora::LzariResult::kOk) std::abort();
  if (decoder.Decode(stream, output) != lumora::LzariResult::kOk || output != input) std::abort();
  return 0;
}
