/*
 * Decodes one 7z block front to back and hands its bytes out as views. InspectFolder and Start
 * classify a block from its coder list. A single LZMA, LZMA2 or Copy coder, optionally followed by
 * one filter, is streamed: Next pulls from FilterNext when there is a filter, and both reach
 * MainNext, which reads packed bytes through Decode or straight from the look stream. Any other
 * shape is decoded whole into buffer_ by the SDK. Start must come first, then Next until the
 * block's size is handed out, then Finish, which consumes any end mark and checks the CRC.
 */
#include "folder_decoder.h"

#include <algorithm>
#include <cstring>

#include "7zCrc.h"
#include "Bra.h"
#include "CpuArch.h"
#include "Delta.h"

namespace lumora::archive_detail {
namespace {

constexpr uint32_t kCopy = 0;
constexpr uint32_t kLzma2 = 0x21;
// Named method IDs from the coder records; only these, plus kAes and kBcj2, are recognised below.
constexpr uint32_t kLzma = 0x30101;
constexpr uint32_t kPpmd = 0x30401;
constexpr uint32_t kBcj2 = 0x303011B;
constexpr uint32_t kAes = 0x6F10701;
constexpr uint32_t kDelta = 3;
constexpr uint32_t kArm64 = 0xA;
constexpr uint32_t kRiscv = 0xB;
constexpr uint32_t kBcj = 0x3030103;
constexpr uint32_t kPpc = 0x3030205;
constexpr uint32_t kIa64 = 0x3030401;
constexpr uint32_t kArm = 0x3030501;
constexpr uint32_t kArmt = 0x3030701;
constexpr uint32_t kSparc = 0x3030805;

// Output is produced in steps of this size so that views stay large (few
// big writes) without holding much beyond the window.
constexpr size_t kDecodeStep = size_t{1} << 20;
// Staging buffer for filtered output; its size also caps how much MainNext is asked for per
// refill.
constexpr size_t kFilterBufferSize = size_t{1} << 20;
// Lower bound on the window: a dictionary or block of 1000 bytes still gets a 4096-byte window.
constexpr size_t kMinWindow = size_t{1} << 12;

// The main coders that can be decoded incrementally here; PPMd is accepted by IsMainMethod but
// always goes the buffered way.
bool IsStreamableMain(const CSzCoderInfo& coder) {
  return coder.NumStreams == 1 &&
         (coder.MethodID == kCopy || coder.MethodID == kLzma || coder.MethodID == kLzma2);
}

bool IsMainMethod(const CSzCoderInfo& coder) {
  return coder.NumStreams == 1 && (IsStreamableMain(coder) || coder.MethodID == kPpmd);
}

bool IsFilterMethod(uint32_t method) {
  switch (method) {
    case kDelta:
    case kBcj:
    case kPpc:
    case kIa64:
    case kSparc:
    case kArm:
    case kArmt:
    case kArm64:
    case kRiscv:
      return true;
    default:
      return false;
  }
}

// Parses folder `index` from the coder records. It succeeds only if the parse consumed exactly
// that folder's bytes, so trailing garbage counts as failure. Requires index + 1 to be a valid
// FoCodersOffsets entry.
bool ReadFolder(const CSzArEx& db, uint32_t index, CSzFolder* folder, const Byte** data) {
  const CSzAr& ar = db.db;
  *data = ar.CodersData + ar.FoCodersOffsets[index];
  CSzData sd;
  sd.Data = *data;
  sd.Size = ar.FoCodersOffsets[index + 1] - ar.FoCodersOffsets[index];
  return SzGetNextFolderItem(folder, &sd) == SZ_OK && sd.Size == 0;
}

// One main coder, or a main coder whose output runs through one filter:
// the shapes the SDK's own decoder accepts besides BCJ2.
bool IsChainShape(const CSzFolder& f) {
  // The single pack stream must feed input stream 0, which is coder 0's input.
  if (f.NumPackStreams != 1 || f.PackStreams[0] != 0) return false;
  if (f.NumCoders == 1) return f.NumBonds == 0;
  // The bond joins coder 1's input stream (in-index 1) to coder 0's output, so the filter reads
  // the main coder's output.
  return f.NumCoders == 2 && f.NumBonds == 1 && f.Bonds[0].InIndex == 1 &&
         f.Bonds[0].OutIndex == 0 && f.Coders[1].NumStreams == 1 &&
         IsFilterMethod(f.Coders[1].MethodID);
}

// The one fixed BCJ2 layout, with three main coders, accepted as a whole; any other wiring of the
// same coders is rejected.
bool IsBcj2Shape(const CSzFolder& f) {
  return f.NumCoders == 4 && IsMainMethod(f.Coders[0]) && IsMainMethod(f.Coders[1]) &&
         IsMainMethod(f.Coders[2]) && f.Coders[3].MethodID == kBcj2 &&
         f.Coders[3].NumStreams == 4 && f.NumPackStreams == 4 && f.PackStreams[0] == 2 &&
         f.PackStreams[1] == 6 && f.PackStreams[2] == 1 && f.PackStreams[3] == 0 &&
         f.NumBonds == 3 && f.Bonds[0].InIndex == 5 && f.Bonds[0].OutIndex == 0 &&
         f.Bonds[1].InIndex == 4 && f.Bonds[1].OutIndex == 1 && f.Bonds[2].InIndex == 3 &&
         f.Bonds[2].OutIndex == 2;
}

}  // namespace

FolderTraits InspectFolder(const CSzArEx& db, uint32_t index) {
  FolderTraits traits;
  CSzFolder folder;
  const Byte* data = nullptr;
  // A folder that fails to parse reports neither encrypted nor decodable.
  if (!ReadFolder(db, index, &folder, &data)) return traits;
  for (uint32_t i = 0; i < folder.NumCoders; ++i) {
    if (folder.Coders[i].MethodID == kAes) traits.encrypted = true;
  }
  // IsChainShape alone does not check that coder 0 is a main method, hence the separate check.
  traits.decodable = !traits.encrypted && IsMainMethod(folder.Coders[0]) &&
                     (IsChainShape(folder) || IsBcj2Shape(folder));
  return traits;
}

FolderDecoder::FolderDecoder(const CSzArEx& db, ILookInStreamPtr stream, ISzAllocPtr alloc)
    : db_(db), stream_(stream), alloc_(alloc) {
  LzmaDec_CONSTRUCT(&lzma_);
  Lzma2Dec_CONSTRUCT(&lzma2_);
}

FolderDecoder::~FolderDecoder() { Reset(); }

// Frees probabilities only for the mode that allocated them, since the two decoder structs own
// separate tables.
void FolderDecoder::Reset() {
  if (probs_allocated_) {
    if (mode_ == Mode::kLzma) LzmaDec_FreeProbs(&lzma_, alloc_);
    if (mode_ == Mode::kLzma2) Lzma2Dec_FreeProbs(&lzma2_, alloc_);
    probs_allocated_ = false;
  }
  ISzAlloc_Free(alloc_, buffer_);
  ISzAlloc_Free(alloc_, window_);
  ISzAlloc_Free(alloc_, filter_buffer_);
  buffer_ = window_ = filter_buffer_ = nullptr;
  // Puts both decoder structs back to their empty state so the next Start allocates from scratch.
  LzmaDec_CONSTRUCT(&lzma_);
  Lzma2Dec_CONSTRUCT(&lzma2_);
  mode_ = Mode::kNone;
  folder_ = kNone;
  size_ = position_ = 0;
  check_crc_ = false;
  crc_ = CRC_INIT_VAL;
  main_size_ = main_produced_ = in_remaining_ = 0;
  pending_skip_ = 0;
  status_ = LZMA_STATUS_NOT_SPECIFIED;
  window_size_ = window_out_ = 0;
  has_filter_ = false;
  filter_ = 0;
  filter_ready_begin_ = filter_ready_end_ = filter_filled_ = 0;
  main_exhausted_ = false;
  pc_ = x86_state_ = 0;
  delta_ = 0;
}

SRes FolderDecoder::Start(uint32_t folder) {
  Reset();
  CSzFolder info;
  const Byte* data = nullptr;
  // On a parse failure folder_ is still kNone from Reset.
  if (!ReadFolder(db_, folder, &info, &data)) return SZ_ERROR_ARCHIVE;
  folder_ = folder;
  size_ = SzAr_GetFolderUnpackSize(&db_.db, folder);
  SRes result = SZ_OK;
  // Only chain shapes whose main coder is Copy, LZMA or LZMA2 stream. Filter-only or PPMd blocks,
  // and BCJ2 blocks, fall to the buffered path. The CRC is kept only when the archive stores one
  // for this folder.
  if (IsChainShape(info) && IsStreamableMain(info.Coders[0])) {
    check_crc_ = SzBitWithVals_Check(&db_.db.FolderCRCs, folder);
    result = StartStreamed(info, data);
  } else {
    result = StartBuffered();
  }
  // Any failure frees what was allocated and leaves folder() at kNone.
  if (result != SZ_OK) Reset();
  return result;
}

SRes FolderDecoder::StartBuffered() {
  const size_t size = static_cast<size_t>(size_);
  // Catches a block too big for size_t, as on 32-bit builds.
  if (size != size_) return SZ_ERROR_MEM;
  // A zero-size block allocates nothing and decodes into a null buffer of size 0.
  if (size != 0) {
    buffer_ = static_cast<Byte*>(ISzAlloc_Alloc(alloc_, size));
    if (!buffer_) return SZ_ERROR_MEM;
  }
  mode_ = Mode::kBuffered;
  // Checks the block's checksum itself.
  return SzAr_DecodeFolder(&db_.db, folder_, stream_, db_.dataPos, buffer_, size, alloc_);
}

SRes FolderDecoder::StartStreamed(const CSzFolder& info, const Byte* coders_data) {
  const CSzAr& ar = db_.db;
  const uint32_t pack = ar.FoStartPackStreamIndex[folder_];
  // The packed size of the block's only pack stream; Decode never reads past it.
  in_remaining_ = ar.PackPositions[pack + 1] - ar.PackPositions[pack];
  // Unpack size of coder 0, the main coder; size_ is the block's final output size.
  main_size_ = ar.CoderUnpackSizes[ar.FoToCoderUnpackSizes[folder_]];
  // A filter keeps the size; anything else means headers we do not trust.
  if (main_size_ != size_) return SZ_ERROR_ARCHIVE;

  const CSzCoderInfo& main = info.Coders[0];
  const Byte* props = coders_data + main.PropsOffset;
  if (main.MethodID == kCopy) {
    // Copy stores bytes as they are, so packed and unpacked sizes must match.
    if (in_remaining_ != main_size_) return SZ_ERROR_DATA;
    mode_ = Mode::kCopy;
  } else if (main.MethodID == kLzma) {
    CLzmaProps decoded;
    // The properties are decoded first only to learn the dictionary size for the window.
    if (LzmaProps_Decode(&decoded, props, main.PropsSize) != SZ_OK) return SZ_ERROR_UNSUPPORTED;
    mode_ = Mode::kLzma;
    RINOK(LzmaDec_AllocateProbs(&lzma_, props, main.PropsSize, alloc_))
    probs_allocated_ = true;
    RINOK(AllocateWindow(decoded.dicSize))
    lzma_.dic = window_;
    lzma_.dicBufSize = window_size_;
    LzmaDec_Init(&lzma_);
  } else {
    if (main.PropsSize != 1) return SZ_ERROR_UNSUPPORTED;
    mode_ = Mode::kLzma2;
    RINOK(Lzma2Dec_AllocateProbs(&lzma2_, props[0], alloc_))
    probs_allocated_ = true;
    // Lzma2Dec_AllocateProbs fills prop.dicSize from the one property byte; it is read here.
    RINOK(AllocateWindow(lzma2_.decoder.prop.dicSize))
    lzma2_.decoder.dic = window_;
    lzma2_.decoder.dicBufSize = window_size_;
    Lzma2Dec_Init(&lzma2_);
  }
  if (info.NumCoders == 2) {
    RINOK(SetUpFilter(info.Coders[1], coders_data + info.Coders[1].PropsOffset))
  }
  // Seeks last, after every allocation has succeeded.
  return LookInStream_SeekTo(stream_, db_.dataPos + ar.PackPositions[pack]);
}

// The window never needs to be larger than the block: nothing beyond the
// block's own output is ever referenced.
SRes FolderDecoder::AllocateWindow(uint64_t dictionary) {
  // Example: dictionary 8 MiB and block 100 KiB gives max(8 MiB, 4 KiB) = 8 MiB, which exceeds 100
  // KiB, so the window becomes max(100 KiB, 4 KiB) = 100 KiB.
  uint64_t size = std::max<uint64_t>(dictionary, kMinWindow);
  if (size > main_size_) size = std::max<uint64_t>(main_size_, kMinWindow);
  window_size_ = static_cast<size_t>(size);
  if (window_size_ != size) return SZ_ERROR_MEM;
  window_ = static_cast<Byte*>(ISzAlloc_Alloc(alloc_, window_size_));
  return window_ ? SZ_OK : SZ_ERROR_MEM;
}

SRes FolderDecoder::SetUpFilter(const CSzCoderInfo& coder, const Byte* props) {
  filter_ = coder.MethodID;
  if (filter_ == kDelta) {
    if (coder.PropsSize != 1) return SZ_ERROR_UNSUPPORTED;
    // Delta distance is the property byte plus one, so 0 means distance 1 and 255 means 256.
    delta_ = static_cast<unsigned>(props[0]) + 1;
    Delta_Init(delta_state_);
  } else if (filter_ == kArm64 || filter_ == kRiscv) {
    if (coder.PropsSize == 4) {
      pc_ = GetUi32(props);
      // A start offset must be aligned for the filter: 4 bytes for ARM64, 2 for RISC-V.
      if (pc_ & (filter_ == kArm64 ? 3u : 1u)) return SZ_ERROR_UNSUPPORTED;
    } else if (coder.PropsSize != 0) {
      return SZ_ERROR_UNSUPPORTED;
    }
  } else {
    if (coder.PropsSize != 0) return SZ_ERROR_UNSUPPORTED;
    x86_state_ = Z7_BRANCH_CONV_ST_X86_STATE_INIT_VAL;
  }
  filter_buffer_ = static_cast<Byte*>(ISzAlloc_Alloc(alloc_, kFilterBufferSize));
  if (!filter_buffer_) return SZ_ERROR_MEM;
  has_filter_ = true;
  return SZ_OK;
}

// Returns a reference so MainNext can rewind the active decoder's position when the window wraps.
SizeT& FolderDecoder::DicPos() {
  return mode_ == Mode::kLzma ? lzma_.dicPos : lzma2_.decoder.dicPos;
}

// One call of the LZMA or LZMA2 decoder with whatever input is buffered.
SRes FolderDecoder::Decode(SizeT dic_limit, ELzmaFinishMode finish, SizeT* produced,
                           SizeT* consumed) {
  // With no input left the decoders still do arithmetic on the pointer
  // (and may copy 0 bytes from it): hand them a real, empty buffer, never null.
  static const Byte kNoInput = 0;
  const void* in = &kNoInput;
  size_t available = 0;
  if (in_remaining_ != 0) {
    // At most 1 MiB and never more than remains of the pack stream, so bytes after the block are
    // never shown to the decoder.
    available = static_cast<size_t>(std::min<uint64_t>(in_remaining_, size_t{1} << 20));
    RINOK(ILookInStream_Look(stream_, &in, &available))
    if (!in) in = &kNoInput;
  }
  const SizeT before = DicPos();
  SizeT in_size = available;
  SRes result = SZ_OK;
  if (mode_ == Mode::kLzma) {
    result = LzmaDec_DecodeToDic(&lzma_, dic_limit, static_cast<const Byte*>(in), &in_size, finish,
                                 &status_);
  } else {
    result = Lzma2Dec_DecodeToDic(&lzma2_, dic_limit, static_cast<const Byte*>(in), &in_size,
                                  finish, &status_);
  }
  // Only the bytes the decoder consumed are skipped; the rest stay in the look buffer for the next
  // call.
  if (in_size != 0) {
    RINOK(ILookInStream_Skip(stream_, in_size))
    in_remaining_ -= in_size;
  }
  *produced = DicPos() - before;
  *consumed = in_size;
  // Any decoder failure is reported as damaged data.
  return result == SZ_OK ? SZ_OK : SZ_ERROR_DATA;
}

SRes FolderDecoder::MainNext(size_t max, const Byte** data, size_t* size) {
  *data = nullptr;
  *size = 0;
  if (mode_ == Mode::kCopy) {
    // The previous view has been used by now, so its bytes can leave the look buffer.
    if (pending_skip_ != 0) {
      RINOK(ILookInStream_Skip(stream_, pending_skip_))
      pending_skip_ = 0;
    }
    if (main_produced_ == main_size_ || max == 0) return SZ_OK;
    size_t want = static_cast<size_t>(std::min<uint64_t>(max, main_size_ - main_produced_));
    const void* view = nullptr;
    // The view is returned directly without copying; its skip is deferred to the next call or to
    // Finish so it stays valid meanwhile.
    RINOK(ILookInStream_Look(stream_, &view, &want))
    if (want == 0) return SZ_ERROR_INPUT_EOF;
    pending_skip_ = want;
    main_produced_ += want;
    in_remaining_ -= want;
    *data = static_cast<const Byte*>(view);
    *size = want;
    return SZ_OK;
  }

  SizeT& dic_pos = DicPos();
  // New output is decoded only after everything already decoded has been handed out.
  if (window_out_ == dic_pos) {
    if (main_produced_ == main_size_ || max == 0) return SZ_OK;
    // A full window is reused from its start; the LZMA decoders treat dic as a ring of dicBufSize,
    // so matches across the wrap still resolve.
    if (dic_pos == window_size_) dic_pos = window_out_ = 0;
    const uint64_t left = main_size_ - main_produced_;
    // Example: 8 MiB window, dic_pos 0, 20 MiB block: room is 1 MiB, not last, so FINISH_ANY is
    // used. With a 100 KiB block, room is 100 KiB and left is 100 KiB, so last is true and the
    // limit lands exactly on the block's end with FINISH_END.
    const size_t room = std::min(window_size_ - dic_pos, kDecodeStep);
    const bool last = left <= room;
    const SizeT limit = dic_pos + (last ? static_cast<size_t>(left) : room);
    // A call can consume input and produce nothing, for example chunk headers, so it is repeated
    // until output appears.
    for (;;) {
      SizeT produced = 0, consumed = 0;
      RINOK(Decode(limit, last ? LZMA_FINISH_END : LZMA_FINISH_ANY, &produced, &consumed))
      if (produced != 0) {
        main_produced_ += produced;
        break;
      }
      // No output: the stream ended early or the input ran out.
      if (status_ == LZMA_STATUS_FINISHED_WITH_MARK || consumed == 0) return SZ_ERROR_DATA;
    }
  }
  // Hands out at most max of what is decoded and not yet given; the rest waits in the window for
  // the next call.
  const size_t n = std::min(max, static_cast<size_t>(dic_pos - window_out_));
  *data = window_ + window_out_;
  *size = n;
  window_out_ += n;
  return SZ_OK;
}

// Returns how many leading bytes the filter converted. The branch converters return a pointer past
// their last converted byte; Delta converts everything. pc_ advances by that count so the next run
// continues with the right offset.
size_t FolderDecoder::Convert(Byte* data, size_t size) {
  Byte* end = data;
  switch (filter_) {
    case kDelta:
      Delta_Decode(delta_state_, delta_, data, size);
      end = data + size;
      break;
    case kBcj:
      end = z7_BranchConvSt_X86_Dec(data, size, pc_, &x86_state_);
      break;
    case kPpc:
      end = Z7_BRANCH_CONV_DEC_2(BranchConv_PPC)(data, size, pc_);
      break;
    case kIa64:
      end = Z7_BRANCH_CONV_DEC(IA64)(data, size, pc_);
      break;
    case kSparc:
      end = Z7_BRANCH_CONV_DEC(SPARC)(data, size, pc_);
      break;
    case kArm:
      end = Z7_BRANCH_CONV_DEC(ARM)(data, size, pc_);
      break;
    case kArmt:
      end = Z7_BRANCH_CONV_DEC(ARMT)(data, size, pc_);
      break;
    case kArm64:
      end = Z7_BRANCH_CONV_DEC(ARM64)(data, size, pc_);
      break;
    case kRiscv:
      end = Z7_BRANCH_CONV_DEC(RISCV)(data, size, pc_);
      break;
    default:
      break;
  }
  const size_t processed = static_cast<size_t>(end - data);
  pc_ += static_cast<uint32_t>(processed);
  return processed;
}

// The filter converts what it can; the few bytes it cannot judge yet (an
// instruction cut by the buffer's end) wait for the next refill. At the end
// of the block those bytes pass unconverted, as the encoder left them.
SRes FolderDecoder::FilterNext(size_t max, const Byte** data, size_t* size) {
  *data = nullptr;
  *size = 0;
  // A refill happens only once all converted bytes have been handed out.
  if (filter_ready_begin_ == filter_ready_end_) {
    const size_t tail = filter_filled_ - filter_ready_end_;
    // Moves the unconverted tail, such as a cut instruction, to the front to join the next input.
    std::memmove(filter_buffer_, filter_buffer_ + filter_ready_end_, tail);
    filter_filled_ = tail;
    filter_ready_begin_ = filter_ready_end_ = 0;
    while (!main_exhausted_ && filter_filled_ < kFilterBufferSize) {
      const Byte* chunk = nullptr;
      size_t got = 0;
      // Asks only for what fits, so the buffer never overflows.
      RINOK(MainNext(kFilterBufferSize - filter_filled_, &chunk, &got))
      if (got == 0) {
        main_exhausted_ = true;
        break;
      }
      std::memcpy(filter_buffer_ + filter_filled_, chunk, got);
      filter_filled_ += got;
    }
    if (filter_filled_ == 0) return SZ_OK;
    size_t processed = Convert(filter_buffer_, filter_filled_);
    // At the end of the block the tail passes unconverted.
    if (main_exhausted_) processed = filter_filled_;
    // With input left, a conversion that makes no progress would repeat forever, so it fails.
    if (processed == 0) return SZ_ERROR_FAIL;
    filter_ready_end_ = processed;
  }
  const size_t n = std::min(max, filter_ready_end_ - filter_ready_begin_);
  *data = filter_buffer_ + filter_ready_begin_;
  *size = n;
  filter_ready_begin_ += n;
  return SZ_OK;
}

SRes FolderDecoder::Next(size_t max, const Byte** data, size_t* size) {
  *data = nullptr;
  *size = 0;
  if (mode_ == Mode::kNone) return SZ_ERROR_FAIL;
  const uint64_t left = size_ - position_;
  if (left == 0 || max == 0) return SZ_OK;
  // Clamping here keeps MainNext from being asked past size_ even when the decoder could produce
  // more.
  if (max > left) max = static_cast<size_t>(left);
  if (mode_ == Mode::kBuffered) {
    *data = buffer_ + position_;
    *size = max;
    position_ += max;
    return SZ_OK;
  }
  RINOK(has_filter_ ? FilterNext(max, data, size) : MainNext(max, data, size))
  if (*size == 0) return SZ_ERROR_DATA;  // the headers promised more
  // The CRC covers exactly the bytes handed out, in order.
  if (check_crc_) crc_ = CrcUpdate(crc_, *data, *size);
  position_ += *size;
  return SZ_OK;
}

SRes FolderDecoder::Finish() {
  // Every byte must have been handed out through Next first.
  if (mode_ == Mode::kNone || position_ != size_) return SZ_ERROR_FAIL;
  if (mode_ == Mode::kBuffered) return SZ_OK;
  if (mode_ == Mode::kCopy) {
    if (pending_skip_ != 0) {
      RINOK(ILookInStream_Skip(stream_, pending_skip_))
      pending_skip_ = 0;
    }
    // The whole pack stream must be used; leftover packed bytes mean the sizes disagree.
    if (in_remaining_ != 0) return SZ_ERROR_DATA;
  } else {
    // Reads a trailing end mark, if any, without producing output.
    for (;;) {
      if (status_ == LZMA_STATUS_FINISHED_WITH_MARK) {
        // Bytes after the end mark mean damaged data.
        if (in_remaining_ != 0) return SZ_ERROR_DATA;
        break;
      }
      // Plain LZMA may end without a mark once its input is used up; LZMA2 always needs its end
      // mark.
      if (mode_ == Mode::kLzma && status_ == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK &&
          in_remaining_ == 0) {
        break;
      }
      const ELzmaStatus before = status_;
      SizeT produced = 0, consumed = 0;
      // A limit equal to the current position leaves no room for output, so the call can only read
      // the mark.
      RINOK(Decode(DicPos(), LZMA_FINISH_END, &produced, &consumed))
      if (produced != 0) return SZ_ERROR_DATA;
      // No input consumed and no status change means no progress; stop rather than loop.
      if (consumed == 0 && status_ == before) return SZ_ERROR_DATA;
    }
  }
  // Compared only when the archive stores a CRC for this folder.
  if (check_crc_ && CRC_GET_DIGEST(crc_) != db_.db.FolderCRCs.Vals[folder_]) return SZ_ERROR_CRC;
  return SZ_OK;
}

}  // namespace lumora::archive_detail
