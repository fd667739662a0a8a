// Turning a finished download into its final form: an LZARI file decoded
// beside itself, a pack archive extracted into its folder, the UI package
// decoded in place.
//
// Unpack runs on the unzip thread, on the update flow's thread (the two
// manifests) and on the integration threads (packs), possibly at the same
// time for different tasks. LZARI decodes take EngineLock() for their whole
// length, so only one runs at a time; archive extraction does not.
#pragma once

#include <string>

#include "download_task.h"
#include "extract_archive.h"

namespace lumora {

// What Unpack needs from the application around it. The calls may come
// from any of the threads above at once.
class UnpackEnvironment {
 public:
  virtual ~UnpackEnvironment() = default;

  // The resource root, ending with a separator.
  virtual std::wstring ResourceRoot() = 0;
  // The engine's file deletion (a file in use is renamed aside and deleted
  // later). True when nothing is left at `path`.
  virtual bool DeleteResourceFile(const std::wstring& path) = 0;
  // Decodes the UI resource package at `path` (the launcher decodes it
  // into its own folder with DecodeBinaryFile, ui_package.h). The default
  // decodes nothing and fails.
  virtual bool DecodeUiPackage(const std::wstring& path) { return false; }
  // Extracts a 7z archive; ExtractArchive by default (through 7zra.dll on
  // Windows). Returns an ExtractResult (0 success, 1..6 failures);
  // `progress` names the first failed item and its cause.
  virtual int ExtractPack(const std::wstring& outputDir, const std::wstring& archivePath,
                          const DownloadTask& task, UnpackProgress& progress);
  // The disk filled up while `localPath` was decoded or extracted:
  // `needed` bytes were wanted (-1: not known, as for a pack), `available`
  // were free. The launcher shows it on the status line until the file is
  // stored (the engine's disk-full report).
  virtual void ReportDiskFull(const std::wstring& localPath, int64_t needed, int64_t available) {}
  // `localPath` is unpacked into place: a disk-full report for it is over.
  virtual void ReportStored(const std::wstring& localPath) {}
  // The unzip thread has finished with `task` (unpacked, or failed): the
  // engine can finish it at once instead of at its next tick.
  virtual void Unpacked(const TaskPtr& task) {}
};

// Unpacks `task` by its unzip type:
// - 1: root + path + ".qz" decoded through path + ".ztemp" into the path;
// - 2: the archive root + path extracted into the folder of its path
//      (lower case), then deleted; on a full disk the archive is kept, the
//      failure is reported through ReportDiskFull and the task's
//      lastSystemError is the system's disk-full code, so the caller can
//      extract it again once there is room;
// - 4: root + path decoded in place by the UI package decoder.
// On success the task goes to state 7 (kTaskUnzipped), its doneHook runs
// and the result is true. On failure the error is logged, the task goes to
// state 2 (kTaskFailed, so the engine fetches it again) and the result is
// false; a path that would leave the resource root fails the same way,
// before anything is touched. Any other unzip type gives false and leaves
// the state alone.
bool Unpack(DownloadTask& task, UnpackEnvironment& env);

}  // namespace lumora
