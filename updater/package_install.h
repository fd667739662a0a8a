// Installing the launcher package into a folder so that a failure at any
// point leaves the folder as it was:
//   1. every entry name is checked first: names that would leave the folder,
//      repeated names and a package without "launch.exe" are refused before
//      anything is written;
//   2. every file is extracted beside its target under a staging name
//      ("<name>.updating") and checked against its CRC;
//   3. only then are the targets swapped in: an existing "launch.exe" or
//      "config.ini" becomes "<name>.rn" (an older backup is replaced), any
//      other existing file is moved aside and removed once all is in place;
//   4. if a swap fails, every target swapped so far is put back.
// The folder is created when missing. Called on the updater's one thread.
#pragma once

#include <string>

#include "archive_reader.h"

namespace lumora::updater {

struct InstallOutcome {
  bool ok = false;
  // "<item>: <cause>" for the first failure, e.g.
  // "launch.exe: data error (CRC mismatch)"; empty on success.
  std::wstring error;
};

// `folder` ends with a separator.
InstallOutcome InstallPackage(ArchiveInput& package, const std::wstring& folder);

// The suffixes, for the tests and the folder's readers.
inline constexpr wchar_t kStagingSuffix[] = L".updating";
inline constexpr wchar_t kBackupSuffix[] = L".rn";
inline constexpr wchar_t kAsideSuffix[] = L".replaced";

}  // namespace lumora::updater
