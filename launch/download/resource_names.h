// Names of the files the engine keeps beside a resource path P (all relative
// to the resource root), and the local time stamp some of them carry.
#pragma once

#include <string>

#include "log.h"

namespace lumora {

// "%4.4d-%2.2d-%2.2d-%2.2d-%2.2d-%2.2d-%2.3d": year, month, day, hour,
// minute, second, milliseconds. Content of ".temp" markers and suffix of
// files renamed aside.
std::wstring FormatTimeStamp(const LocalTime& time);

// Unzip types 1, 2 and 3 arrive as P + ".qz".
bool ArrivesCompressed(int unzipType);

// Where a transfer keeps the partial download: P + ".qz.tmp" for
// compressed types, P + ".tmp" otherwise.
std::wstring PartialName(const std::wstring& path, int unzipType);

// Where a finished transfer puts the file: P + ".qz" for compressed types.
std::wstring DownloadedName(const std::wstring& path, int unzipType);

// The file whose presence means the resource is installed: P + ".qz" for
// unzip type 3 (it stays compressed), P otherwise.
std::wstring InstalledName(const std::wstring& path, int unzipType);

// The marker telling the client the server has no such file: P + ".temp".
std::wstring TempMarkerName(const std::wstring& path);

// A file in use, renamed aside: P + ".RenameByOccupy." + stamp.
std::wstring OccupiedName(const std::wstring& path, const std::wstring& stamp);

}  // namespace lumora
