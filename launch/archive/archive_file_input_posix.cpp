/*
 * Gives the archive reader a read-only input over a POSIX descriptor: OpenArchiveFile opens it,
 * the object owns and closes it, and Read and Seek wrap read and lseek.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "archive_reader.h"
#include "text.h"

namespace lumora {
namespace {

class PosixArchiveFile final : public ArchiveInput {
 public:
  explicit PosixArchiveFile(int fd) : fd_(fd) {}
  ~PosixArchiveFile() override { close(fd_); }

  bool Read(void* data, size_t size, size_t* processed) noexcept override {
    // A read interrupted by a signal (EINTR) is retried; any other error fails, and 0 bytes at end
    // of file count as success.
    for (;;) {
      const ssize_t got = read(fd_, data, size);
      if (got >= 0) {
        *processed = static_cast<size_t>(got);
        return true;
      }
      if (errno != EINTR) return false;
    }
  }

  bool Seek(int64_t offset, int origin, uint64_t* position) noexcept override {
    // Origins 0, 1 and 2 map to SEEK_SET, SEEK_CUR and SEEK_END; any other origin is refused
    // before lseek.
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2) return false;
    const off_t now = lseek(fd_, static_cast<off_t>(offset), kWhence[origin]);
    if (now < 0) return false;
    *position = static_cast<uint64_t>(now);
    return true;
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<ArchiveInput> OpenArchiveFile(const std::wstring& path) {
  std::string native = ToUtf8(path);
  for (auto& c : native) {
    // Windows-style backslashes become slashes so the path opens natively.
    if (c == '\\') c = '/';
  }
  const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixArchiveFile>(fd);
}

}  // namespace lumora
