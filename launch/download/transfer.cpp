#include "transfer.h"

// The progress callback below is libcurl's classic one, kept on purpose.
#define CURL_DISABLE_DEPRECATION 1
#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "canonical_path.h"
#include "file_io.h"
#include "file_md5.h"
#include "log.h"
#include "resource_names.h"
#include "system_error.h"
#include "text.h"

namespace lumora {
namespace {

// Everything one running transfer keeps; the user data of both callbacks.
struct TransferRun {
  DownloadTask* task = nullptr;
  uint32_t generation = 0;
  CURL* handle = nullptr;
  FilePtr file;
  bool logDownload = false;
  int watchdogTicks = 0;
  std::wstring localPath;
  std::wstring tmpPath;  // the partial file
  std::wstring serverUrl;
  int64_t offset = 0;   // bytes on disk before this transfer
  int64_t written = 0;  // bytes stored by this transfer
  int statusChecked = 0;
  bool discardBody = false;
  bool oversize = false;  // the body ran past the listed size
  // "verifymd5": the stored bytes, hashed as they are written (null when
  // this file is not checked here).
  std::unique_ptr<Md5Hasher> md5;
  bool md5Broken = false;  // the resumed prefix could not be read back
};

// What a transfer found missing on a full disk, for the report.
struct DiskShortage {
  int64_t needed = -1;
  int64_t available = -1;
};

// Stopped from outside: the engine aborted the task, or the watchdog gave
// up on this transfer. The task then belongs to whoever stopped it.
bool Abandoned(const TransferRun& run) {
  return run.task->abort.load() || run.task->generation.load() != run.generation;
}

bool MustStop(const TransferRun& run) { return Abandoned(run) || run.task->preempted.load(); }

// Only a 2xx answer carries the file: a 300 is a choice of redirects, and
// its page installed as the file would pass as a good download.
bool IsFileStatus(long status) { return status >= 200 && status <= 299; }

// The body of an error response (a 404 page, a 500 page) must not land in
// the partial file, or the next attempt would resume after it.
bool DiscardThisBody(TransferRun& run) {
  if (!run.statusChecked) {
    long status = 0;
    curl_easy_getinfo(run.handle, CURLINFO_RESPONSE_CODE, &status);
    run.discardBody = !IsFileStatus(status);
    run.statusChecked = 1;
  }
  return run.discardBody;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& run = *static_cast<TransferRun*>(user);
  DownloadTask& task = *run.task;
  if (MustStop(run) || !run.file) return 0;
  const size_t bytes = size * count;
  if (DiscardThisBody(run)) return bytes;
  if (run.logDownload) LogDownload(L"文件写入数据:" + run.localPath);
  if (task.notifyClient.load()) task.notifyPending = true;
  task.timeoutTicks = run.watchdogTicks;
  // A server sending more than the listed size (broken or hostile) would
  // otherwise fill the disk before the size check at the end.
  const int64_t fullSize = task.fullSize;
  if (fullSize > 0 && run.offset + run.written + static_cast<int64_t>(bytes) > fullSize) {
    run.oversize = true;
    return 0;
  }
  errno = 0;
  const size_t stored = std::fwrite(data, 1, bytes, run.file.get());
  std::fflush(run.file.get());
  run.written += static_cast<int64_t>(stored);
  if (run.md5) run.md5->Update(data, stored);
  task.curSize = run.offset + run.written;
  if (stored < bytes) {
    task.lastSystemError = LastWriteError(run.tmpPath, bytes - stored);
    LogError(L"下载错误,写入的文件大小和接收到的数据大小不一致,本地路径是:" + run.localPath +
             L",服务器路径是:" + run.serverUrl);
    return 0;
  }
  return stored;
}

int OnProgress(void* user, double, double, double, double) {
  auto& run = *static_cast<TransferRun*>(user);
  if (Abandoned(run)) return 1;
  run.task->curSize = run.offset + run.written;
  return run.task->preempted.load() ? 1 : 0;
}

// "verifymd5": a plain file is checked as it will be installed; an LZARI
// download is checked by the unpacker once decoded. Types 3 and 4 are
// installed in forms the manifests do not hash.
bool ChecksMd5(const DownloadTask& task) {
  return task.verifyMd5.load() && !task.md5.empty() && task.unzipType == kUnzipNone;
}

bool Md5Verified(TransferRun& run) {
  if (!run.md5) return true;
  const std::string hex = run.md5Broken ? std::string() : run.md5->FinishHex();
  if (!hex.empty() && Md5Matches(run.task->md5.Text(), hex)) return true;
  LogError(L"文件md5校验失败,下载错误:" + run.localPath + L",清单md5=" + run.task->md5.Text() +
           L",实际md5=" + Widen(hex));
  return false;
}

// A file that does not fit is not started: filling the disk to its last
// byte would take the log and the installed list down with it, and every
// retry would fetch the same bytes only to fail at the same place.
// Checked before the partial file is opened, with `onDisk` bytes of it
// already stored; false (the task's error set) when the rest does not fit.
bool RoomForTheRest(DownloadTask& task, const std::wstring& root, int64_t onDisk,
                    DiskShortage* shortage) {
  const int64_t still = task.fullSize - onDisk;
  if (task.fullSize <= 0 || still <= 0) return true;
  const int64_t available = AvailableDiskBytes(root);
  if (available < 0 || available >= still + kDiskReserveBytes) return true;
  task.lastSystemError = DiskFullError();
  shortage->needed = still;
  shortage->available = available;
  return false;
}

bool PathExists(const std::wstring& path) { return FileExists(path) || DirectoryExists(path); }

std::wstring Number(int64_t value) { return std::to_wstring(value); }

void WriteTempMarker(const std::wstring& path) {
  CreateDirectories(DirectoryPart(path));
  const std::string stamp = ToAnsi(FormatTimeStamp(SystemLocalTime()));
  FilePtr marker = OpenFile(path, "wb");
  if (marker) std::fwrite(stamp.data(), 1, stamp.size(), marker.get());
}

void CloseFile(TransferRun& run) {
  if (!run.file) return;
  std::fflush(run.file.get());
  run.file.reset();
  if (run.logDownload) LogDownload(L"关闭文件:" + run.localPath);
}

// Moves the finished partial file into place; an occupied target is renamed
// aside first. Returns 0 or kTransferMoveFailed (even when a second try
// after the rename worked, so the task is fetched again).
int MoveIntoPlace(TransferRun& run, TransferEnvironment& env, const std::wstring& tmp,
                  const std::wstring& target) {
  if (PathExists(target)) env.DeleteResourceFile(target);
  if (RenameFile(tmp, target)) return kTransferOk;
  const int error = LastSystemError();
  const bool stillThere = PathExists(target);
  LogError(L"不能正确下载，请确保该文件不被其他应用占用,LastError:" + Number(error) +
           L",目标文件状态:" + (stillThere ? L"存在" : L"不存在"));
  if (stillThere) {
    const std::wstring aside = OccupiedName(target, FormatTimeStamp(SystemLocalTime()));
    std::wstring message = L"尝试修改被占用的文件名,本地路径是:" + target + L",新文件名是:" + aside;
    if (!RenameFile(target, aside)) {
      message += L",改名失败";
    } else {
      message += L",改名成功,重试MoveFile,";
      message += RenameFile(tmp, target) ? L"重试成功" : L"重试失败";
    }
    LogError(message);
  }
  return kTransferMoveFailed;
}

}  // namespace

std::wstring FailureReason(const DownloadTask& task) {
  const int result = task.lastResult.load();
  const int system = task.lastSystemError.load();
  if (system != 0) return SystemErrorText(system);
  if (result >= 100 && result <= 599) return L"HTTP " + Number(result);
  switch (result) {
    case kTransferSizeMismatch:
      return L"size differs from the listed " + Number(task.fullSize) + L" bytes";
    case kTransferMoveFailed:
      return L"cannot move the file into place";
    case kTransferStalled:
      return L"no data for too long";
    case kTransferMd5Mismatch:
      return L"md5 differs from the listed " + task.md5.Text();
    case kTransferRejected:
      return L"the downloaded file failed its check";
    case kTransferCurlError: {
      const int code = task.lastCurlCode.load();
      return L"transfer error " + Number(code) + L": " +
             WidenAnsi(curl_easy_strerror(static_cast<CURLcode>(code)));
    }
    case kTransferOk:
      return L"not finished";
    default:
      return L"result " + Number(result);
  }
}

int Transfer(DownloadTask* task, TransferEnvironment& env, uint32_t generation) {
  if (!task) {
    LogError(L"文件下载错误,下载文件时候遇到空指针");
    env.LowerPower();
    return kTransferNoTask;
  }
  EnsureCurlGlobalInit();
  TransferRun run;
  run.task = task;
  run.generation = generation;
  run.logDownload = env.LogDownloadEnabled();
  run.watchdogTicks = env.WatchdogTicks();
  run.localPath = task->localPath;
  run.serverUrl = task->serverUrl;
  task->inThread = true;
  task->lastSystemError = 0;
  task->verifyMd5 = env.VerifyMd5();
  if (run.logDownload) {
    LogDownload(L"开始下载逻辑:local=" + run.localPath + L",server=" + run.serverUrl);
  }
  task->state = kTaskDownloading;
  int result = kTransferOk;
  bool finished = false;
  DiskShortage shortage;
  CURLcode curlCode = CURLE_OK;

  const std::wstring root = env.ResourceRoot();
  const std::wstring tmp = root + PartialName(run.localPath, task->unzipType);
  run.tmpPath = tmp;
  task->timeoutTicks = run.watchdogTicks;
  run.handle = env.Handles().Take();

  if (!MustStop(run)) {
    if (!run.handle) {
      result = kTransferNoHandle;
    } else {
      const std::string url = ToAnsi(run.serverUrl);
      curl_easy_setopt(run.handle, CURLOPT_URL, url.c_str());
      if (task->idle.load() == 1) {
        const int64_t limit = env.IdleSpeedLimit();
        curl_easy_setopt(run.handle, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(limit));
        curl_easy_setopt(run.handle, CURLOPT_BUFFERSIZE, env.IdleBufferSize());
        if (run.logDownload) {
          LogDownload(L"闲时下载限速:" + Number(limit) + L"字节/秒,localPath=" + run.localPath);
        }
      } else if (const long buffer = env.TransferBufferSize(); buffer > 0) {
        curl_easy_setopt(run.handle, CURLOPT_BUFFERSIZE, buffer);
      }
      bool resumed = false;
      bool openNew = false;
      if (task->curSize.load() < 1) {
        if (FileExists(tmp)) {
          LogError(L"已下载大小为0,删除本地tmp文件:" + tmp);
          env.DeleteResourceFile(tmp);
        }
        openNew = true;
      } else if (FileExists(tmp)) {
        int64_t size = FileSize(tmp);
        if (size < 0) size = 0;
        const bool room = RoomForTheRest(*task, root, size, &shortage);
        if (room) run.file = OpenFile(tmp, "ab+");
        if (!room) {
          result = task->lastSystemError.load();
        } else if (!run.file) {
          result = kTransferResumeOpenFailed;
        } else {
          if (task->curSize.load() != size) task->curSize = size;
          // The C runtime reports position 0 before the first write in
          // append mode: seek to the end explicitly.
          std::fseek(run.file.get(), 0, SEEK_END);
          curl_easy_setopt(run.handle, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(size));
          resumed = true;
          if (run.logDownload) {
            LogDownload(L"文件需要断点续传,localPath=" + run.localPath + L",已下载大小=" +
                        Number(size));
            LogDownload(L"打开文件:" + run.localPath);
          }
        }
      } else {
        task->curSize = 0;
        openNew = true;
      }
      if (openNew && !RoomForTheRest(*task, root, 0, &shortage)) {
        result = task->lastSystemError.load();
        openNew = false;
      }
      if (openNew) {
        // Folders are made only when the file cannot be created: walking
        // every level of the path for each of thousands of small files
        // costs more than the transfer itself.
        run.file = OpenFile(tmp, "wb");
        int openError = run.file ? 0 : LastSystemError();
        if (!run.file && CreateDirectories(DirectoryPart(tmp))) {
          run.file = OpenFile(tmp, "wb");
          if (!run.file) openError = LastSystemError();
        }
        if (!run.file) {
          task->lastSystemError = openError;
          result = openError;
          if (result <= 0) result = 1;  // never mistaken for success
          LogError(L"下载过程中文件打开失败:" + run.localPath + L"退出下载");
        }
      }
      if (run.file) {
        // Every block is flushed as it arrives (a crash leaves a partial
        // file that can be resumed): stdio buffering would only split each
        // block into two writes.
        std::setvbuf(run.file.get(), nullptr, _IONBF, 0);
        task->resumed = resumed;
        task->resumeOffset = resumed ? task->curSize.load() : 0;
        run.offset = task->resumeOffset.load();
        if (ChecksMd5(*task)) {
          run.md5 = std::make_unique<Md5Hasher>();
          if (run.offset > 0) run.md5Broken = !run.md5->UpdateFromFile(tmp, run.offset);
        }
        // Many transfers run on their own threads: libcurl must not touch
        // the process's signal handlers for each one (it sends with
        // MSG_NOSIGNAL where there are signals; Windows has none).
        curl_easy_setopt(run.handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(run.handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(run.handle, CURLOPT_LOW_SPEED_TIME, 10L);
        curl_easy_setopt(run.handle, CURLOPT_WRITEDATA, &run);
        curl_easy_setopt(run.handle, CURLOPT_WRITEFUNCTION, &OnBody);
        // A kept handle's own connection is what reuse is for.
        if (!env.Handles().Reuses()) curl_easy_setopt(run.handle, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(run.handle, CURLOPT_PROGRESSDATA, &run);
        curl_easy_setopt(run.handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(run.handle, CURLOPT_PROGRESSFUNCTION, &OnProgress);
        if (!MustStop(run)) {
          curlCode = curl_easy_perform(run.handle);
          long status = 0;
          if (curlCode == CURLE_RANGE_ERROR &&
              curl_easy_getinfo(run.handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
              status != 0 && !IsFileStatus(status)) {
            // libcurl refuses any answer to a resumed request that lacks a
            // range, error pages included: judge those by their status.
            result = static_cast<int>(status);
          } else if (run.oversize) {
            LogError(L"下载大小和完整大小不相同,下载错误:" + run.localPath +
                     L",服务器发送的数据超过了" + Number(task->fullSize) + L"字节");
            result = kTransferSizeMismatch;
          } else if (curlCode != CURLE_OK) {
            result = kTransferCurlError;
            LogError(L"文件下载失败,错误码" + Number(curlCode) + L",错误信息" +
                     WidenAnsi(curl_easy_strerror(curlCode)) + L",文件路径是:" + run.localPath);
          } else if (curl_easy_getinfo(run.handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
                     status == 0) {
            result = kTransferNoStatus;
          } else if (!IsFileStatus(status)) {
            result = static_cast<int>(status);
          } else if (task->fullSize != 0 && task->curSize.load() != task->fullSize) {
            LogError(L"下载大小和完整大小不相同,下载错误:" + run.localPath);
            result = kTransferSizeMismatch;
          } else if (CloseFile(run); !Md5Verified(run)) {
            result = kTransferMd5Mismatch;
          } else if (task->VerifyDownload() && !task->VerifyDownload()(tmp)) {
            // Checked before the move: a refused file never sits under its
            // final name.
            LogError(L"下载文件校验失败,下载错误:" + run.localPath);
            result = kTransferRejected;
          } else {
            const std::wstring target = root + DownloadedName(run.localPath, task->unzipType);
            const int next = (task->unzipType == kUnzipLzari || task->unzipType == kUnzipPack ||
                              task->unzipType == kUnzipUiPackage)
                                 ? kTaskAwaitingUnzip
                                 : kTaskDownloaded;
            result = MoveIntoPlace(run, env, tmp, target);
            if (result == kTransferOk) {
              finished = true;
              if (!Abandoned(run)) task->state = next;
            }
          }
        }
      }
    }
  }
  CloseFile(run);
  env.Handles().Give(run.handle);
  run.handle = nullptr;

  if (!Abandoned(run)) {
    // A server that ignores the range of a resumed request can never finish
    // the partial file: start over, as for 416.
    const bool rangeRefused = result == kTransferCurlError && curlCode == CURLE_RANGE_ERROR;
    if (!finished && task->preempted.load()) {
      LogDebug(
          L"文件由于其他的客户端请求而退出下载线程,并且标记为需要移动到闲时下载列表,localpath=" +
          run.localPath);
      task->state = kTaskWaiting;
      task->errorCount = 0;
      task->errorWait = 0;
      task->moveToIdle = true;
    } else if (result != kTransferOk) {
      if (result == 404) {
        WriteTempMarker(root + TempMarkerName(run.localPath));
        LogError(L"文件下载状态异常,错误码404,服务器端文件不存在,本地路径是:" + run.localPath +
                 L",服务器路径是:" + run.serverUrl + L",已生成temp文件");
      } else if (result == 416 || rangeRefused) {
        LogError(L"文件下载状态异常,错误码416,文件断点续传异常,本地路径是:" + run.localPath +
                 L",服务器路径是:" + run.serverUrl + L",已删除tmp文件重新下载");
      }
      if (result == 404 || result == 416 || rangeRefused || result == kTransferSizeMismatch ||
          result == kTransferMd5Mismatch || result == kTransferRejected) {
        task->curSize = 0;
        env.DeleteResourceFile(tmp);
      }
      LogError(L"文件下载错误,local=" + root + run.localPath + L",url=" + run.serverUrl +
               L",ErrorCode:" + Number(result));
      env.LowerPower();
      task->lastResult = result;
      task->lastCurlCode = static_cast<int>(curlCode);
      if (IsDiskFullError(task->lastSystemError.load())) {
        if (shortage.needed < 0) {
          shortage.needed = task->fullSize > 0 ? task->fullSize - task->curSize.load() : 0;
          shortage.available = AvailableDiskBytes(root);
        }
        env.ReportDiskFull(run.localPath, shortage.needed, shortage.available);
        // No server can help, and retrying at once only fills the log: the
        // task waits, without a count toward the server switch.
        task->errorWait = kDiskFullWaitTicks;
      } else {
        task->errorCount = task->errorCount.load() + 1;
      }
      task->state = kTaskFailed;
    } else {
      env.RaisePower();
      env.ReportStored(run.localPath);
      // Done before it could give way: nothing is left to give up.
      task->preempted = false;
    }
    task->timeoutTicks = run.watchdogTicks;
  }
  // inThread is cleared by the caller: a transfer thread clears it only
  // once the engine no longer counts it as running.
  return result;
}

}  // namespace lumora
