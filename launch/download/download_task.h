// One file (or pack piece) the engine knows about, and one resource pack.
//
// Tasks are shared: the engine's maps hold them, and a running transfer
// thread holds its own reference, so emptying the maps (Reset) never leaves
// a thread with a dangling task. Fields that a transfer thread and the main
// thread both touch are atomics; the text fields (serverUrl, localPath, md5,
// packName) are written only while no transfer runs for the task.
//
// serverUrl is the address to fetch. Tasks with a special address (pack
// pieces, manifests, the self-update, tools) set it; a catalogue entry
// leaves it empty until its first transfer (see catalogueUrl).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "md5_value.h"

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

struct DownloadTask;

// What few tasks carry (pack archives and pieces, the updater): kept out of
// the task itself so that a catalogue entry does not pay for it.
struct TaskExtras {
  // The pack this piece or archive belongs to.
  std::wstring packName;
  // Unpack progress and completion hooks of a pack archive.
  std::function<void(int items, int started)> progressHook;
  std::function<void(DownloadTask& task)> doneHook;
  // Optional check of a complete download, called on the transfer thread
  // with the finished temporary file before it is moved into place; false
  // makes the attempt a failure (the file is deleted, the error counted).
  std::function<bool(const std::wstring& path)> verifyDownload;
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
  // A catalogue entry's address is the CDN base + its idx + ".my": it is
  // built when a transfer starts (serverUrl empty until then), so 300,000
  // entries do not each hold a whole address.
  bool catalogueUrl = false;
  std::atomic<bool> resumed{false};
  // Canonical relative path. Never changed once the task is in an engine
  // map: the catalogue is keyed by a view of this text.
  std::wstring localPath;
  int unzipType = kUnzipNone;
  int64_t ctime = 0;
  std::atomic<int64_t> resumeOffset{0};
  std::atomic<int64_t> curSize{0};
  int64_t fullSize = 0;
  std::atomic<int> errorCount{0};
  std::atomic<int> switchCount{0};
  std::atomic<int> errorWait{0};
  // Server object name: the manifest's 8-bit text as it stands (short
  // names need no allocation).
  std::string idx = "0";
  Md5Value md5;  // from the manifest; empty by default
  bool needFirst = false;
  std::atomic<int> timeoutTicks{0};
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

  // packName and the hooks (TaskExtras): empty unless set. Set them before
  // the task is queued; they never change after.
  const std::wstring& PackName() const { return Extras().packName; }
  const std::function<void(int items, int started)>& ProgressHook() const {
    return Extras().progressHook;
  }
  const std::function<void(DownloadTask& task)>& DoneHook() const { return Extras().doneHook; }
  const std::function<bool(const std::wstring& path)>& VerifyDownload() const {
    return Extras().verifyDownload;
  }
  void SetPackName(std::wstring name) { MutableExtras().packName = std::move(name); }
  void SetProgressHook(std::function<void(int items, int started)> hook) {
    MutableExtras().progressHook = std::move(hook);
  }
  void SetDoneHook(std::function<void(DownloadTask& task)> hook) {
    MutableExtras().doneHook = std::move(hook);
  }
  void SetVerifyDownload(std::function<bool(const std::wstring& path)> check) {
    MutableExtras().verifyDownload = std::move(check);
  }

 private:
  const TaskExtras& Extras() const;
  TaskExtras& MutableExtras();

  std::unique_ptr<TaskExtras> extras_;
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
