/*
 * Joins a pack's downloaded piece files into one archive under the resource root. JoinPackPieces
 * checks every piece first and clears the old archive through the caller's deleter. It then
 * renames the first piece into place or, failing that, copies it. The rest are appended in list
 * order, and each is removed only after its copy is flushed. AppendFile copies in 256 KiB blocks,
 * asking the stop callback before each.
 */
#include "pack_integration.h"

#include <cstdio>
#include <vector>

#include "file_io.h"

namespace lumora {
namespace {

// Large blocks: a first pack is tens of megabytes.
constexpr size_t kCopyBlock = 256 * 1024;

enum class CopyResult { kOk, kFailed, kStopped };

// A read shorter than the block ends the copy: it is end of file unless the stream's error flag is
// set. Example: a 600 KiB file reads 256, 256, then 88 KiB; an empty file ends with kOk after one
// read.
CopyResult AppendFile(std::FILE* out, const std::wstring& path,
                      const std::function<bool()>& stopping) {
  FilePtr in = OpenFile(path, "rb");
  if (!in) return CopyResult::kFailed;
  std::vector<char> block(kCopyBlock);
  for (;;) {
    if (stopping && stopping()) return CopyResult::kStopped;
    const size_t got = std::fread(block.data(), 1, block.size(), in.get());
    if (got > 0 && std::fwrite(block.data(), 1, got, out) != got) return CopyResult::kFailed;
    if (got < block.size())
      return std::ferror(in.get()) == 0 ? CopyResult::kOk : CopyResult::kFailed;
  }
}

}  // namespace

std::wstring PackArchivePath(const std::wstring& root, const ResourcePack& pack) {
  return root + pack.finishname;
}

JoinResult JoinPackPieces(const std::wstring& root, const ResourcePack& pack,
                          const std::function<bool(const std::wstring& path)>& deleteFile,
                          std::wstring* failedPath, const std::function<bool()>& stopping) {
  if (pack.pieces.empty()) return JoinResult::kNoPieces;
  for (const TaskPtr& piece : pack.pieces) {
    if (!piece || !FileExists(root + piece->localPath)) {
      if (failedPath) *failedPath = piece ? root + piece->localPath : std::wstring();
      return JoinResult::kPieceMissing;
    }
  }
  const std::wstring archive = PackArchivePath(root, pack);
  deleteFile(archive);
  CreateDirectories(DirectoryPart(archive));

  // The first piece becomes the archive; the others are appended to it.
  const std::wstring first = root + pack.pieces.front()->localPath;
  // The fallback opens with "wb", so it starts from an empty archive; the piece is removed only
  // after the flush succeeds.
  if (!RenameFile(first, archive)) {
    FilePtr out = OpenFile(archive, "wb");
    const CopyResult copied = out ? AppendFile(out.get(), first, stopping) : CopyResult::kFailed;
    if (copied == CopyResult::kStopped) return JoinResult::kStopped;
    if (copied != CopyResult::kOk || std::fflush(out.get()) != 0) {
      if (failedPath) *failedPath = archive;
      return JoinResult::kWriteFailed;
    }
    out.reset();
    RemoveFile(first);
  }
  if (pack.pieces.size() == 1) return JoinResult::kOk;

  FilePtr out = OpenFile(archive, "ab");
  if (!out) {
    if (failedPath) *failedPath = archive;
    return JoinResult::kWriteFailed;
  }
  for (size_t i = 1; i < pack.pieces.size(); ++i) {
    const std::wstring piece = root + pack.pieces[i]->localPath;
    const CopyResult copied = AppendFile(out.get(), piece, stopping);
    if (copied == CopyResult::kStopped) return JoinResult::kStopped;
    if (copied != CopyResult::kOk || std::fflush(out.get()) != 0) {
      if (failedPath) *failedPath = piece;
      return JoinResult::kWriteFailed;
    }
    RemoveFile(piece);
  }
  // release hands the FILE to fclose so FilePtr does not close it again; fclose's own flush can
  // still fail.
  if (std::fclose(out.release()) != 0) {
    if (failedPath) *failedPath = archive;
    return JoinResult::kWriteFailed;
  }
  return JoinResult::kOk;
}

}  // namespace lumora
