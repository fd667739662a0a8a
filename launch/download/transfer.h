// One HTTP transfer of one DownloadTask: into a partial file (resumed when
// one is left from an earlier attempt), then renamed into place, setting the
// task's next state. Runs on its own thread (one per running task) or
// synchronously (the update flow's manifests).
//
// Stopping: the task's abort and preempted flags, and its generation (the
// watchdog bumps it), are polled by libcurl's callbacks, which libcurl calls
// at least once a second even without data. A transfer stopped by abort or
// by the watchdog leaves the task's state as the stopper set it.
#pragma once

#include <cstdint>
#include <string>

#include "curl_session.h"
#include "download_task.h"

namespace lumora {

// Transfer results (besides 0 for success, the HTTP status for 100..199 and
// 300..599, and a positive system error code for a file that could not be
// created). A body longer than a listed size is stopped as it passes it and
// counts as kTransferSizeMismatch.
enum TransferResult : int {
  kTransferOk = 0,
  kTransferNoHandle = -1,
  kTransferResumeOpenFailed = -2,
  kTransferNoStatus = -4,
  kTransferSizeMismatch = -5,
  kTransferMoveFailed = -6,
  kTransferStalled = -7,      // never returned: recorded by the watchdog
  kTransferMd5Mismatch = -8,  // "verifymd5": the file's md5 is not the listed one
  kTransferRejected = -9,     // the task's verifyDownload refused the complete file
  kTransferCurlError = -1000,
  kTransferNoTask = -99999,
};

// What a transfer needs from the engine.
class TransferEnvironment {
 public:
  virtual ~TransferEnvironment() = default;
  virtual std::wstring ResourceRoot() = 0;  // ends with a separator
  virtual int64_t IdleSpeedLimit() = 0;     // bytes per second, 0 = none
  virtual long IdleBufferSize() = 0;        // receive buffer of idle tasks
  virtual long TransferBufferSize() = 0;    // of the others; 0 = libcurl's
  virtual int WatchdogTicks() = 0;          // timeoutTicks while data flows
  virtual bool LogDownloadEnabled() = 0;    // detailed trace wanted
  virtual HandlePool& Handles() = 0;        // reused or fresh easy handles
  virtual void RaisePower() = 0;            // called on success
  virtual void LowerPower() = 0;            // called on failure
  virtual bool DeleteResourceFile(const std::wstring& path) = 0;
  virtual bool VerifyMd5() { return false; }  // "verifymd5"
  // A transfer failed for want of disk space; `needed` bytes were still
  // to come, `available` were free (-1: not known).
  virtual void ReportDiskFull(const std::wstring& localPath, int64_t needed, int64_t available) {}
  // A transfer of `localPath` succeeded.
  virtual void ReportStored(const std::wstring& localPath) {}
};

// Room a transfer leaves free on the disk beyond the file it stores: the
// log and the installed list must still be writable when a download does
// not fit.
constexpr int64_t kDiskReserveBytes = 256 * 1024;
// Ticks a task waits after failing on a full disk before it tries again.
constexpr int kDiskFullWaitTicks = 20;

// Runs one transfer for `task` (null: logs, lowers the power, returns
// kTransferNoTask). Sets the task's inThread and leaves it set: the caller
// clears it when the transfer no longer counts as running. `generation` is the task's generation
// when the transfer was started; a different value means the watchdog gave up on it.
int Transfer(DownloadTask* task, TransferEnvironment& env, uint32_t generation);

// Why the task's last attempt failed, for reports: "HTTP 404", "disk full",
// "name too long", "transfer error 7: ...".
std::wstring FailureReason(const DownloadTask& task);

}  // namespace lumora
