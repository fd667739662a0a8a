/*
 * Gives the archive reader a read-only input over a Windows file handle, opened for sequential
 * scanning and closed by the object's destructor.
 */
#include <windows.h>

#include "archive_reader.h"

namespace lumora {
namespace {

class WinArchiveFile final : public ArchiveInput {
 public:
  explicit WinArchiveFile(HANDLE file) : file_(file) {}
  ~WinArchiveFile() override { CloseHandle(file_); }

  bool Read(void* data, size_t size, size_t* processed) noexcept override {
    // One ReadFile call asks for at most 1 GiB (1 << 30 bytes), so a larger size_t request still
    // fits a DWORD; the shorter count comes back in *processed.
    const DWORD want = size > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(file_, data, want, &got, nullptr)) return false;
    *processed = got;
    return true;
  }

  bool Seek(int64_t offset, int origin, uint64_t* position) noexcept override {
    if (origin < 0 || origin > 2) return false;
    LARGE_INTEGER distance, now;
    distance.QuadPart = offset;
    // Origins 0, 1 and 2 pass straight through, as they equal FILE_BEGIN, FILE_CURRENT and
    // FILE_END.
    if (!SetFilePointerEx(file_, distance, &now, static_cast<DWORD>(origin))) return false;
    *position = static_cast<uint64_t>(now.QuadPart);
    return true;
  }

 private:
  HANDLE file_;
};

}  // namespace

std::unique_ptr<ArchiveInput> OpenArchiveFile(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<WinArchiveFile>(file);
}

}  // namespace lumora
