#include "lzari_encoder.h"

#include <cstring>
#include <memory>
#include <new>

#include "file_io.h"

namespace lumora {
namespace {

using namespace lzari;

constexpr int kNil = kRingSize;  // "no node" in the match trees
constexpr uint64_t kMaxInput = UINT32_MAX;

// One encoding run. About 60 KB, so it lives on the heap. Every detail that
// decides a bit of output (which match wins a tie, when a node is replaced,
// how the last bits are flushed) follows the original program; change none
// of it without checking the fixed vectors in the tests.
class Encoder {
 public:
  explicit Encoder(ByteSink& sink) noexcept : sink_(sink) {}

  // Encodes everything `input` yields (the stream after the header).
  // Nothing is written for an empty input. False when the sink refused.
  bool Run(ByteReader& input) noexcept;
  uint64_t InputSize() const noexcept { return text_size_; }

 private:
  // Match finder: 256 binary trees (one per first byte) over the strings at
  // each ring position. rson[kRingSize + 1 + c] is the root for byte c.
  void InitTree() noexcept;
  void InsertNode(int r) noexcept;
  void DeleteNode(int p) noexcept;

  void EncodeChar(int ch) noexcept;
  void EncodePosition(int position) noexcept;
  void ShiftOut() noexcept;
  void EncodeEnd() noexcept;
  void Output(int bit) noexcept;
  void PutBit(int bit) noexcept;
  void PutByte(uint8_t byte) noexcept;
  bool Flush() noexcept;

  ByteSink& sink_;
  uint64_t text_size_ = 0;

  uint8_t text_buf_[kRingSize + kMaxMatch - 1];  // ring + copy of its start
  int match_position_ = 0;
  int match_length_ = 0;
  int lson_[kRingSize + 1];
  int rson_[kRingSize + 257];
  int dad_[kRingSize + 1];

  SymbolModel model_;
  uint32_t low_ = 0;
  uint32_t high_ = kQ4;
  int shifts_ = 0;  // pending opposite bits (interval straddled the middle)

  unsigned bit_buffer_ = 0;
  unsigned bit_mask_ = 128;
  uint8_t out_[16 * 1024];
  size_t out_used_ = 0;
  bool write_failed_ = false;
};

void Encoder::InitTree() noexcept {
  for (int i = kRingSize + 1; i <= kRingSize + 256; ++i) rson_[i] = kNil;
  for (int i = 0; i < kRingSize; ++i) dad_[i] = kNil;
}

// Inserts the kMaxMatch-byte string at r into its tree and leaves the
// longest match (nearest on a tie) in match_position_/match_length_. A full
// match replaces the old node, which would leave the window sooner.
void Encoder::InsertNode(int r) noexcept {
  int cmp = 1;
  const uint8_t* key = &text_buf_[r];
  int p = kRingSize + 1 + key[0];
  rson_[r] = lson_[r] = kNil;
  match_length_ = 0;
  for (;;) {
    if (cmp >= 0) {
      if (rson_[p] != kNil) {
        p = rson_[p];
      } else {
        rson_[p] = r;
        dad_[r] = p;
        return;
      }
    } else {
      if (lson_[p] != kNil) {
        p = lson_[p];
      } else {
        lson_[p] = r;
        dad_[r] = p;
        return;
      }
    }
    int i = 1;
    for (; i < kMaxMatch; ++i) {
      cmp = key[i] - text_buf_[p + i];
      if (cmp != 0) break;
    }
    if (i > kThreshold) {
      if (i > match_length_) {
        match_position_ = (r - p) & kRingMask;
        match_length_ = i;
        if (match_length_ >= kMaxMatch) break;
      } else if (i == match_length_) {
        const int distance = (r - p) & kRingMask;
        if (distance < match_position_) match_position_ = distance;
      }
    }
  }
  dad_[r] = dad_[p];
  lson_[r] = lson_[p];
  rson_[r] = rson_[p];
  dad_[lson_[p]] = r;
  dad_[rson_[p]] = r;
  if (rson_[dad_[p]] == p) {
    rson_[dad_[p]] = r;
  } else {
    lson_[dad_[p]] = r;
  }
  dad_[p] = kNil;
}

void Encoder::DeleteNode(int p) noexcept {
  if (dad_[p] == kNil) return;
  int q;
  if (rson_[p] == kNil) {
    q = lson_[p];
  } else if (lson_[p] == kNil) {
    q = rson_[p];
  } else {
    q = lson_[p];
    if (rson_[q] != kNil) {
      do {
        q = rson_[q];
      } while (rson_[q] != kNil);
      rson_[dad_[q]] = lson_[q];
      dad_[lson_[q]] = dad_[q];
      lson_[q] = lson_[p];
      dad_[lson_[p]] = q;
    }
    rson_[q] = rson_[p];
    dad_[rson_[p]] = q;
  }
  dad_[q] = dad_[p];
  if (rson_[dad_[p]] == p) {
    rson_[dad_[p]] = q;
  } else {
    lson_[dad_[p]] = q;
  }
  dad_[p] = kNil;
}

void Encoder::PutByte(uint8_t byte) noexcept {
  out_[out_used_++] = byte;
  if (out_used_ == sizeof out_) Flush();
}

bool Encoder::Flush() noexcept {
  if (out_used_ != 0 && !write_failed_ && !sink_.Write(out_, out_used_)) write_failed_ = true;
  out_used_ = 0;
  return !write_failed_;
}

void Encoder::PutBit(int bit) noexcept {
  if (bit) bit_buffer_ |= bit_mask_;
  bit_mask_ >>= 1;
  if (bit_mask_ == 0) {
    PutByte(static_cast<uint8_t>(bit_buffer_));
    bit_buffer_ = 0;
    bit_mask_ = 128;
  }
}

void Encoder::Output(int bit) noexcept {
  PutBit(bit);
  for (; shifts_ > 0; --shifts_) PutBit(!bit);
}

void Encoder::ShiftOut() noexcept {
  for (;;) {
    if (high_ <= kQ2) {
      Output(0);
    } else if (low_ >= kQ2) {
      Output(1);
      low_ -= kQ2;
      high_ -= kQ2;
    } else if (low_ >= kQ1 && high_ <= kQ3) {
      ++shifts_;
      low_ -= kQ1;
      high_ -= kQ1;
    } else {
      break;
    }
    low_ += low_;
    high_ += high_;
  }
}

void Encoder::EncodeChar(int ch) noexcept {
  const int sym = model_.char_to_sym[ch];
  const uint32_t range = high_ - low_;
  const uint32_t total = model_.sym_cum[0];
  high_ = low_ + range * model_.sym_cum[sym - 1] / total;
  low_ += range * model_.sym_cum[sym] / total;
  ShiftOut();
  model_.Update(sym);
}

void Encoder::EncodePosition(int position) noexcept {
  const uint32_t range = high_ - low_;
  high_ = low_ + range * kPositions.cum[position] / kPositionTotal;
  low_ += range * kPositions.cum[position + 1] / kPositionTotal;
  ShiftOut();
}

// One more bit (and its pending opposites) pins the value inside the final
// interval; seven zero bits push out a partly filled byte. A byte that those
// seven bits do not complete is dropped, as in the original: the decoder
// reads 1s past the end.
void Encoder::EncodeEnd() noexcept {
  ++shifts_;
  Output(low_ < kQ1 ? 0 : 1);
  for (int i = 0; i < 7; ++i) PutBit(0);
}

bool Encoder::Run(ByteReader& input) noexcept {
  model_.Start();
  InitTree();
  int s = 0;
  int r = kRingSize - kMaxMatch;
  std::memset(text_buf_, kFillByte, static_cast<size_t>(r));
  std::memset(text_buf_ + r, 0, sizeof text_buf_ - static_cast<size_t>(r));
  int len = 0;
  for (int c; len < kMaxMatch && (c = input.Next()) >= 0; ++len) {
    text_buf_[r + len] = static_cast<uint8_t>(c);
  }
  text_size_ = static_cast<uint64_t>(len);
  if (len == 0) return true;
  for (int i = 1; i <= kMaxMatch; ++i) InsertNode(r - i);
  InsertNode(r);
  do {
    if (match_length_ > len) match_length_ = len;
    if (match_length_ <= kThreshold) {
      match_length_ = 1;
      EncodeChar(text_buf_[r]);
    } else {
      EncodeChar(255 - kThreshold + match_length_);
      EncodePosition(match_position_ - 1);
    }
    const int last_match_length = match_length_;
    int i = 0;
    for (int c; i < last_match_length && (c = input.Next()) >= 0; ++i) {
      DeleteNode(s);
      text_buf_[s] = static_cast<uint8_t>(c);
      if (s < kMaxMatch - 1) text_buf_[s + kRingSize] = static_cast<uint8_t>(c);
      s = (s + 1) & kRingMask;
      r = (r + 1) & kRingMask;
      InsertNode(r);
    }
    text_size_ += static_cast<uint64_t>(i);
    while (i++ < last_match_length) {
      DeleteNode(s);
      s = (s + 1) & kRingMask;
      r = (r + 1) & kRingMask;
      if (--len) InsertNode(r);
    }
    if (write_failed_) return false;
  } while (len > 0);
  EncodeEnd();
  return Flush();
}

void PutLength(uint8_t* header, uint32_t length) noexcept {
  for (size_t i = 0; i < kHeaderSize; ++i) header[i] = static_cast<uint8_t>(length >> (8 * i));
}

}  // namespace

LzariResult EncodeLzari(std::string_view input, std::string& output) noexcept {
  output.clear();
  if (input.size() > kMaxInput) return LzariResult::kTooLarge;
  uint8_t header[kHeaderSize];
  PutLength(header, static_cast<uint32_t>(input.size()));
  StringSink sink(output);
  if (!sink.Write(header, kHeaderSize)) return LzariResult::kOutOfMemory;
  std::unique_ptr<Encoder> encoder(new (std::nothrow) Encoder(sink));
  if (!encoder) return LzariResult::kOutOfMemory;
  MemorySource source(input);
  ByteReader reader(source);
  if (!encoder->Run(reader)) {
    output.clear();
    output.shrink_to_fit();
    return LzariResult::kOutOfMemory;
  }
  return LzariResult::kOk;
}

LzariResult EncodeLzariFile(const std::wstring& input_path,
                            const std::wstring& output_path) noexcept {
  FilePtr in = OpenFile(input_path, "rb");
  if (!in) return LzariResult::kOpenInputFailed;
  FilePtr out = OpenFile(output_path, "wb");
  if (!out) return LzariResult::kOpenOutputFailed;

  // The length is known only at the end: write a placeholder, patch it.
  auto encode = [&]() noexcept -> LzariResult {
    uint8_t header[kHeaderSize] = {};
    FileSink sink(out.get());
    if (!sink.Write(header, kHeaderSize)) return LzariResult::kWriteFailed;
    std::unique_ptr<uint8_t[]> in_buffer(new (std::nothrow) uint8_t[kIoChunk]);
    std::unique_ptr<Encoder> encoder(new (std::nothrow) Encoder(sink));
    if (!in_buffer || !encoder) return LzariResult::kOutOfMemory;
    FileSource source(in.get(), in_buffer.get(), kIoChunk);
    ByteReader reader(source);
    if (!encoder->Run(reader)) return LzariResult::kWriteFailed;
    if (source.ReadFailed()) return LzariResult::kReadFailed;
    if (encoder->InputSize() > kMaxInput) return LzariResult::kTooLarge;
    PutLength(header, static_cast<uint32_t>(encoder->InputSize()));
    if (std::fseek(out.get(), 0, SEEK_SET) != 0 || !sink.Write(header, kHeaderSize)) {
      return LzariResult::kWriteFailed;
    }
    return std::fclose(out.release()) == 0 ? LzariResult::kOk : LzariResult::kWriteFailed;
  };
  const LzariResult result = encode();
  if (result != LzariResult::kOk) {
    out.reset();
    RemoveFile(output_path);
  }
  return result;
}

}  // namespace lumora
