/*
 * Supplies the LZARI codec's input chunks and output targets: memory input arrives as one chunk,
 * file input refills a caller-owned buffer on each call, and writes go to a string or a stdio
 * stream.
 */
#include "lzari_internal.h"

namespace lumora::lzari {

bool MemorySource::NextChunk(const uint8_t*& begin, const uint8_t*& end) noexcept {
  // An empty view gives no chunk, so ByteReader never receives an empty range.
  if (given_ || data_.empty()) return false;
  given_ = true;
  begin = reinterpret_cast<const uint8_t*>(data_.data());
  end = begin + data_.size();
  return true;
}

bool FileSource::NextChunk(const uint8_t*& begin, const uint8_t*& end) noexcept {
  const size_t got = std::fread(buffer_, 1, capacity_, file_);
  if (got == 0) {
    if (std::ferror(file_)) read_failed_ = true;
    return false;
  }
  begin = buffer_;
  end = buffer_ + got;
  return true;
}

bool StringSink::Write(const uint8_t* data, size_t size) noexcept {
  try {
    out_.append(reinterpret_cast<const char*>(data), size);
    return true;
  } catch (const std::exception&) {  // bad_alloc, or length_error past max_size()
    return false;
  }
}

bool FileSink::Write(const uint8_t* data, size_t size) noexcept {
  return std::fwrite(data, 1, size, file_) == size;
}

}  // namespace lumora::lzari
