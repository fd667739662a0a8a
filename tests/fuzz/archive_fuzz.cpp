// libFuzzer target: any bytes as a 7z archive. Opening, listing and
// extracting every item must end in a status, never in a crash, a leak or
// an out-of-bounds access; every item name must get a verdict from the
// path-safety rule.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "archive_path.h"
#include "archive_reader.h"

namespace {

class MemoryInput final : public lumora::ArchiveInput {
 public:
  MemoryInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Read(void* data, size_t size, size_t* processed) noexcept override {
    const size_t left = position_ < size_ ? size_ - position_ : 0;
    const size_t n = size < left ? size : left;
    if (n != 0) std::memcpy(data, data_ + position_, n);
    position_ += n;
    *processed = n;
    return true;
  }

  bool Seek(int64_t offset, int origin, uint64_t* position) noexcept override {
    int64_t base = 0;
    if (origin == 1) base = static_cast<int64_t>(position_);
    if (origin == 2) base = static_cast<int64_t>(size_);
    if (origin < 0 || origin > 2 || base + offset < 0) return false;
    position_ = static_cast<size_t>(base + offset);
    *position = position_;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// Takes everything; stops after a bounded amount of output so a small input
// claiming gigabytes cannot stall the run.
class CountingSink final : public lumora::ExtractSink {
 public:
  bool OnPasswordNeeded() override { return true; }
  bool BeginItem(uint32_t) override { return true; }
  bool Write(const void*, size_t size) override {
    written_ += size;
    return written_ < (size_t{64} << 20);
  }
  bool EndItem(lumora::ItemResult) override { return true; }

 private:
  size_t written_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryInput input(data, size);
  lumora::ArchiveReader reader;
  if (reader.Open(input) != lumora::ArchiveStatus::kOk) return 0;
  const uint32_t count = reader.ItemCount();
  for (uint32_t i = 0; i < count; ++i) {
    (void)lumora::IsSafeItemPath(lumora::ItemOutputName(reader.Item(i).path));
  }
  CountingSink sink;
  (void)reader.Extract(nullptr, count, sink);
  return 0;
}
