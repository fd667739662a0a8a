// Crash dump files: their names in the data directory, the dumps earlier
// crashes left there, and where each goes on the dump server. Pure
// functions apart from the folder listing.
#pragma once

#include <string>
#include <vector>

#include "log.h"

namespace lumora {

// month_day_hour_minute_second.dmp from the local time, plain decimal
// without leading zeros ("3_7_9_41_5.dmp").
std::wstring DumpFileName(const LocalTime& time);

// True for names DumpFileName makes: five groups of one or two digits
// joined by "_", then ".dmp".
bool IsDumpFileName(const std::wstring& name);

// A dump is written under its name plus this and renamed when complete, so
// a dump cut short never passes for a whole one.
constexpr wchar_t kDumpPartSuffix[] = L".tmp";

// The complete dumps in `dataDir` (ending with a separator), as full paths
// in name order; empty when the folder cannot be read.
std::vector<std::wstring> PendingDumps(const std::wstring& dataDir);
// Dumps cut short (a crash while writing one), as full paths.
std::vector<std::wstring> UnfinishedDumps(const std::wstring& dataDir);

// "pavex/dump/" + the launcher's version number + "/" + the file name.
std::wstring DumpRemotePath(int launcherVersion, const std::wstring& fileName);

// The folders of a remote path, outermost first, each as a path from the
// root: "a/b/c.dmp" gives "a", "a/b".
std::vector<std::wstring> RemoteFolders(const std::wstring& remotePath);

}  // namespace lumora
