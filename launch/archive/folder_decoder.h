// Decoding of one 7z block ("folder" in the SDK) as a stream of views.
// Internal to the archive reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "7z.h"
#include "Lzma2Dec.h"
#include "LzmaDec.h"

namespace lumora::archive_detail {

// What a block needs, found from its coder list without decoding it.
struct FolderTraits {
  bool encrypted = false;  // has the AES coder
  bool decodable = false;  // the SDK can decode every coder in this shape
};
FolderTraits InspectFolder(const CSzArEx& db, uint32_t folder);

// Decodes a block front to back. Blocks of one LZMA, LZMA2 or Copy coder,
// optionally followed by one branch or Delta filter, are streamed through
// a window no larger than their dictionary; anything else the SDK decodes
// is decoded whole into memory at Start.
//
// Errors are SDK codes: SZ_ERROR_DATA / SZ_ERROR_INPUT_EOF (damaged or cut
// data), SZ_ERROR_CRC, SZ_ERROR_UNSUPPORTED, SZ_ERROR_MEM, SZ_ERROR_READ
// (the input failed). After an error the decoder must be started again.
class FolderDecoder {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFF;

  FolderDecoder(const CSzArEx& db, ILookInStreamPtr stream, ISzAllocPtr alloc);
  ~FolderDecoder();
  FolderDecoder(const FolderDecoder&) = delete;
  FolderDecoder& operator=(const FolderDecoder&) = delete;

  // Positions at the first byte of `folder`.
  SRes Start(uint32_t folder);
  // Frees everything; folder() becomes kNone.
  void Reset();

  uint32_t folder() const { return folder_; }
  uint64_t position() const { return position_; }
  uint64_t size() const { return size_; }

  // The next at most `max` bytes of the block, valid until the next call.
  // *size is 0 only at the end of the block.
  SRes Next(size_t max, const Byte** data, size_t* size);

  // At the end of the block: checks that the coder ended where the
  // headers say and that the block's checksum (when stored) matches.
  SRes Finish();

 private:
  enum class Mode { kNone, kBuffered, kCopy, kLzma, kLzma2 };

  SRes StartBuffered();
  SRes StartStreamed(const CSzFolder& folder, const Byte* coders_data);
  SRes SetUpFilter(const CSzCoderInfo& coder, const Byte* props);
  SRes AllocateWindow(uint64_t dictionary);
  SRes MainNext(size_t max, const Byte** data, size_t* size);
  SRes Decode(SizeT dic_limit, ELzmaFinishMode finish, SizeT* produced, SizeT* consumed);
  SRes FilterNext(size_t max, const Byte** data, size_t* size);
  size_t Convert(Byte* data, size_t size);
  SizeT& DicPos();

  const CSzArEx& db_;
  ILookInStreamPtr stream_;
  ISzAllocPtr alloc_;

  Mode mode_ = Mode::kNone;
  uint32_t folder_ = kNone;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
  bool check_crc_ = false;
  uint32_t crc_ = 0;

  // kBuffered: the whole block.
  Byte* buffer_ = nullptr;

  // Streamed modes: the main coder.
  uint64_t main_size_ = 0;
  uint64_t main_produced_ = 0;
  uint64_t in_remaining_ = 0;
  size_t pending_skip_ = 0;  // kCopy: bytes of the last view still to skip
  CLzmaDec lzma_;
  CLzma2Dec lzma2_;
  bool probs_allocated_ = false;
  ELzmaStatus status_ = LZMA_STATUS_NOT_SPECIFIED;
  Byte* window_ = nullptr;
  size_t window_size_ = 0;
  size_t window_out_ = 0;  // first byte of the window not handed out yet

  // The optional filter after the main coder.
  uint32_t filter_ = 0;
  bool has_filter_ = false;
  Byte* filter_buffer_ = nullptr;
  size_t filter_ready_begin_ = 0;
  size_t filter_ready_end_ = 0;  // [begin, end) converted, not handed out
  size_t filter_filled_ = 0;     // [end, filled) waits for more input
  bool main_exhausted_ = false;
  uint32_t pc_ = 0;
  uint32_t x86_state_ = 0;
  unsigned delta_ = 0;
  Byte delta_state_[256] = {};
};

}  // namespace lumora::archive_detail
