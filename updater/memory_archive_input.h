// An archive read straight from memory: the package the updater carries
// as a resource is decoded where it lies, so no copy of it is ever left
// behind in the install folder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive_reader.h"

namespace lumora::updater {

// Reads `size` bytes at `data`; the bytes must outlive the input.
class MemoryArchiveInput final : public ArchiveInput {
 public:
  MemoryArchiveInput(const void* data, size_t size) noexcept
      : data_(static_cast<const unsigned char*>(data)), size_(size) {}

  bool Read(void* data, size_t size, size_t* processed) noexcept override;
  bool Seek(int64_t offset, int origin, uint64_t* position) noexcept override;

 private:
  const unsigned char* data_;
  size_t size_;
  size_t position_ = 0;
};

}  // namespace lumora::updater
