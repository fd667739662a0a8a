// One file (or pack piece) the engine knows about, and one resource pack.
//
// Tasks are shared: the engine's maps hold them, and a running transfer
// thread holds its own reference, so emptying the maps (Reset) never leaves
// a thread with a dangling task. Fields that a transfer thread and the main
// thread both touch are atomics; the text fields (serverUrl, localPath, md5,
// packName) are written only while no transfer runs for the task.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumora {

// The task's place in its life cycle; also shown in the debug window.
enum TaskState : int {
  kTaskWaiting = 0,        // waiting for a transfer slot
  kTaskDownloading = 1,    // a transfer thread runs
  kTaskFailed = 2,         // the last transfer failed; waiting to retry
  kTaskDone = 3,           // finished; nothing more to do
  kTaskDownloaded = 4,     // downloaded, no unpacking needed
  kTaskAwaitingUnzip = 5,  // downloaded, queued for unpacking
  kTaskUnzipping = 6,      // never set by the engine
  kTaskUnzipped = 7,       // unpacked
};

// "等待中", "下载中", ... ; "未知状态" for anything else.
const wchar_t* TaskStateText(int state);

enum UnzipType : int {
  kUnzipNone = 0,        // plain file
  kUnzipLzari = 1,       // stored as path + ".qz", decoded to the path
  kUnzipPack = 2,        // pack archive, unpacked with the archive library
  kUnzipCompressed = 3,  // stays path + ".qz"; the client reads it as is
  kUnzipUiPackage = 4,   // UI package, decoded in place
};

struct DownloadTask {
  std::atomic<int> state{kTaskWaiting};
  std::wstring serverUrl;
  std::atomic<bool> abort{false};
  std::atomic<bool> preempted{false};
  std::atomic<bool> moveToIdle{false};
  std::atomic<bool> inThread{false};
  std::atomic<int> idle{0};
  std::atomic<bool> notifyPending{false};
  std::atomic<bool> notifyClient{false};
  bool recordInstalled = true;
  std::atomic<bool> resumed{false};
  std::wstring packName;
  std::wstring localPath;  // canonical relative path
  int unzipType = kUnzipNone;
  int64_t ctime = 0;
  std::atomic<int64_t> resumeOffset{0};
  std::atomic<int64_t> curSize{0};
  int64_t fullSize = 0;
  std::atomic<int> errorCount{0};
  std::atomic<int> switchCount{0};
  std::atomic<int> errorWait{0};
  std::wstring idx = L"0";
  std::wstring md5;
  bool needFirst = false;
  std::function<void(int items, int started)> progressHook;
  std::function<void(DownloadTask& task)> doneHook;
  std::atomic<int> timeoutTicks{0};
  // Optional check of a complete download, called on the transfer thread
  // with the finished temporary file before it is moved into place; false
  // makes the attempt a failure (the file is deleted, the error counted).
  // Set before the task is queued and never changed after.
  std::function<bool(const std::wstring& path)> verifyDownload;
  // Why the last attempt failed, for reports: the transfer result, libcurl's
  // code, and the system error of a failed file creation or write (0: none).
  // Main thread: whether a partial file left by an earlier run was looked
  // for before the first transfer of this run.
  bool partialAdopted = false;
  // Set by each transfer from the "verifymd5" setting; the unpacker checks
  // the decoded file with it.
  std::atomic<bool> verifyMd5{false};
  std::atomic<int> lastResult{0};
  std::atomic<int> lastCurlCode{0};
  std::atomic<int> lastSystemError{0};

  // Bumped by the watchdog to stop the running transfer without touching
  // the task's state; a transfer runs only while the value it started with
  // is current.
  std::atomic<uint32_t> generation{0};
};

using TaskPtr = std::shared_ptr<DownloadTask>;

struct ResourcePack {
  int64_t allsize = 0;
  std::wstring finishname;
  bool first = false;
  // 0 not started, 1 pieces downloading, 3 unpacked, 4 integrating.
  std::atomic<int> state{0};
  std::vector<TaskPtr> pieces;  // in joining order
  size_t count() const { return pieces.size(); }
};

using PackPtr = std::shared_ptr<ResourcePack>;

}  // namespace lumora
