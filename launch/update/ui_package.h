// The UI resource package ("<uiversion>.res"): the skin's files in one
// download. The format is a run of records up to the end of the file:
//
//   offset 0    100 bytes  entry path, 8-bit (ANSI) text, relative to the
//                          folder it is decoded into; padded with NUL bytes
//                          or spaces (cut at the first NUL, trailing spaces
//                          removed); 100 non-NUL bytes are a whole name
//   offset 100  4 bytes    data length n, unsigned little-endian
//   offset 104  n bytes    the file's contents
//
// Entry paths start with the UI version folder ("0.0.0.41/uiconfig.xml").
//
// Reading is split from writing: IndexUiPackage walks the record headers
// and says whether the records fill the file exactly; DecodeBinaryFile
// writes only a package that passes, so a cut or corrupt download changes
// nothing on disk. Any thread; nothing here keeps state between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

inline constexpr size_t kUiPackageNameBytes = 100;
inline constexpr size_t kUiPackageHeaderBytes = 104;

// The name field as stored: cut at the first NUL, trailing spaces removed.
std::string UiPackageNameField(std::string_view field);

// Why an entry path cannot be written under the target folder, in English
// ("absolute path", "leaves its folder (\"..\")", "no file name", ...), or
// "" when it can. The rule is the one for every outside path
// (CheckRelativePath), plus: an entry must name a file, not be empty or end
// in a separator.
std::string UiEntryProblem(std::wstring_view name);

struct UiPackageRecord {
  std::string rawName;  // the 8-bit name as stored (cut and trimmed)
  std::wstring name;    // widened with the ANSI code page
  uint64_t dataOffset = 0;
  uint32_t size = 0;
};

struct UiPackageIndex {
  std::vector<UiPackageRecord> records;  // the complete records, in file order
  // False when the last record is cut short: a header or data that runs
  // past the end of the file. `damage` then says where and how.
  bool intact = true;
  std::string damage;
};

// Reads `size` bytes at `offset` into `out`; false when it cannot.
using UiPackageRead = std::function<bool(uint64_t offset, size_t size, char* out)>;

// Walks the headers of a package of `fileSize` bytes (data is skipped, not
// read). A read failure counts as damage.
UiPackageIndex IndexUiPackage(uint64_t fileSize, const UiPackageRead& read);
// The same over bytes in memory.
UiPackageIndex IndexUiPackageBytes(std::string_view package);

// One record appended to `package`. False (nothing appended) when `name`
// (8-bit) is longer than the 100-byte field, is empty, or ends in a space
// or carries a NUL (the reader would read another name), or the data does
// not fit the 32-bit length.
bool AppendUiPackageRecord(std::string& package, std::string_view name, std::string_view data);

struct UiDecodeOptions {
  // Clears an existing file before its replacement takes the name: the
  // engine's deletion, which renames a file in use aside. Default: the file
  // is removed.
  std::function<bool(const std::wstring& path)> deleteFile;
  // Told of each entry: its name and "" when written, or why it was not.
  std::function<void(const std::wstring& name, const std::string& problem)> onEntry;
};

struct UiDecodeReport {
  int written = 0;
  int refused = 0;  // unsafe entry paths, skipped
  int failed = 0;   // entries that could not be written
  bool damaged = false;
};

// Decodes the package file `package` into `targetDir` (ending with a
// separator; made when missing). Each entry is written beside its target
// under a temporary name and renamed into place when whole; an existing
// target goes through `deleteFile` first. Entries whose path fails
// UiEntryProblem are refused before anything of them is written, and the
// rest of the package is still decoded. Version files ("version.txt", which
// tell later starts that the folder is current) are written last, and only
// when no other entry failed, so a partly written folder is fetched again.
//
// Returns true when the package was read through: every record intact,
// whatever was refused or failed to write (those are logged and counted in
// `report`). Returns false, with the cause logged, when the file is missing
// or cannot be opened, or its records do not fill it exactly (a cut
// download); in that last case nothing is written at all.
bool DecodeBinaryFile(const std::wstring& package, const std::wstring& targetDir,
                      const UiDecodeOptions& options = {}, UiDecodeReport* report = nullptr);

}  // namespace lumora
