/*
 * Reads the UI resource package in two passes. IndexUiPackage walks the record headers through a
 * read callback without reading the data, and only when that index is intact does DecodeBinaryFile
 * pass each record to PackageWriter. The writer seeks the shared package FILE to the record's
 * offset, copies the bytes into a ".ztemp" file beside the target and renames it into place. Entry
 * paths are checked before anything is written, and version files are held until all other entries
 * are done and then written only if none failed. AppendUiPackageRecord builds packages in the same
 * layout.
 */
#include "ui_package.h"

#include <climits>
#include <cstdio>

#include "file_io.h"
#include "log.h"
#include "safe_path.h"
#include "text.h"

namespace lumora {
namespace {

constexpr char kVersionFileName[] = "version.txt";

// Little-endian: bytes 01 02 00 00 give 513.
uint32_t ReadLe32(const char* bytes) {
  const auto* u = reinterpret_cast<const unsigned char*>(bytes);
  return static_cast<uint32_t>(u[0]) | static_cast<uint32_t>(u[1]) << 8 |
         static_cast<uint32_t>(u[2]) << 16 | static_cast<uint32_t>(u[3]) << 24;
}

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// The entry's last component is "version.txt" (in any case).
bool IsVersionFile(const std::wstring& name) {
  const size_t slash = name.find_last_of(L"\\/");
  const std::wstring last = slash == std::wstring::npos ? name : name.substr(slash + 1);
  return AsciiLower(last) == Widen(kVersionFileName);
}

// The entry under `targetDir`, with the launcher's "\" separators.
std::wstring TargetPath(const std::wstring& targetDir, const std::wstring& name) {
  // Only the characters taken from the entry name are converted; targetDir is kept exactly as
  // given. "a/b.png" becomes "a\b.png" under it.
  std::wstring path = targetDir + name;
  for (size_t i = targetDir.size(); i < path.size(); ++i) {
    if (path[i] == L'/') path[i] = L'\\';
  }
  return path;
}

bool SeekTo(std::FILE* file, uint64_t offset) {
  // fseek takes a long, so an offset above LONG_MAX fails the write instead of being truncated.
  if (offset > static_cast<uint64_t>(LONG_MAX)) return false;
  return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}

// Copies `size` bytes at the package's current position into a new file
// at `tmp`. False (and `tmp` removed) when any step fails.
bool CopyToFile(std::FILE* package, uint32_t size, const std::wstring& tmp) {
  FilePtr out = OpenFile(tmp, "wb");
  if (!out) return false;
  char buffer[64 * 1024];
  uint32_t left = size;
  bool ok = true;
  while (ok && left > 0) {
    // Size 100000 is copied as 65536 and then 34464 bytes.
    const size_t chunk = left < sizeof buffer ? left : sizeof buffer;
    ok = std::fread(buffer, 1, chunk, package) == chunk &&
         std::fwrite(buffer, 1, chunk, out.get()) == chunk;
    left -= static_cast<uint32_t>(chunk);
  }
  // fclose runs even after an earlier failure, and release() keeps FilePtr from closing the file a
  // second time; a failed close counts as a failed copy.
  ok = ok && std::fflush(out.get()) == 0;
  ok = std::fclose(out.release()) == 0 && ok;
  if (!ok) RemoveFile(tmp);
  return ok;
}

class PackageWriter {
 public:
  PackageWriter(std::FILE* package, const std::wstring& targetDir, const UiDecodeOptions& options,
                UiDecodeReport& report)
      : package_(package), targetDir_(targetDir), options_(options), report_(report) {}

  void Write(const UiPackageRecord& record) {
    const std::wstring target = TargetPath(targetDir_, record.name);
    const std::wstring tmp = target + L".ztemp";
    // The parent folder must exist before the temporary file can be created beside the target.
    CreateDirectories(DirectoryPart(target));
    // A seek failure and a copy failure are reported alike, and CopyToFile has already removed any
    // partial temporary file.
    if (!SeekTo(package_, record.dataOffset) || !CopyToFile(package_, record.size, tmp)) {
      LogError(L"文件句柄打开失败:" + target);
      Failed(record, "cannot be written");
      return;
    }
    if (FileExists(target)) {
      // A file the launcher or a viewer holds open is renamed aside by the
      // engine's deletion, which frees the name for the new one.
      if (options_.deleteFile) {
        // Its return value is ignored; the rename below decides success.
        options_.deleteFile(target);
      } else {
        RemoveFile(target);
      }
    }
    if (!RenameFile(tmp, target)) {
      // No ".ztemp" is left beside the target.
      RemoveFile(tmp);
      LogError(L"UI资源文件替换失败:" + target);
      Failed(record, "cannot replace the existing file");
      return;
    }
    ++report_.written;
    // An empty problem tells onEntry that the entry was written.
    if (options_.onEntry) options_.onEntry(record.name, "");
  }

 private:
  // DecodeBinaryFile reads this count to hold back version files.
  void Failed(const UiPackageRecord& record, const std::string& why) {
    ++report_.failed;
    if (options_.onEntry) options_.onEntry(record.name, why);
  }

  std::FILE* package_;
  // These are references, so the writer is valid only while DecodeBinaryFile's arguments and
  // report live.
  const std::wstring& targetDir_;
  const UiDecodeOptions& options_;
  UiDecodeReport& report_;
};

}  // namespace

std::string UiPackageNameField(std::string_view field) {
  // Without a NUL, all 100 bytes are kept: "ab\0  " and "ab  " both give "ab".
  const size_t nul = field.find('\0');
  std::string_view name = field.substr(0, nul);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return std::string(name);
}

std::string UiEntryProblem(std::wstring_view name) {
  // "dir/" is refused: it names a folder, not a file.
  if (name.empty() || IsSeparator(name.back())) return "no file name";
  const PathFault fault = CheckRelativePath(name);
  if (fault != PathFault::kNone) return PathFaultText(fault);
  return "";
}

UiPackageIndex IndexUiPackage(uint64_t fileSize, const UiPackageRead& read) {
  UiPackageIndex index;
  uint64_t at = 0;
  char header[kUiPackageHeaderBytes];
  // When the records fill the file exactly, the loop ends at fileSize; a 0-byte file gives an
  // empty, intact index.
  while (at < fileSize) {
    // Records are numbered from 1 in damage messages.
    const std::string where =
        "record " + std::to_string(index.records.size() + 1) + " at byte " + std::to_string(at);
    // With 50 bytes left this reports "header cut short (50 of 104 bytes)".
    if (fileSize - at < kUiPackageHeaderBytes) {
      index.intact = false;
      index.damage =
          where + ": header cut short (" + std::to_string(fileSize - at) + " of 104 bytes)";
      break;
    }
    if (!read(at, sizeof header, header)) {
      index.intact = false;
      index.damage = where + ": cannot be read";
      break;
    }
    UiPackageRecord record;
    record.rawName = UiPackageNameField(std::string_view(header, kUiPackageNameBytes));
    record.name = FromAnsi(record.rawName);
    record.size = ReadLe32(header + kUiPackageNameBytes);
    record.dataOffset = at + kUiPackageHeaderBytes;
    // Compared by subtraction so that a huge length cannot overflow; dataOffset is at most
    // fileSize because the header check passed.
    if (record.size > fileSize - record.dataOffset) {
      index.intact = false;
      index.damage = where + " (" + record.rawName + "): length " + std::to_string(record.size) +
                     " runs past the end of the file (" +
                     std::to_string(fileSize - record.dataOffset) + " bytes left)";
      break;
    }
    // The data is skipped, and the next header starts right after it.
    at = record.dataOffset + record.size;
    index.records.push_back(std::move(record));
  }
  return index;
}

UiPackageIndex IndexUiPackageBytes(std::string_view package) {
  return IndexUiPackage(package.size(), [package](uint64_t offset, size_t size, char* out) {
    // Written without offset + size so that the check cannot overflow.
    if (offset > package.size() || size > package.size() - offset) return false;
    package.copy(out, size, static_cast<size_t>(offset));
    return true;
  });
}

bool AppendUiPackageRecord(std::string& package, std::string_view name, std::string_view data) {
  // These refusals keep each name readable back unchanged by UiPackageNameField.
  if (name.empty() || name.size() > kUiPackageNameBytes || name.back() == ' ' ||
      name.find('\0') != std::string_view::npos || data.size() > UINT32_MAX) {
    return false;
  }
  std::string header(kUiPackageHeaderBytes, '\0');
  // The unused rest of the name field stays NUL as padding.
  header.replace(0, name.size(), name);
  const auto size = static_cast<uint32_t>(data.size());
  // 513 is stored as 01 02 00 00.
  for (int i = 0; i < 4; ++i) header[kUiPackageNameBytes + i] = static_cast<char>(size >> (8 * i));
  package += header;
  package += data;
  return true;
}

bool DecodeBinaryFile(const std::wstring& package, const std::wstring& targetDir,
                      const UiDecodeOptions& options, UiDecodeReport* report) {
  UiDecodeReport local;
  // The report is reset on every path, including the early failures.
  UiDecodeReport& out = report ? *report : local;
  out = UiDecodeReport();
  LogDebug(L"开始解析UI资源包");
  if (!FileExists(package)) {
    LogError(L"DecodeBinaryFile,文件不存在:" + package);
    return false;
  }
  CreateDirectories(targetDir);
  FilePtr file = OpenFile(package, "rb");
  if (!file) {
    // Nothing was decoded: reporting success would let the launcher take a
    // folder that never got its files.
    LogError(L"DecodeBinaryFile,文件打开失败:" + package);
    return false;
  }
  std::FILE* raw = file.get();
  // A negative size is treated as 0, giving an empty intact index, so the call returns true with
  // nothing written.
  const int64_t size = FileSize(package);
  const UiPackageIndex index =
      IndexUiPackage(size < 0 ? 0 : static_cast<uint64_t>(size),
                     [raw](uint64_t offset, size_t bytes, char* buffer) {
                       // Each read seeks first, since the writer later moves the same FILE's
                       // position.
                       return SeekTo(raw, offset) && std::fread(buffer, 1, bytes, raw) == bytes;
                     });
  if (!index.intact) {
    // A cut download: a file written from it would be short, and whatever
    // came before it would mix two versions. The engine fetches it again.
    out.damaged = true;
    LogError(L"UI资源包已损坏,未写入任何文件:" + package + L",原因:" + FromAnsi(index.damage));
    return false;
  }

  PackageWriter writer(raw, targetDir, options, out);
  std::vector<const UiPackageRecord*> versionFiles;
  // Refused entries count in refused, not failed, so they do not hold back version files.
  for (const UiPackageRecord& record : index.records) {
    const std::string problem = UiEntryProblem(record.name);
    if (!problem.empty()) {
      ++out.refused;
      LogError(L"UI资源包条目路径不安全,已跳过:" + PrintablePath(record.name) + L",原因:" +
               Widen(problem));
      if (options.onEntry) options.onEntry(record.name, problem);
      continue;
    }
    if (IsVersionFile(record.name)) {
      versionFiles.push_back(&record);
      continue;
    }
    writer.Write(record);
  }
  for (const UiPackageRecord* record : versionFiles) {
    // Each version file held back also increments failed, so every later one is held back as well.
    if (out.failed > 0) {
      LogError(L"UI资源包有文件写入失败,不写入版本文件:" + TargetPath(targetDir, record->name));
      ++out.failed;
      if (options.onEntry) options.onEntry(record->name, "held back: another entry failed");
      continue;
    }
    writer.Write(*record);
  }
  // The package is closed before returning true, even when some entries were refused or failed.
  file.reset();
  LogDebug(L"UI资源包解析完毕");
  return true;
}

}  // namespace lumora
