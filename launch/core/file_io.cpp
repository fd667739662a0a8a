/*
 * Portable file helpers built on OpenFile and the other primitives: whole-file reads, writes that
 * replace the target through a rename, and folder creation one component at a time.
 */
#include "file_io.h"

#include "file_io_internal.h"

namespace lumora {

bool ReadFileBytes(const std::wstring& path, std::string& out) noexcept {
  FilePtr file = OpenFile(path, "rb");
  if (!file) return false;
  std::string data;
  char buffer[64 * 1024];
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    data.append(buffer, got);
    // A short read means either end of file or an error, and ferror tells them apart. A file whose
    // size is an exact multiple of 64 KiB takes one extra empty read.
    if (got < sizeof buffer) break;
  }
  if (std::ferror(file.get())) return false;
  out.swap(data);
  return true;
}

bool WriteFileReplacing(const std::wstring& path, std::string_view data) noexcept {
  // A leftover "<path>.new" from an earlier run is simply overwritten by "wb".
  const std::wstring temp = path + L".new";
  {
    FilePtr file = OpenFile(temp, "wb");
    if (!file) return false;
    const bool written = std::fwrite(data.data(), 1, data.size(), file.get()) == data.size();
    const bool flushed = std::fflush(file.get()) == 0;
    if (!written || !flushed) {
      file.reset();
      RemoveFile(temp);
      return false;
    }
    // The sync result is ignored; a failed close below still counts as failure.
    SyncFile(file.get());
    // release hands the FILE to fclose so FileCloser does not close it again, and a close error
    // can reveal a late write failure.
    if (std::fclose(file.release()) != 0) {
      RemoveFile(temp);
      return false;
    }
  }
  if (!RenameFile(temp, path)) {
    RemoveFile(temp);
    return false;
  }
  return true;
}

std::wstring DirectoryPart(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

bool CreateDirectories(const std::wstring& dir) noexcept {
  if (dir.empty()) return false;
  // pos runs up to dir.size() inclusive, so a last component without a trailing separator is made
  // too. For example, "C:\a\b" skips "C:" and makes "C:\a", then "C:\a\b".
  for (size_t pos = 0; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != L'\\' && dir[pos] != L'/') continue;
    // A leading separator would give an empty part.
    if (pos == 0) continue;
    const std::wstring part = dir.substr(0, pos);
    if (part.size() == 2 && part[1] == L':') continue;  // drive root
    // The result of MakeDirectory is not checked; the final DirectoryExists decides.
    if (!DirectoryExists(part)) MakeDirectory(part);
  }
  return DirectoryExists(dir);
}

}  // namespace lumora
