// Pieces shared by the LZARI decoder and encoder: the fixed parameters, the
// adaptive symbol model, the fixed position distribution and buffered byte
// sources and sinks. Internal to the codec (and its tests and benchmark).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace lumora::lzari {

constexpr int kRingSize = 4096;  // N
constexpr int kRingMask = kRingSize - 1;
constexpr int kMaxMatch = 60;                               // F
constexpr int kThreshold = 2;                               // matches are longer than this
constexpr int kSymbolCount = 256 - kThreshold + kMaxMatch;  // N_CHAR = 314
constexpr int kInitialFill = kRingSize - kMaxMatch;         // spaces before the first byte
constexpr uint8_t kFillByte = 0x20;
constexpr uint32_t kQ1 = 1u << 15;
constexpr uint32_t kQ2 = 2 * kQ1;
constexpr uint32_t kQ3 = 3 * kQ1;
constexpr uint32_t kQ4 = 4 * kQ1;
constexpr uint32_t kMaxCum = kQ1 - 1;
constexpr int kValueBits = 17;  // M + 2
constexpr size_t kHeaderSize = 4;

// Symbols are kept sorted by falling frequency, so the frequent ones sit at
// small indices and both the search and the cumulative update stay short.
// sym_cum[s] is the total frequency of the symbols above s; sym_cum[0] the
// grand total, which never exceeds kMaxCum.
struct SymbolModel {
  uint16_t char_to_sym[kSymbolCount];
  uint16_t sym_to_char[kSymbolCount + 1];
  uint16_t sym_freq[kSymbolCount + 1];
  uint16_t sym_cum[kSymbolCount + 1];

  void Start() noexcept {
    sym_cum[kSymbolCount] = 0;
    for (int sym = kSymbolCount; sym >= 1; --sym) {
      const int ch = sym - 1;
      char_to_sym[ch] = static_cast<uint16_t>(sym);
      sym_to_char[sym] = static_cast<uint16_t>(ch);
      sym_freq[sym] = 1;
      sym_cum[sym - 1] = static_cast<uint16_t>(sym_cum[sym] + 1);
    }
    sym_freq[0] = 0;  // sentinel: differs from every real frequency
    sym_to_char[0] = 0;
  }

  void Update(int sym) noexcept {
    if (sym_cum[0] >= kMaxCum) {
      unsigned total = 0;
      for (int i = kSymbolCount; i > 0; --i) {
        sym_cum[i] = static_cast<uint16_t>(total);
        sym_freq[i] = static_cast<uint16_t>((sym_freq[i] + 1u) >> 1);
        total += sym_freq[i];
      }
      sym_cum[0] = static_cast<uint16_t>(total);
    }
    int i = sym;
    while (sym_freq[i] == sym_freq[i - 1]) --i;
    if (i < sym) {
      const int ch_i = sym_to_char[i];
      const int ch_sym = sym_to_char[sym];
      sym_to_char[i] = static_cast<uint16_t>(ch_sym);
      sym_to_char[sym] = static_cast<uint16_t>(ch_i);
      char_to_sym[ch_i] = static_cast<uint16_t>(sym);
      char_to_sym[ch_sym] = static_cast<uint16_t>(i);
    }
    ++sym_freq[i];
    // Every count below i gains 1: four 16-bit counts per 64-bit add (no
    // count exceeds kMaxCum, so no carry crosses into the next one).
    int k = 0;
    for (; k + 4 <= i; k += 4) {
      uint64_t four;
      std::memcpy(&four, sym_cum + k, sizeof four);
      four += 0x0001000100010001ull;
      std::memcpy(sym_cum + k, &four, sizeof four);
    }
    for (; k < i; ++k) ++sym_cum[k];
  }
};

// The fixed match-position distribution: kRingSize + 1 cumulative counts,
// cum[i - 1] = cum[i] + 10000 / (i + 200); cum[0] is the total.
struct PositionDistribution {
  uint32_t cum[kRingSize + 1];
};

constexpr PositionDistribution MakePositionDistribution() {
  PositionDistribution d{};
  d.cum[kRingSize] = 0;
  for (int i = kRingSize; i >= 1; --i)
    d.cum[i - 1] = d.cum[i] + 10000 / static_cast<uint32_t>(i + 200);
  return d;
}

inline constexpr PositionDistribution kPositions = MakePositionDistribution();
// A constant, so dividing by it costs a multiplication.
inline constexpr uint32_t kPositionTotal = kPositions.cum[0];

// Input of the codec, in chunks.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Points [begin, end) at the next non-empty chunk, valid until the next
  // call; false at the end of the input or on a read error.
  virtual bool NextChunk(const uint8_t*& begin, const uint8_t*& end) noexcept = 0;
  bool ReadFailed() const noexcept { return read_failed_; }

 protected:
  bool read_failed_ = false;
};

// Byte-at-a-time view of a source: Next() gives a byte or -1 at the end.
class ByteReader {
 public:
  explicit ByteReader(ByteSource& source) noexcept : source_(source) {}
  int Next() noexcept {
    if (pos_ == end_ && !source_.NextChunk(pos_, end_)) return -1;
    return *pos_++;
  }

 private:
  ByteSource& source_;
  const uint8_t* pos_ = nullptr;
  const uint8_t* end_ = nullptr;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view data) noexcept : data_(data) {}

  bool NextChunk(const uint8_t*& begin, const uint8_t*& end) noexcept override;

 private:
  std::string_view data_;
  bool given_ = false;
};

class FileSource final : public ByteSource {
 public:
  // Reads `file` from its current position; does not own it.
  FileSource(std::FILE* file, uint8_t* buffer, size_t capacity) noexcept
      : file_(file), buffer_(buffer), capacity_(capacity) {}

  bool NextChunk(const uint8_t*& begin, const uint8_t*& end) noexcept override;

 private:
  std::FILE* file_;
  uint8_t* buffer_;
  size_t capacity_;
};

// Output target of the codec; Write() false stops the codec.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Write(const uint8_t* data, size_t size) noexcept = 0;
};

class StringSink final : public ByteSink {
 public:
  explicit StringSink(std::string& out) noexcept : out_(out) {}
  bool Write(const uint8_t* data, size_t size) noexcept override;

 private:
  std::string& out_;
};

class FileSink final : public ByteSink {
 public:
  explicit FileSink(std::FILE* file) noexcept : file_(file) {}
  bool Write(const uint8_t* data, size_t size) noexcept override;

 private:
  std::FILE* file_;
};

constexpr size_t kIoChunk = 64 * 1024;

}  // namespace lumora::lzari
