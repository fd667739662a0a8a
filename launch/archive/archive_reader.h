// Reading 7z archives: the item list and the items' contents, decoded with
// the LZMA SDK. Methods: Copy, LZMA, LZMA2 and PPMd, with the BCJ, BCJ2, ARM,
// ARMT, ARM64, PPC, SPARC, IA64, RISCV and Delta filters. There is no
// decryption: items of an encrypted block end with kUnsupportedMethod.
//
// Solid blocks are decoded once, front to back, while their items are
// handed out in order. Blocks of plain LZMA or LZMA2 (with at most one
// filter) stream through a window of the block's dictionary size, so memory
// does not grow with the pack; other blocks (BCJ2, PPMd) are decoded whole.
//
// One reader serves one thread at a time; separate readers are independent.
// The reader never touches the file system: the caller decides where item
// contents go (ExtractArchive writes them out, the 7zra.dll handler passes
// them to the archive library's caller).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace lumora {

// Where the archive's bytes come from. Read gives up to `size` bytes
// (*processed 0 at the end) and false on an I/O error; Seek takes the
// origins 0 (start), 1 (current), 2 (end) and false on an error.
class ArchiveInput {
 public:
  virtual ~ArchiveInput() = default;
  virtual bool Read(void* data, size_t size, size_t* processed) noexcept = 0;
  virtual bool Seek(int64_t offset, int origin, uint64_t* position) noexcept = 0;
};

// An archive file opened for shared reading; null when it cannot be opened.
std::unique_ptr<ArchiveInput> OpenArchiveFile(const std::wstring& path);

struct ArchiveItem {
  std::wstring path;      // as stored: "/" between folders; empty when nameless
  bool has_path = false;  // false for items stored without any name
  bool is_dir = false;
  uint64_t size = 0;
  bool attrib_defined = false;
  uint32_t attrib = 0;  // Windows attributes; 0x8000 marks a Unix mode in the high half
  bool mtime_defined = false;
  uint64_t mtime = 0;  // FILETIME: 100 ns ticks since 1601-01-01 UTC
  bool crc_defined = false;
  uint32_t crc = 0;
  bool encrypted = false;  // its block needs a password
};

// The outcome of one item, numbered as the archive library reports it to
// its caller (SetOperationResult).
enum class ItemResult : int32_t {
  kOk = 0,
  kUnsupportedMethod = 1,
  kDataError = 2,
  kCrcError = 3,
};

enum class ArchiveStatus {
  kOk,
  kNotArchive,  // no 7z signature
  kBadArchive,  // damaged or unsupported headers, truncated file
  kReadError,   // the input reported an I/O error
  kOutOfMemory,
  kAborted,   // the sink said stop
  kBadIndex,  // an index beyond ItemCount()
};

// Receives extracted items. Per item, in the order asked for: BeginItem,
// any number of Write calls with the contents in order, then EndItem. A
// false return from any call stops the extraction (kAborted).
class ExtractSink {
 public:
  virtual ~ExtractSink() = default;
  // Once per extraction, before the first item of an encrypted block.
  virtual bool OnPasswordNeeded() { return false; }
  virtual bool BeginItem(uint32_t index) = 0;
  virtual bool Write(const void* data, size_t size) = 0;
  virtual bool EndItem(ItemResult result) = 0;
  // Bytes of item contents decoded so far in this extraction.
  virtual bool OnProgress(uint64_t done) { return true; }
};

class ArchiveReader {
 public:
  ArchiveReader();
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Reads the headers. `input` must outlive the reader (or the next Open).
  // kOk, kNotArchive, kBadArchive, kReadError, kOutOfMemory.
  [[nodiscard]] ArchiveStatus Open(ArchiveInput& input);

  uint32_t ItemCount() const noexcept;
  // index < ItemCount().
  const ArchiveItem& Item(uint32_t index) const;

  // Sum of the sizes of the items named (all items when `indices` is null).
  uint64_t TotalSize(const uint32_t* indices, uint32_t count) const noexcept;

  // Extracts `count` items, those of `indices` (ascending order is fastest)
  // or, when it is null, items 0 .. count-1. Damaged or undecodable items
  // are reported through EndItem and do not stop the others: the result is
  // kOk then. kAborted, kReadError, kOutOfMemory and kBadIndex stop at once.
  [[nodiscard]] ArchiveStatus Extract(const uint32_t* indices, uint32_t count, ExtractSink& sink);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumora
