// Joining the downloaded pieces of a pack into its archive.
#pragma once

#include <functional>
#include <string>

#include "download_task.h"

namespace lumora {

enum class JoinResult {
  kOk,
  kNoPieces,      // the pack lists no pieces
  kPieceMissing,  // a piece file is not on disk (nothing was joined)
  kWriteFailed,   // the archive could not be written
  kStopped,       // `stopping` said so; the archive is incomplete
};

// The archive of `pack`: resource root + its name.
std::wstring PackArchivePath(const std::wstring& root, const ResourcePack& pack);

// Deletes the old archive (through `deleteFile`, which may rename a file in
// use aside), then joins the piece files (resource root + each piece's
// localPath) in list order into the archive and deletes each piece once it
// has been copied. Every piece is checked before anything is touched, so a
// missing piece leaves the others in place for another try. `failedPath`
// names the file that failed. `stopping`, when given, is asked between
// blocks: a join of tens of megabytes must not hold up a stop.
JoinResult JoinPackPieces(const std::wstring& root, const ResourcePack& pack,
                          const std::function<bool(const std::wstring& path)>& deleteFile,
                          std::wstring* failedPath,
                          const std::function<bool()>& stopping = nullptr);

}  // namespace lumora
