// LZARI: Haruhiko Okumura's 1989 LZSS + adaptive arithmetic coding, with his
// parameters unchanged (4096-byte dictionary, matches of 3 to 60 bytes), so
// streams from his LZARI.C decode here and ours decode there.
//
// Stream: a 4-byte little-endian decoded length T, then the coded bits, most
// significant bit of each byte first. Past the end of the input every bit
// reads as 1, as in the original; a stream that runs out well before T
// bytes are decoded fails with kTruncated. Other corruption is not
// detectable: it decodes to T wrong bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lzari_internal.h"

namespace lumora {

enum class LzariResult {
  kOk = 0,
  kShortHeader,       // the input is shorter than the 4-byte length header
  kOpenInputFailed,   // the input file cannot be opened
  kOpenOutputFailed,  // the output file cannot be created
  kReadFailed,        // reading the input file failed part-way
  kWriteFailed,       // writing the output file failed (disk full, ...)
  kTooLarge,          // decode: T above the caller's limit; encode: input over 4 GiB - 1
  kOutOfMemory,       // the output does not fit in memory
  kTruncated,         // decode: the input ends well before T bytes are decoded
};

// A short English description ("input shorter than the 4-byte header", ...).
const char* LzariResultText(LzariResult result) noexcept;

// The decoder. Holds the models and the dictionary (about 2 KB + 4 KB); every
// call starts from a fresh state. One object serves one call at a time.
class LZARI {
 public:
  static constexpr uint64_t kNoLimit = UINT32_MAX;

  LZARI() noexcept = default;

  // Decodes `input` into `output` (replaced). When the header's length is
  // above `max_output` nothing is decoded and kTooLarge comes back, so a
  // caller can refuse absurd sizes before any memory is spent. Results: kOk,
  // kShortHeader, kTooLarge, kTruncated, kOutOfMemory. `output` is empty
  // after any failure.
  [[nodiscard]] LzariResult Decode(std::string_view input, std::string& output,
                                   uint64_t max_output = kNoLimit) noexcept;

  // Decodes the file `input_path` into `output_path` (created or truncated),
  // streaming: memory use does not depend on the sizes. Holds EngineLock()
  // for the whole call, so it may be called from any thread; log lines wait
  // for it. The output is created only once a header was read: a missing or
  // short input, or a length above `max_output` (kTooLarge), leaves
  // `output_path` untouched. After kReadFailed, kWriteFailed or kTruncated
  // the output file holds a partial result: the caller removes it.
  [[nodiscard]] LzariResult DecodeFile(const std::wstring& input_path,
                                       const std::wstring& output_path,
                                       uint64_t max_output = kNoLimit) noexcept;

 private:
  // Decodes `total` bytes from the coded bits in `source` into `sink`:
  // kOk, kWriteFailed when the sink refused a write, kTruncated.
  LzariResult DecodeBody(lzari::ByteSource& source, uint32_t total, lzari::ByteSink& sink) noexcept;

  lzari::SymbolModel model_;
  uint8_t ring_[lzari::kRingSize];
};

}  // namespace lumora
