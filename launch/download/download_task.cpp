/*
 * Gives task states their debug-window labels and keeps a task's rarely used extras behind a
 * pointer created on first write.
 */
#include "download_task.h"

namespace lumora {

const wchar_t* TaskStateText(int state) {
  switch (state) {
    case kTaskWaiting:
      return L"等待中";
    case kTaskDownloading:
      return L"下载中";
    case kTaskFailed:
      return L"下载错误";
    case kTaskDone:
      return L"全部完毕";
    case kTaskDownloaded:
      return L"下载完毕";
    case kTaskAwaitingUnzip:
      return L"等待解压缩";
    case kTaskUnzipping:
      return L"解压中";
    case kTaskUnzipped:
      return L"解压完毕";
    default:
      return L"未知状态";
  }
}

const TaskExtras& DownloadTask::Extras() const {
  // Tasks without extras all share this one empty instance, so reading them never allocates.
  static const TaskExtras kNone;
  return extras_ ? *extras_ : kNone;
}

TaskExtras& DownloadTask::MutableExtras() {
  if (!extras_) extras_ = std::make_unique<TaskExtras>();
  return *extras_;
}

}  // namespace lumora
