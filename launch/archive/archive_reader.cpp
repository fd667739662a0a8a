/*
 * Reads 7z archives with the 7-Zip C SDK over an ArchiveInput. Open parses the archive database
 * and copies each item's name, size, attributes, time and CRC into ArchiveItem, plus traits per
 * block. Extract then decodes the requested items with one FolderDecoder, streaming bytes to an
 * ExtractSink that hears each item begin and end, can abort at any call and gets each item's
 * result. The input is only pointed to, so it must outlive the reader's use of it.
 */
#include "archive_reader.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "7z.h"
#include "7zCrc.h"
#include "folder_decoder.h"

namespace lumora {
namespace {

using archive_detail::FolderDecoder;
using archive_detail::FolderTraits;

// The SDK reads the input through this 1 MiB look-ahead buffer.
constexpr size_t kLookBufferSize = size_t{1} << 20;
// The most taken from the decoder in one step (4 MiB), both when skipping and when copying an
// item.
constexpr size_t kChunk = size_t{4} << 20;
// The FileToFolder value of an item that belongs to no block and so has no data to decode.
constexpr uint32_t kNoFolder = 0xFFFFFFFF;

// A zero-size request yields null rather than malloc(0)'s implementation-defined result.
void* Allocate(ISzAllocPtr, size_t size) { return size == 0 ? nullptr : std::malloc(size); }
void Free(ISzAllocPtr, void* address) { std::free(address); }
const ISzAlloc kAlloc = {Allocate, Free};

// The SDK's CRC table is global; call_once builds it only once, even when archives are opened on
// several threads.
void InitCrcTable() {
  static std::once_flag once;
  std::call_once(once, [] { CrcGenerateTable(); });
}

// The SDK's seekable input over ours. `vt` comes first, so the SDK's
// pointer to it is a pointer to the whole adapter.
struct SeekInAdapter {
  ISeekInStream vt;
  ArchiveInput* input;
};

// A failed read reports 0 bytes and SZ_ERROR_READ; 0 bytes with SZ_OK means end of input.
SRes AdapterRead(ISeekInStreamPtr stream, void* data, size_t* size) {
  auto* self = reinterpret_cast<const SeekInAdapter*>(stream);
  size_t processed = 0;
  const bool ok = self->input->Read(data, *size, &processed);
  *size = ok ? processed : 0;
  return ok ? SZ_OK : SZ_ERROR_READ;
}

SRes AdapterSeek(ISeekInStreamPtr stream, Int64* position, ESzSeek origin) {
  auto* self = reinterpret_cast<const SeekInAdapter*>(stream);
  uint64_t now = 0;
  if (!self->input->Seek(*position, static_cast<int>(origin), &now)) return SZ_ERROR_READ;
  *position = static_cast<Int64>(now);
  return SZ_OK;
}

// With 2-byte wchar_t the units are copied as they are; with 4-byte wchar_t a surrogate pair
// becomes one code point, e.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and a
// lone surrogate becomes U+FFFD.
std::wstring WideFromUtf16Le(const Byte* data, size_t units) {
  std::wstring out;
  out.reserve(units);
  for (size_t i = 0; i < units; ++i) {
    const uint32_t unit = data[2 * i] | (uint32_t{data[2 * i + 1]} << 8);
    if constexpr (sizeof(wchar_t) == 2) {
      out.push_back(static_cast<wchar_t>(unit));
    } else {
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
        const uint32_t low = data[2 * i + 2] | (uint32_t{data[2 * i + 3]} << 8);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
          ++i;
          continue;
        }
      }
      out.push_back(static_cast<wchar_t>(unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit));
    }
  }
  return out;
}

// Only unsupported method and CRC errors keep their own result; every other SDK error counts as a
// data error.
ItemResult ItemResultOf(SRes result) {
  switch (result) {
    case SZ_OK:
      return ItemResult::kOk;
    case SZ_ERROR_UNSUPPORTED:
      return ItemResult::kUnsupportedMethod;
    case SZ_ERROR_CRC:
      return ItemResult::kCrcError;
    default:
      return ItemResult::kDataError;
  }
}

}  // namespace

struct ArchiveReader::Impl {
  // The look-ahead buffer stays null until Open allocates it, so a reader that was never opened
  // frees nothing.
  Impl() {
    SzArEx_Init(&db);
    seek.vt.Read = AdapterRead;
    seek.vt.Seek = AdapterSeek;
    seek.input = nullptr;
    LookToRead2_CreateVTable(&look, True);
    look.realStream = &seek.vt;
    look.buf = nullptr;
    look.bufSize = 0;
    LookToRead2_INIT(&look);
  }
  ~Impl() {
    SzArEx_Free(&db, &kAlloc);
    std::free(look.buf);
  }

  void ReadItems();
  ArchiveStatus ExtractOne(FolderDecoder& decoder, uint32_t index, ExtractSink& sink,
                           uint64_t* done, SRes* item_result, bool* decoder_broken);

  SeekInAdapter seek;
  CLookToRead2 look;
  CSzArEx db;
  std::vector<ArchiveItem> items;
  std::vector<FolderTraits> folders;
};

void ArchiveReader::Impl::ReadItems() {
  items.assign(db.NumFiles, ArchiveItem());
  for (uint32_t i = 0; i < db.NumFiles; ++i) {
    ArchiveItem& item = items[i];
    // Items stored without names have no name table at all: the SDK's
    // name lookup must not be asked then.
    if (db.FileNameOffsets) {
      // Name i spans offsets [i] to [i+1] in 2-byte units, including a terminator: offsets 10 and
      // 16 give 5 characters read from byte 20.
      const size_t begin = db.FileNameOffsets[i];
      const size_t end = db.FileNameOffsets[i + 1];
      const size_t units = end > begin ? end - begin - 1 : 0;  // without the terminator
      item.path = WideFromUtf16Le(db.FileNames + begin * 2, units);
      item.has_path = true;
    }
    item.is_dir = SzArEx_IsDir(&db, i);
    item.size = SzArEx_GetFileSize(&db, i);
    if (SzBitWithVals_Check(&db.Attribs, i)) {
      item.attrib_defined = true;
      item.attrib = db.Attribs.Vals[i];
    }
    if (SzBitWithVals_Check(&db.MTime, i)) {
      item.mtime_defined = true;
      item.mtime = db.MTime.Vals[i].Low | (uint64_t{db.MTime.Vals[i].High} << 32);
    }
    if (SzBitWithVals_Check(&db.CRCs, i)) {
      item.crc_defined = true;
      item.crc = db.CRCs.Vals[i];
    }
  }
  folders.assign(db.db.NumFolders, FolderTraits());
  for (uint32_t f = 0; f < db.db.NumFolders; ++f) folders[f] = archive_detail::InspectFolder(db, f);
  for (uint32_t i = 0; i < db.NumFiles; ++i) {
    const uint32_t folder = db.FileToFolder[i];
    // Only items with data take their block's encryption flag, since nothing of an empty item is
    // decoded.
    if (folder != kNoFolder && items[i].size != 0) items[i].encrypted = folders[folder].encrypted;
  }
}

ArchiveReader::ArchiveReader() : impl_(std::make_unique<Impl>()) {}
ArchiveReader::~ArchiveReader() = default;

ArchiveStatus ArchiveReader::Open(ArchiveInput& input) {
  InitCrcTable();
  // A fresh Impl drops any earlier archive's database, items and buffer, so Open may be called
  // again on the same reader.
  impl_ = std::make_unique<Impl>();
  impl_->look.buf = static_cast<Byte*>(std::malloc(kLookBufferSize));
  if (!impl_->look.buf) return ArchiveStatus::kOutOfMemory;
  impl_->look.bufSize = kLookBufferSize;
  impl_->seek.input = &input;

  const SRes result = SzArEx_Open(&impl_->db, &impl_->look.vt, &kAlloc, &kAlloc);
  if (result != SZ_OK) {
    // Frees the partial state and reinitialises it, so the destructor's SzArEx_Free sees an empty
    // database.
    SzArEx_Free(&impl_->db, &kAlloc);
    SzArEx_Init(&impl_->db);
    switch (result) {
      case SZ_ERROR_NO_ARCHIVE:
        return ArchiveStatus::kNotArchive;
      case SZ_ERROR_READ:
        return ArchiveStatus::kReadError;
      case SZ_ERROR_MEM:
        return ArchiveStatus::kOutOfMemory;
      default:
        return ArchiveStatus::kBadArchive;
    }
  }
  try {
    impl_->ReadItems();
  } catch (const std::bad_alloc&) {
    return ArchiveStatus::kOutOfMemory;
  }
  return ArchiveStatus::kOk;
}

uint32_t ArchiveReader::ItemCount() const noexcept {
  return static_cast<uint32_t>(impl_->items.size());
}

// at() throws std::out_of_range for an index of ItemCount() or more.
const ArchiveItem& ArchiveReader::Item(uint32_t index) const { return impl_->items.at(index); }

uint64_t ArchiveReader::TotalSize(const uint32_t* indices, uint32_t count) const noexcept {
  uint64_t total = 0;
  for (uint32_t k = 0; k < count; ++k) {
    // A null `indices` means items 0 to count-1; indices past the end add nothing.
    const uint32_t index = indices ? indices[k] : k;
    if (index < impl_->items.size()) total += impl_->items[index].size;
  }
  return total;
}

// Decodes one item that has contents. *item_result is the item's outcome;
// *decoder_broken tells that the block cannot be decoded further.
ArchiveStatus ArchiveReader::Impl::ExtractOne(FolderDecoder& decoder, uint32_t index,
                                              ExtractSink& sink, uint64_t* done, SRes* item_result,
                                              bool* decoder_broken) {
  const ArchiveItem& item = items[index];
  const uint32_t folder = db.FileToFolder[index];
  // The item's start within its block's unpacked stream: if the block's first file starts at 1000
  // and this item at 1600, the first 600 decoded bytes belong to earlier items.
  const uint64_t offset = db.UnpackPositions[index] - db.UnpackPositions[db.FolderToFile[folder]];
  *item_result = SZ_OK;
  *decoder_broken = false;

  auto fail = [&](SRes result) {
    *item_result = result;
    *decoder_broken = true;
    // Read and memory failures end the whole extraction; any other decode error is only this
    // item's result, with the block marked broken.
    if (result == SZ_ERROR_READ) return ArchiveStatus::kReadError;
    if (result == SZ_ERROR_MEM) return ArchiveStatus::kOutOfMemory;
    return ArchiveStatus::kOk;
  };

  SRes result = SZ_OK;
  // A different block, or a decoder already past this item's start, is started again on this
  // block.
  if (decoder.folder() != folder || decoder.position() > offset) {
    result = decoder.Start(folder);
    if (result != SZ_OK) return fail(result);
  }
  // Bytes of earlier items in the same block are decoded and thrown away until the item's start.
  while (decoder.position() < offset) {
    const Byte* data = nullptr;
    size_t got = 0;
    const uint64_t gap = offset - decoder.position();
    result = decoder.Next(gap < kChunk ? static_cast<size_t>(gap) : kChunk, &data, &got);
    if (result != SZ_OK) return fail(result);
  }

  uint32_t crc = CRC_INIT_VAL;
  uint64_t left = item.size;
  while (left != 0) {
    const Byte* data = nullptr;
    size_t got = 0;
    result = decoder.Next(left < kChunk ? static_cast<size_t>(left) : kChunk, &data, &got);
    if (result != SZ_OK) return fail(result);
    if (item.crc_defined) crc = CrcUpdate(crc, data, got);
    if (!sink.Write(data, got)) return ArchiveStatus::kAborted;
    left -= got;
    *done += got;
    if (!sink.OnProgress(*done)) return ArchiveStatus::kAborted;
  }
  // Finish runs only after the block is decoded to its end; its failure also breaks the block.
  if (decoder.position() == decoder.size()) {
    result = decoder.Finish();
    if (result != SZ_OK) return fail(result);
  }
  // A CRC mismatch is only an item result: the decoder is not marked broken and goes on with the
  // next item.
  if (item.crc_defined && CRC_GET_DIGEST(crc) != item.crc) *item_result = SZ_ERROR_CRC;
  return ArchiveStatus::kOk;
}

ArchiveStatus ArchiveReader::Extract(const uint32_t* indices, uint32_t count, ExtractSink& sink) {
  Impl& impl = *impl_;
  // Every index is checked first, so a bad list is refused before the sink hears of any item.
  for (uint32_t k = 0; k < count; ++k) {
    if ((indices ? indices[k] : k) >= impl.items.size()) return ArchiveStatus::kBadIndex;
  }
  try {
    FolderDecoder decoder(impl.db, &impl.look.vt, &kAlloc);
    // The first failure of a block's decoder, given to its remaining items.
    std::vector<SRes> broken(impl.folders.size(), SZ_OK);
    // The sink is asked for a password at most once per call, at the first item from an encrypted
    // block.
    bool password_asked = false;
    uint64_t done = 0;

    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t index = indices ? indices[k] : k;
      const ArchiveItem& item = impl.items[index];
      const uint32_t folder = impl.db.FileToFolder[index];
      // Directories, empty files and items outside any block begin and end at once as kOk, with no
      // decoding.
      if (folder == kNoFolder || item.size == 0) {
        if (!sink.BeginItem(index) || !sink.EndItem(ItemResult::kOk))
          return ArchiveStatus::kAborted;
        continue;
      }
      const FolderTraits& traits = impl.folders[folder];
      if (traits.encrypted && !password_asked) {
        password_asked = true;
        if (!sink.OnPasswordNeeded()) return ArchiveStatus::kAborted;
      }
      if (!sink.BeginItem(index)) return ArchiveStatus::kAborted;

      // An item in a block whose decoder already failed gets that failure with no new attempt; a
      // block not marked decodable gives kUnsupportedMethod.
      SRes item_result = broken[folder];
      if (!traits.decodable) item_result = SZ_ERROR_UNSUPPORTED;
      if (item_result == SZ_OK) {
        bool decoder_broken = false;
        const ArchiveStatus status =
            impl.ExtractOne(decoder, index, sink, &done, &item_result, &decoder_broken);
        if (status != ArchiveStatus::kOk) return status;
        if (decoder_broken) {
          broken[folder] = item_result;
          // The failure is remembered for the block, and the decoder is reset before any other
          // item uses it.
          decoder.Reset();
        }
      }
      if (!sink.EndItem(ItemResultOf(item_result))) return ArchiveStatus::kAborted;
    }
    return ArchiveStatus::kOk;
  } catch (const std::bad_alloc&) {
    return ArchiveStatus::kOutOfMemory;
  }
}

}  // namespace lumora
