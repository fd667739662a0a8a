#include "package_install.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <set>
#include <vector>

#include "archive_path.h"
#include "file_io.h"
#include "file_io_internal.h"
#include "safe_path.h"
#include "text.h"

namespace lumora::updater {
namespace {

// A file of the package on its way into the folder.
struct StagedFile {
  std::wstring name;      // the entry name, "\" separated
  std::wstring target;    // folder + name
  std::wstring staged;    // target + kStagingSuffix
  std::wstring aside;     // where the old target went; empty when there was none
  std::wstring parked;    // where an older backup went meanwhile; empty when none
  bool in_place = false;  // the new file is at `target`
};

std::wstring LocalName(std::wstring name) {
  for (wchar_t& c : name) {
    if (c == L'/') c = L'\\';
  }
  return name;
}

// The two files a player (or support) may want back after an update.
bool KeepsBackup(const std::wstring& name) {
  const std::wstring lower = AsciiLower(name);
  return lower == L"launch.exe" || lower == L"config.ini";
}

std::filesystem::path FileSystemPath(const std::wstring& path) {
  std::wstring forward = path;
  for (wchar_t& c : forward) {
    if (c == L'\\') c = L'/';
  }
  return std::filesystem::u8path(ToUtf8(forward));
}

// Creates the folders of `relative` (a "\" separated folder path) under
// `root`, appending each one it made to `created`, outermost first.
bool CreateFoldersUnder(const std::wstring& root, const std::wstring& relative,
                        std::vector<std::wstring>& created) {
  size_t at = 0;
  while (at < relative.size()) {
    size_t end = relative.find(L'\\', at);
    if (end == std::wstring::npos) end = relative.size();
    const std::wstring folder = root + relative.substr(0, end);
    if (!DirectoryExists(folder)) {
      if (!CreateDirectories(folder)) return false;
      created.push_back(folder);
    }
    at = end + 1;
  }
  return true;
}

// Removes the folders an unsuccessful installation made, innermost first;
// one that holds something else by now stays.
void RemoveFolders(const std::vector<std::wstring>& created) {
  for (size_t i = created.size(); i-- > 0;) {
    std::error_code ignored;
    std::filesystem::remove(FileSystemPath(created[i]), ignored);
  }
}

std::wstring SystemCause(int error) {
  if (error == 0) error = EIO;
  return Widen(std::strerror(error));
}

const wchar_t* ItemResultText(ItemResult result) {
  switch (result) {
    case ItemResult::kOk:
      return L"ok";
    case ItemResult::kUnsupportedMethod:
      return L"unsupported method or encrypted";
    case ItemResult::kDataError:
      return L"data error (damaged package)";
    case ItemResult::kCrcError:
      return L"data error (CRC mismatch)";
  }
  return L"unknown error";
}

const wchar_t* StatusText(ArchiveStatus status) {
  switch (status) {
    case ArchiveStatus::kOk:
      return L"ok";
    case ArchiveStatus::kNotArchive:
      return L"not a 7z archive";
    case ArchiveStatus::kBadArchive:
      return L"damaged or truncated archive";
    case ArchiveStatus::kReadError:
      return L"read error";
    case ArchiveStatus::kOutOfMemory:
      return L"out of memory";
    case ArchiveStatus::kAborted:
      return L"extraction stopped";
    case ArchiveStatus::kBadIndex:
      return L"bad item index";
  }
  return L"unknown error";
}

// Writes every file item under its staging name; directories are created
// as they come. Stops at the first failure and records it.
class StagingSink final : public ExtractSink {
 public:
  StagingSink(const ArchiveReader& reader, const std::wstring& folder)
      : reader_(reader), folder_(folder) {}
  ~StagingSink() override { DropOpenFile(); }

  std::vector<StagedFile>& staged() { return staged_; }
  const std::vector<std::wstring>& created_folders() const { return created_folders_; }
  const std::wstring& error() const { return error_; }

  bool BeginItem(uint32_t index) override {
    const ArchiveItem& item = reader_.Item(index);
    current_ = StagedFile();
    current_.name = LocalName(ItemOutputName(item.path));
    current_.target = folder_ + current_.name;
    if (item.is_dir) {
      if (!CreateFoldersUnder(folder_, current_.name, created_folders_)) {
        return Fail(L"cannot create the folder");
      }
      return true;
    }
    const size_t slash = current_.name.rfind(L'\\');
    if (slash != std::wstring::npos &&
        !CreateFoldersUnder(folder_, current_.name.substr(0, slash), created_folders_)) {
      return Fail(L"cannot create its folder");
    }
    current_.staged = current_.target + kStagingSuffix;
    errno = 0;
    file_ = OpenFile(current_.staged, "wb");
    if (!file_) return Fail(L"cannot create " + current_.staged + L": " + SystemCause(errno));
    return true;
  }

  bool Write(const void* data, size_t size) override {
    if (!file_) return true;
    errno = 0;
    if (std::fwrite(data, 1, size, file_.get()) == size) return true;
    const int error = errno;
    DropOpenFile();
    return Fail(L"cannot write " + current_.staged + L": " + SystemCause(error));
  }

  bool EndItem(ItemResult result) override {
    if (!file_) {
      if (result != ItemResult::kOk) return Fail(ItemResultText(result));
      return true;  // a folder
    }
    errno = 0;
    const bool flushed = std::fflush(file_.get()) == 0;
    const int flush_error = errno;
    // On the disk before it takes the place of the old file: a power cut
    // after the swap must not leave an empty launch.exe.
    if (flushed && result == ItemResult::kOk) SyncFile(file_.get());
    const bool closed = std::fclose(file_.release()) == 0;
    const int close_error = errno;
    if (result != ItemResult::kOk || !flushed || !closed) {
      RemoveFile(current_.staged);
      if (result != ItemResult::kOk) return Fail(ItemResultText(result));
      return Fail(L"cannot write " + current_.staged + L": " +
                  SystemCause(flushed ? close_error : flush_error));
    }
    staged_.push_back(current_);
    return true;
  }

 private:
  bool Fail(const std::wstring& cause) {
    if (error_.empty()) error_ = current_.name + L": " + cause;
    return false;
  }

  void DropOpenFile() {
    if (!file_) return;
    std::fclose(file_.release());
    RemoveFile(current_.staged);
  }

  const ArchiveReader& reader_;
  const std::wstring& folder_;
  StagedFile current_;
  FilePtr file_;
  std::vector<StagedFile> staged_;
  std::vector<std::wstring> created_folders_;
  std::wstring error_;
};

// Refuses the package before anything is written: a name that leaves the
// folder (or that Windows would write elsewhere), a name given twice, or no
// launcher in it.
std::wstring CheckEntryNames(const ArchiveReader& reader) {
  std::set<std::wstring> seen;
  bool has_launcher = false;
  for (uint32_t i = 0; i < reader.ItemCount(); ++i) {
    const ArchiveItem& item = reader.Item(i);
    const std::wstring name = ItemOutputName(item.path);
    const PathFault fault = CheckRelativePath(name);
    if (fault != PathFault::kNone) {
      return PrintablePath(name) + L": refused entry name (" + Widen(PathFaultText(fault)) + L")";
    }
    const std::wstring key = AsciiLower(LocalName(name));
    if (!seen.insert(key).second) return name + L": the package holds this name twice";
    if (!item.is_dir && key == L"launch.exe") has_launcher = true;
  }
  if (!has_launcher) return L"launch.exe: missing from the package";
  return std::wstring();
}

// Moves the old target aside (an older backup is parked, not deleted, until
// the whole package is in) and the staged file into place. On failure the
// file's own steps are undone as far as RollBack cannot; "" on success.
std::wstring SwapIn(StagedFile& file) {
  if (FileExists(file.target)) {
    const bool backup = KeepsBackup(file.name);
    const std::wstring aside = file.target + (backup ? kBackupSuffix : kAsideSuffix);
    if (backup && FileExists(aside)) {
      const std::wstring parked = aside + kAsideSuffix;
      RemoveFile(parked);
      if (!RenameFile(aside, parked)) return L"cannot move the older backup to " + parked;
      file.parked = parked;
    } else {
      RemoveFile(aside);  // left by an interrupted run
    }
    if (!RenameFile(file.target, aside)) return L"cannot move the old file to " + aside;
    file.aside = aside;
  }
  if (!RenameFile(file.staged, file.target)) return L"cannot move the new file into place";
  file.in_place = true;
  return std::wstring();
}

// Puts back every target swapped so far, newest first.
void RollBack(std::vector<StagedFile>& files, size_t swapped) {
  for (size_t i = swapped; i-- > 0;) {
    StagedFile& file = files[i];
    if (!file.aside.empty()) {
      RenameFile(file.aside, file.target);  // replaces the new file when it got in
    } else if (file.in_place) {
      RemoveFile(file.target);
    }
    if (!file.parked.empty()) RenameFile(file.parked, file.target + kBackupSuffix);
  }
}

void RemoveStaged(const std::vector<StagedFile>& files, size_t from) {
  for (size_t i = from; i < files.size(); ++i) RemoveFile(files[i].staged);
}

}  // namespace

InstallOutcome InstallPackage(ArchiveInput& package, const std::wstring& folder) {
  InstallOutcome outcome;
  ArchiveReader reader;
  const ArchiveStatus opened = reader.Open(package);
  if (opened != ArchiveStatus::kOk) {
    outcome.error = std::wstring(L"package: ") + StatusText(opened);
    return outcome;
  }
  outcome.error = CheckEntryNames(reader);
  if (!outcome.error.empty()) return outcome;
  if (!CreateDirectories(folder)) {
    outcome.error = folder + L": cannot create the install folder";
    return outcome;
  }

  StagingSink sink(reader, folder);
  const ArchiveStatus extracted = reader.Extract(nullptr, reader.ItemCount(), sink);
  std::vector<StagedFile>& files = sink.staged();
  if (extracted != ArchiveStatus::kOk || !sink.error().empty()) {
    outcome.error =
        sink.error().empty() ? std::wstring(L"package: ") + StatusText(extracted) : sink.error();
    RemoveStaged(files, 0);
    RemoveFolders(sink.created_folders());
    return outcome;
  }

  for (size_t i = 0; i < files.size(); ++i) {
    StagedFile& file = files[i];
    const std::wstring cause = SwapIn(file);
    if (!cause.empty()) {
      outcome.error = file.name + L": " + cause;
      RollBack(files, i + 1);
      RemoveStaged(files, i);
      RemoveFolders(sink.created_folders());
      return outcome;
    }
  }
  for (const StagedFile& file : files) {
    if (!file.parked.empty()) RemoveFile(file.parked);
    if (!file.aside.empty() && !KeepsBackup(file.name)) RemoveFile(file.aside);
  }
  outcome.ok = true;
  return outcome;
}

}  // namespace lumora::updater
