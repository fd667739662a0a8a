/*
 * Unpacks a 7z archive with the linked-in ArchiveReader, writing each item through FileTreeSink.
 * ExtractArchive opens the archive and checks every item path before anything is written. The
 * reader then drives the sink one item at a time: BeginItem creates folders or opens a temporary
 * file, Write appends to that file, and EndItem applies the stored time and mode, then renames the
 * file into place or deletes it. The sink records whether any item failed, because the reader
 * reports damaged items through EndItem and still returns kOk.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "archive_path.h"
#include "archive_reader.h"
#include "extract_archive.h"
#include "extract_archive_internal.h"
#include "file_io.h"
#include "text.h"

namespace lumora {
namespace {

using extract_detail::CountStartedItem;

constexpr uint32_t kReadOnly = 0x1;
constexpr uint32_t kUnixExtension = 0x8000;
// Example: 116444736000000000 ticks of 100 ns is 11644473600 seconds.
constexpr uint64_t kUnixEpochTicks = 116444736000000000ull;  // 1970 as FILETIME ticks

// Writes the items the way the launcher does on Windows: folders created,
// files replaced, modification time and attributes applied when stored.
class FileTreeSink final : public ExtractSink {
 public:
  FileTreeSink(std::wstring output_dir, const ArchiveReader& reader, UnpackProgress& progress)
      : output_dir_(std::move(output_dir)), reader_(reader), progress_(progress) {}
  // file_ is still open only when BeginItem succeeded and EndItem never came, that is, when the
  // reader stopped after a refused Write.
  ~FileTreeSink() override {
    // An item the reader never ended (it stops at a refused write) leaves
    // no partial file either.
    if (file_) {
      CloseFile();
      RemoveFile(temp_path_);
      extract_detail::LogItemFailure(progress_, full_path_, item_name_,
                                     static_cast<int>(ItemResult::kDataError),
                                     write_error_ != 0 ? ErrorCause(write_error_) : L"stopped");
    }
  }

  bool failed() const { return failed_; }

  // A false return stops the whole extraction with kAborted. Directories open no file, so their
  // Write calls fall through and EndItem has nothing to close.
  bool BeginItem(uint32_t index) override {
    item_ = &reader_.Item(index);
    const std::wstring name = ItemOutputName(item_->path);
    // Checked for the whole archive before extraction; kept as a guard.
    if (!IsSafeItemPath(name)) return false;
    full_path_ = output_dir_ + name;
    item_name_ = name;
    if (progress_.item_hook) progress_.item_hook(name);
    if (item_->is_dir) {
      CreateDirectories(full_path_);
    } else {
      const std::wstring parent = DirectoryPart(full_path_);
      if (!parent.empty()) CreateDirectories(parent);
      // write_error_ is per item; clearing it here keeps an earlier item's error from failing this
      // one.
      temp_path_ = extract_detail::ItemTempName(full_path_);
      write_error_ = 0;
      file_ = OpenFile(temp_path_, "wb");
      if (!file_) {
        failed_ = true;
        extract_detail::LogItemFailure(progress_, full_path_, item_name_,
                                       static_cast<int>(ItemResult::kDataError), ErrorCause(errno));
        return false;
      }
      // Views arrive in large pieces: hand them to the kernel directly.
      std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    }
    // Counted only once the item's file or folder exists.
    CountStartedItem(progress_);
    return true;
  }

  bool Write(const void* data, size_t size) override {
    if (!file_) return true;
    if (std::fwrite(data, 1, size, file_.get()) == size) return true;
    // fwrite need not set errno, so EIO stands in whenever errno is 0.
    write_error_ = errno != 0 ? errno : EIO;
    return false;
  }

  // The order matters: properties go on through the still-open descriptor, then the file is
  // closed, and only a clean close of a kOk item is renamed over the final name.
  bool EndItem(ItemResult result) override {
    bool written = true;
    if (file_) {
      const int fd = fileno(file_.get());
      if (result == ItemResult::kOk && write_error_ == 0) ApplyStoredProperties(fd);
      if (!CloseFile() && write_error_ == 0) write_error_ = errno != 0 ? errno : EIO;
      written = write_error_ == 0;
      if (written && result == ItemResult::kOk && !RenameFile(temp_path_, full_path_)) {
        write_error_ = errno != 0 ? errno : EIO;
        written = false;
      }
    }
    // A folder whose result is not kOk is also logged as failed; only a file has a temporary copy
    // to delete.
    if (result != ItemResult::kOk || !written) {
      failed_ = true;
      if (!item_->is_dir) RemoveFile(temp_path_);
      extract_detail::LogItemFailure(progress_, full_path_, item_name_, static_cast<int>(result),
                                     written ? std::wstring() : ErrorCause(write_error_));
      // Nothing more fits on a disk that refused a write.
      return written;
    }
    return true;
  }

 private:
  // Disk-full errors map to kExtractDiskFull, which callers can compare against.
  static std::wstring ErrorCause(int error) {
    if (error == ENOSPC || error == EDQUOT) return kExtractDiskFull;
    if (error == ENAMETOOLONG) return L"name too long";
    return Widen(std::strerror(error));
  }

  bool CloseFile() {
    if (!file_) return true;
    // release() empties file_ before fclose, so file_ is null afterwards even when the close
    // fails.
    return std::fclose(file_.release()) == 0;
  }

  void ApplyStoredProperties(int fd) {
    // Times before 1970 are skipped, because the unsigned subtraction would wrap. Example: mtime =
    // kUnixEpochTicks + 15000000 gives ticks 15000000, so tv_sec 1 and tv_nsec 500000000.
    if (item_->mtime_defined && item_->mtime >= kUnixEpochTicks) {
      const uint64_t ticks = item_->mtime - kUnixEpochTicks;
      timespec times[2];
      times[0].tv_sec = 0;
      // UTIME_OMIT leaves the access time as it is.
      times[0].tv_nsec = UTIME_OMIT;
      times[1].tv_sec = static_cast<time_t>(ticks / 10000000);
      times[1].tv_nsec = static_cast<long>(ticks % 10000000) * 100;
      futimens(fd, times);
    }
    if (!item_->attrib_defined) return;
    // Example: attrib 0x81A48000 has the Unix flag; 0x81A4 & 0777 gives mode 0644.
    if (item_->attrib & kUnixExtension) {
      // Permission bits only: set-id bits from an archive are not honoured.
      fchmod(fd, static_cast<mode_t>((item_->attrib >> 16) & 0777));
    } else if (item_->attrib & kReadOnly) {
      // The read-only attribute clears every write bit: 0644 becomes 0444.
      struct stat info;
      if (fstat(fd, &info) == 0) fchmod(fd, info.st_mode & 0555);
    }
  }

  std::wstring output_dir_;
  const ArchiveReader& reader_;
  UnpackProgress& progress_;
  const ArchiveItem* item_ = nullptr;
  std::wstring full_path_;
  std::wstring item_name_;
  std::wstring temp_path_;
  int write_error_ = 0;
  FilePtr file_;
  bool failed_ = false;
};

}  // namespace

int ExtractArchive(const std::wstring& output_dir, UnpackProgressHook hook,
                   UnpackProgress* progress, const std::wstring& archive_path) {
  UnpackProgress fallback;
  // fallback lives until this call returns, so the record is valid for the sink's whole life.
  UnpackProgress& record = extract_detail::StartProgress(std::move(hook), progress, fallback);

  const std::unique_ptr<ArchiveInput> input = OpenArchiveFile(archive_path);
  if (!input) return kExtractCannotOpenFile;
  ArchiveReader reader;
  // Any failed Open, a read error included, is reported as kExtractNotArchive.
  if (reader.Open(*input) != ArchiveStatus::kOk) return kExtractNotArchive;
  const uint32_t count = reader.ItemCount();
  record.item_count = static_cast<int>(count);

  // Refusing here, before any write, means an unsafe archive leaves the output folder untouched.
  for (uint32_t i = 0; i < count; ++i) {
    const std::wstring name = ItemOutputName(reader.Item(i).path);
    if (!IsSafeItemPath(name)) {
      extract_detail::LogUnsafeItemPath(record, archive_path, name);
      return kExtractFailed;
    }
  }

  FileTreeSink sink(WithTrailingSeparator(output_dir), reader, record);
  const ArchiveStatus status = reader.Extract(nullptr, count, sink);
  // Extract returns kOk even when items were damaged, so the sink's own failure flag decides the
  // result.
  return status == ArchiveStatus::kOk && !sink.failed() ? kExtractOk : kExtractFailed;
}

}  // namespace lumora
