#include "unpack.h"

#include <algorithm>
#include <cstdio>

#include "canonical_path.h"
#include "extract_archive.h"
#include "file_io.h"
#include "file_md5.h"
#include "log.h"
#include "lzari.h"
#include "system_error.h"
#include "text.h"
#include "transfer.h"

namespace lumora {
namespace {

bool Fail(DownloadTask& task) {
  task.state = kTaskFailed;
  return false;
}

// No resource is near this size; a header claiming more is corrupt or
// hostile and is refused before anything is written. (The size the manifest
// gives is that of the compressed download, so it cannot bound the output.)
constexpr uint64_t kMaxLzariOutput = uint64_t{1} << 30;

// The length an LZARI file's header claims; -1 when it cannot be read.
int64_t LzariDecodedSize(const std::wstring& path) {
  FilePtr file = OpenFile(path, "rb");
  unsigned char header[4];
  if (!file || std::fread(header, 1, 4, file.get()) != 4) return -1;
  return static_cast<int64_t>(header[0]) | static_cast<int64_t>(header[1]) << 8 |
         static_cast<int64_t>(header[2]) << 16 | static_cast<int64_t>(header[3]) << 24;
}

bool UnpackLzari(DownloadTask& task, UnpackEnvironment& env) {
  const std::wstring src = env.ResourceRoot() + task.localPath + L".qz";
  const std::wstring target = src.substr(0, src.size() - 3);
  const std::wstring tmp = target + L".ztemp";
  RemoveFile(tmp);
  LogDownload(L"开始解压" + task.localPath);
  LZARI decoder;
  const LzariResult decoded = decoder.DecodeFile(src, tmp, kMaxLzariOutput);
  if (decoded == LzariResult::kWriteFailed) {
    // A full disk: the player must hear of it, since the fetch is repeated
    // and fails the same way until there is room.
    const int writeError = LastSystemError();
    const int64_t needed = LzariDecodedSize(src) - std::max<int64_t>(FileSize(tmp), 0);
    const int64_t available = AvailableDiskBytes(DirectoryPart(tmp));
    if (IsDiskFullError(writeError) || (available >= 0 && needed > 0 && available < needed)) {
      env.ReportDiskFull(task.localPath, needed, available);
    }
  }
  if (decoded != LzariResult::kOk) {
    // A missing, cut or undecodable download, or a full disk: the partial
    // output must not take the place of the file. The download goes too,
    // so the retry fetches it afresh.
    LogError(L"解压文件失败:" + src + L",原因:" + Widen(LzariResultText(decoded)));
    RemoveFile(tmp);
    RemoveFile(src);
    return Fail(task);
  }
  LogDownload(L"解压完毕" + task.localPath);
  RemoveFile(src);
  if (task.verifyMd5.load() && !task.md5.empty()) {
    // A decoded file that is not the listed one is a failed download: it is
    // counted like one (retries, then the other server) and never installed.
    std::string hex;
    if (!FileMd5Hex(tmp, &hex) || !Md5Matches(task.md5.Text(), hex)) {
      LogError(L"文件md5校验失败,下载错误:" + task.localPath + L",清单md5=" + task.md5.Text() +
               L",实际md5=" + Widen(hex));
      RemoveFile(tmp);
      task.curSize = 0;
      task.lastResult = kTransferMd5Mismatch;
      task.lastSystemError = 0;
      task.errorCount = task.errorCount.load() + 1;
      return Fail(task);
    }
  }
  if (FileExists(target)) {
    LogError(L"解压文件时,目标文件已经存在,localPath=" + target);
    // The client may hold the old file open: the engine's deletion renames
    // it aside so the new one can take its name.
    env.DeleteResourceFile(target);
  }
  if (!RenameFile(tmp, target)) {
    LogError(L"解压文件失败:" + src);
    RemoveFile(tmp);
    return Fail(task);
  }
  return true;
}

bool UnpackPack(DownloadTask& task, UnpackEnvironment& env) {
  const std::wstring root = env.ResourceRoot();
  const std::wstring archive = root + task.localPath;
  // The pack's folder in canonical (lower-case) form. Only the part below
  // the root is canonicalised: the root is the system's folder as it is
  // spelled, and file systems that heed case would not find it lower-cased.
  const std::wstring relative = CanonicalPath(task.localPath);
  const size_t slash = relative.rfind(L'/');
  const std::wstring outputDir =
      root + (slash == std::wstring::npos ? std::wstring() : relative.substr(0, slash + 1));
  UnpackProgress progress;
  const int result = env.ExtractPack(outputDir, archive, task, progress);
  if (result != kExtractOk) {
    std::wstring message = L"解压文件失败:" + archive + L",targetPath:" + outputDir +
                           L",文件存在状态:" + (FileExists(archive) ? L"存在" : L"不存在") +
                           L",errorCode:" + std::to_wstring(result);
    if (result == kExtractNoLibrary) message += L"，错误原因:微端同级目录找不到7zra.dll";
    LogError(message);
    if (progress.failure == kExtractDiskFull) {
      // The archive is whole and stays: the player is told, and the caller
      // extracts it again once there is room instead of fetching it anew.
      // (Items are written under temporary names, so none is cut short.)
      env.ReportDiskFull(task.localPath, -1, AvailableDiskBytes(outputDir));
      task.lastSystemError = DiskFullError();
    }
    return Fail(task);
  }
  task.lastSystemError = 0;
  RemoveFile(archive);
  env.ReportStored(task.localPath);
  return true;
}

bool UnpackUiPackage(DownloadTask& task, UnpackEnvironment& env) {
  const std::wstring path = env.ResourceRoot() + task.localPath;
  if (!env.DecodeUiPackage(path)) {
    LogError(L"解码文件失败,localpath=" + path);
    return Fail(task);
  }
  return true;
}

}  // namespace

int UnpackEnvironment::ExtractPack(const std::wstring& outputDir, const std::wstring& archivePath,
                                   const DownloadTask& task, UnpackProgress& progress) {
  return ExtractArchive(outputDir, task.ProgressHook(), &progress, archivePath);
}

bool Unpack(DownloadTask& task, UnpackEnvironment& env) {
  const int type = task.unzipType;
  if (type != kUnzipLzari && type != kUnzipPack && type != kUnzipUiPackage) return false;
  // The path comes from the server's manifests; nothing may be written or
  // removed outside the resource root.
  const PathFault fault = CheckRelativePath(CanonicalPath(task.localPath));
  if (fault != PathFault::kNone) {
    LogError(L"解压文件失败,路径不安全:" + PrintablePath(task.localPath) + L",原因:" +
             Widen(PathFaultText(fault)));
    return Fail(task);
  }
  bool ok = false;
  switch (type) {
    case kUnzipLzari:
      ok = UnpackLzari(task, env);
      break;
    case kUnzipPack:
      ok = UnpackPack(task, env);
      break;
    default:
      ok = UnpackUiPackage(task, env);
      break;
  }
  if (!ok) return false;
  task.state = kTaskUnzipped;
  if (task.DoneHook()) task.DoneHook()(task);
  return true;
}

}  // namespace lumora
