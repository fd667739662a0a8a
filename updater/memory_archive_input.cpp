/*
 * Serves an archive reader from a fixed block of bytes with a movable read position: Read copies
 * from the position and advances it, and Seek moves it relative to the start, the position or the
 * end.
 */
#include "memory_archive_input.h"

#include <cstdint>
#include <cstring>

namespace lumora::updater {

bool MemoryArchiveInput::Read(void* data, size_t size, size_t* processed) noexcept {
  // Clamped to zero once a seek has gone past the end, so the read succeeds with zero bytes.
  const size_t left = position_ < size_ ? size_ - position_ : 0;
  const size_t count = size < left ? size : left;
  if (count > 0) std::memcpy(data, data_ + position_, count);
  position_ += count;
  *processed = count;
  return true;
}

bool MemoryArchiveInput::Seek(int64_t offset, int origin, uint64_t* position) noexcept {
  int64_t base = 0;
  switch (origin) {
    case 0:
      base = 0;
      break;
    case 1:
      base = static_cast<int64_t>(position_);
      break;
    case 2:
      base = static_cast<int64_t>(size_);
      break;
    default:
      return false;
  }
  // Past the end is allowed (reads there give nothing); before the start is not.
  if (offset < -base || offset > INT64_MAX - base) return false;
  const int64_t target = base + offset;
  if (static_cast<uint64_t>(target) > SIZE_MAX) return false;
  position_ = static_cast<size_t>(target);
  if (position) *position = position_;
  return true;
}

}  // namespace lumora::updater
