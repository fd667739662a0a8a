/*
 * Builds the names of the files kept beside a resource path by appending suffixes chosen from the
 * unzip type, and formats the local time stamp that markers and renamed-aside files carry.
 */
#include "resource_names.h"

#include <cwchar>

#include "download_task.h"

namespace lumora {

std::wstring FormatTimeStamp(const LocalTime& time) {
  wchar_t text[64];
  // The precision fields force zero padding, so the year always has four digits and a millisecond
  // value of 5 prints as 005.
  std::swprintf(text, sizeof text / sizeof text[0], L"%4.4d-%2.2d-%2.2d-%2.2d-%2.2d-%2.2d-%2.3d",
                time.year, time.month, time.day, time.hour, time.minute, time.second,
                time.millisecond);
  return text;
}

bool ArrivesCompressed(int unzipType) {
  return unzipType == kUnzipLzari || unzipType == kUnzipPack || unzipType == kUnzipCompressed;
}

std::wstring PartialName(const std::wstring& path, int unzipType) {
  // Only unzip types none and UI package keep a plain P + ".tmp"; every other type, including any
  // not named here, downloads into P + ".qz.tmp".
  return (unzipType == kUnzipNone || unzipType == kUnzipUiPackage ? path : path + L".qz") + L".tmp";
}

std::wstring DownloadedName(const std::wstring& path, int unzipType) {
  return ArrivesCompressed(unzipType) ? path + L".qz" : path;
}

std::wstring InstalledName(const std::wstring& path, int unzipType) {
  return unzipType == kUnzipCompressed ? path + L".qz" : path;
}

std::wstring TempMarkerName(const std::wstring& path) { return path + L".temp"; }

std::wstring OccupiedName(const std::wstring& path, const std::wstring& stamp) {
  return path + L".RenameByOccupy." + stamp;
}

}  // namespace lumora
