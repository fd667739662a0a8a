#include "lzari.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine_lock.h"
#include "file_io.h"

namespace lumora {
namespace {

using namespace lzari;

// The decoder reads past the end of its input by design (those bits are 1s,
// as EOF read through getc was in the original), so it must never trust the
// stream for sizes or indices: every index below is masked or bounded.

// Target -> match position, for every target below kPositionTotal; stands
// in for a binary search over the fixed distribution.
struct PositionLookup {
  uint16_t position[kPositionTotal];
  PositionLookup() noexcept {
    for (int k = 1; k <= kRingSize; ++k) {
      for (uint32_t x = kPositions.cum[k]; x < kPositions.cum[k - 1]; ++x) {
        position[x] = static_cast<uint16_t>(k - 1);
      }
    }
  }
};

const PositionLookup& Positions() noexcept {
  static const PositionLookup lookup;
  return lookup;
}

// Bits of the stream, most significant first; all 1s past the end.
class BitReader {
 public:
  explicit BitReader(ByteSource& source) noexcept : source_(source) {}

  // The next `n` bits (n <= 32) as a number.
  uint32_t Take(int n) noexcept {
    if (n == 0) return 0;
    if (count_ < n) Refill();
    count_ -= n;
    return static_cast<uint32_t>(bits_ >> count_) & (0xFFFFFFFFu >> (32 - n));
  }

  // How many of the bits taken so far lay past the end of the input. The
  // made-up bits are the newest in the buffer, so the unread ones are
  // made-up first.
  uint64_t BitsPastEnd() const noexcept {
    const uint64_t made_up = made_up_bytes_ * 8;
    return made_up > static_cast<uint64_t>(count_) ? made_up - count_ : 0;
  }

 private:
  // Tops the buffer up to 56..63 bits.
  void Refill() noexcept {
    while (count_ < 56) {
      uint32_t byte = 0xFF;
      if (pos_ != end_ || (!at_end_ && source_.NextChunk(pos_, end_))) {
        byte = *pos_++;
      } else {
        at_end_ = true;
        ++made_up_bytes_;
      }
      bits_ = (bits_ << 8) | byte;
      count_ += 8;
    }
  }

  ByteSource& source_;
  const uint8_t* pos_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint64_t bits_ = 0;  // the low `count_` bits are unread, oldest highest
  int count_ = 0;
  bool at_end_ = false;
  uint64_t made_up_bytes_ = 0;
};

// A whole stream never makes the decoder read more than this past its end:
// the decoder looks 17 bits ahead and the reference encoder ends with at
// least 2 bits beyond its last interval, so 15 at most, plus a byte of slack
// for encoders that pad differently. More means the input was cut short.
constexpr uint64_t kMaxBitsPastEnd = 24;

// Interval state of the arithmetic decoder. `offset` is value - low: the
// search only ever needs that difference, and keeping it instead of value
// lets a renormalisation shift in all its bits at once. Unsigned 32-bit
// arithmetic throughout, wrapping as the original's did on 32-bit Windows
// when a corrupt stream puts the value outside the interval.
struct Interval {
  uint32_t low = 0;
  uint32_t high = kQ4;
  uint32_t offset = 0;

  // The cumulative count the current value points at, for a model whose
  // total is `total`.
  uint32_t Target(uint32_t total) const noexcept {
    return ((offset + 1) * total - 1) / (high - low);
  }

  // Narrows to [cum_below, cum_above) of `total` and renormalises.
  void Narrow(uint32_t cum_above, uint32_t cum_below, uint32_t total, BitReader& reader) noexcept {
    const uint32_t range = high - low;
    const uint32_t new_low = low + range * cum_below / total;
    high = low + range * cum_above / total;
    offset -= new_low - low;
    low = new_low;
    Renormalise(reader);
  }

  // The classic loop doubles the interval while it lies in one half
  // (dropping that half) or in the middle half (dropping a quarter). Its
  // steps come in two runs: first one step per leading bit on which low
  // and high - 1 agree, then one per following bit where low has 1 and
  // high - 1 has 0. Counting those bits directly gives the same interval
  // (checked against the loop for every valid low/high pair) without a
  // branch per bit.
  void Renormalise(BitReader& reader) noexcept {
    const uint32_t range = high - low;
    const uint32_t top = high - 1;  // both below 2^17
    const uint32_t differ = low ^ top;
    const int agreeing = differ != 0 ? CountLeadingZeros(differ) - 15 : kValueBits;
    // The bits after them; a doubled top gains a 1 at the bottom.
    const uint32_t low_rest = low << agreeing;
    const uint32_t top_rest = (top << agreeing) | ((1u << agreeing) - 1);
    const uint32_t middle = (low_rest & ~top_rest) & 0xFFFF;
    const int shifts = agreeing + CountLeadingZeros(~(middle << 16));
    low = (low << shifts) & 0xFFFF;
    high = low + (range << shifts);
    offset = (offset << shifts) | reader.Take(shifts);
  }

  static int CountLeadingZeros(uint32_t x) noexcept { return __builtin_clz(x); }  // x != 0
};

// Smallest s in 1..kSymbolCount with cum[s] <= target: cum falls strictly
// with s and cum[kSymbolCount] is 0, so exactly one such s is the first.
// Branch-free halving; the decoded bits make the branches unpredictable.
inline int FindSymbol(const uint16_t* cum, uint32_t target) noexcept {
  const uint16_t* base = cum + 1;
  size_t count = kSymbolCount;
  while (count > 1) {
    const size_t half = count / 2;
    base = base[half] > target ? base + half : base;
    count -= half;
  }
  return static_cast<int>(base - cum) + (*base > target ? 1 : 0);
}

uint32_t ReadLength(const uint8_t* header) noexcept {
  return static_cast<uint32_t>(header[0]) | static_cast<uint32_t>(header[1]) << 8 |
         static_cast<uint32_t>(header[2]) << 16 | static_cast<uint32_t>(header[3]) << 24;
}

constexpr size_t kOutputChunk = 16 * 1024;
constexpr size_t kMaxReserve = 16 * 1024 * 1024;

}  // namespace

const char* LzariResultText(LzariResult result) noexcept {
  switch (result) {
    case LzariResult::kOk:
      return "ok";
    case LzariResult::kShortHeader:
      return "input shorter than the 4-byte header";
    case LzariResult::kOpenInputFailed:
      return "cannot open the input file";
    case LzariResult::kOpenOutputFailed:
      return "cannot create the output file";
    case LzariResult::kReadFailed:
      return "reading the input failed";
    case LzariResult::kWriteFailed:
      return "writing the output failed";
    case LzariResult::kTooLarge:
      return "size over the limit";
    case LzariResult::kOutOfMemory:
      return "out of memory";
    case LzariResult::kTruncated:
      return "input ends before the output is complete";
  }
  return "unknown LZARI result";
}

LzariResult LZARI::DecodeBody(ByteSource& source, uint32_t total, ByteSink& sink) noexcept {
  const PositionLookup& positions = Positions();

  model_.Start();
  std::memset(ring_, kFillByte, kInitialFill);
  std::memset(ring_ + kInitialFill, 0, kMaxMatch);
  uint32_t r = kInitialFill;

  BitReader reader(source);
  Interval interval;
  interval.offset = reader.Take(kValueBits);

  uint8_t buffer[kOutputChunk];
  uint8_t* out = buffer;
  uint8_t* const out_limit = buffer + kOutputChunk - kMaxMatch;  // room for one match
  uint32_t remaining = total;
  while (remaining != 0) {
    if (out > out_limit) {
      // Checked once per chunk: a cut stream is caught within a chunk,
      // before a small input claiming gigabytes writes more than that.
      if (reader.BitsPastEnd() > kMaxBitsPastEnd) return LzariResult::kTruncated;
      if (!sink.Write(buffer, static_cast<size_t>(out - buffer))) return LzariResult::kWriteFailed;
      out = buffer;
    }
    const uint16_t* cum = model_.sym_cum;
    const uint32_t cum_total = cum[0];
    const int sym = FindSymbol(cum, interval.Target(cum_total));
    interval.Narrow(cum[sym - 1], cum[sym], cum_total, reader);
    const int ch = model_.sym_to_char[sym];
    model_.Update(sym);
    if (ch < 256) {
      ring_[r] = static_cast<uint8_t>(ch);
      r = (r + 1) & kRingMask;
      *out++ = static_cast<uint8_t>(ch);
      --remaining;
      continue;
    }

    // Targets at or above the total come only from corrupt streams; the
    // search they replace gives position 0 for them.
    const uint32_t target = interval.Target(kPositionTotal);
    const uint32_t position = target < kPositionTotal ? positions.position[target] : 0;
    interval.Narrow(kPositions.cum[position], kPositions.cum[position + 1], kPositionTotal, reader);
    // A corrupt stream may ask for more than is left; stop at exactly T.
    const uint32_t length =
        std::min<uint32_t>(static_cast<uint32_t>(ch - 255 + kThreshold), remaining);
    uint32_t from = (r - position - 1) & kRingMask;
    // Byte by byte on purpose: a source that overlaps the bytes being
    // written repeats them.
    for (uint32_t k = 0; k < length; ++k) {
      const uint8_t byte = ring_[from];
      from = (from + 1) & kRingMask;
      ring_[r] = byte;
      r = (r + 1) & kRingMask;
      *out++ = byte;
    }
    remaining -= length;
  }
  if (reader.BitsPastEnd() > kMaxBitsPastEnd) return LzariResult::kTruncated;
  if (!sink.Write(buffer, static_cast<size_t>(out - buffer))) return LzariResult::kWriteFailed;
  return LzariResult::kOk;
}

LzariResult LZARI::Decode(std::string_view input, std::string& output,
                          uint64_t max_output) noexcept {
  output.clear();
  if (input.size() < kHeaderSize) return LzariResult::kShortHeader;
  const uint32_t total = ReadLength(reinterpret_cast<const uint8_t*>(input.data()));
  if (total > max_output) return LzariResult::kTooLarge;
  if (total == 0) return LzariResult::kOk;
  // The header alone can claim 4 GiB: reserve a bounded amount, grow after.
  try {
    output.reserve(std::min<size_t>(total, kMaxReserve));
  } catch (const std::exception&) {
    return LzariResult::kOutOfMemory;
  }
  MemorySource source(input.substr(kHeaderSize));
  StringSink sink(output);
  const LzariResult result = DecodeBody(source, total, sink);
  if (result != LzariResult::kOk) {
    output.clear();
    output.shrink_to_fit();
    // The string sink refuses a write only when memory runs out.
    return result == LzariResult::kWriteFailed ? LzariResult::kOutOfMemory : result;
  }
  return LzariResult::kOk;
}

LzariResult LZARI::DecodeFile(const std::wstring& input_path, const std::wstring& output_path,
                              uint64_t max_output) noexcept {
  EngineLockGuard lock(EngineLock());
  FilePtr in = OpenFile(input_path, "rb");
  if (!in) return LzariResult::kOpenInputFailed;
  uint8_t header[kHeaderSize];
  if (std::fread(header, 1, kHeaderSize, in.get()) != kHeaderSize) {
    return std::ferror(in.get()) ? LzariResult::kReadFailed : LzariResult::kShortHeader;
  }
  const uint32_t total = ReadLength(header);
  if (total > max_output) return LzariResult::kTooLarge;
  FilePtr out = OpenFile(output_path, "wb");
  if (!out) return LzariResult::kOpenOutputFailed;

  if (total != 0) {
    std::unique_ptr<uint8_t[]> in_buffer(new (std::nothrow) uint8_t[kIoChunk]);
    if (!in_buffer) return LzariResult::kOutOfMemory;
    FileSource source(in.get(), in_buffer.get(), kIoChunk);
    FileSink sink(out.get());
    const LzariResult result = DecodeBody(source, total, sink);
    // A failed read looks like the end of the input: name the real cause.
    if (source.ReadFailed()) return LzariResult::kReadFailed;
    if (result != LzariResult::kOk) return result;
  }
  if (std::fclose(out.release()) != 0) return LzariResult::kWriteFailed;
  return LzariResult::kOk;
}

}  // namespace lumora
