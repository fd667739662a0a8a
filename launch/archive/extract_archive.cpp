/*
 * Holds the bookkeeping that both ExtractArchive versions share: choosing and resetting the
 * progress record, counting started items for the hook, and logging refused paths and failed
 * items. Only the first failure is kept in failed_item and failure; later ones are only logged.
 * StartProgress must run first, so that a reused record does not carry counters or a failure over
 * from an earlier call.
 */
#include "extract_archive_internal.h"

#include "log.h"
#include "safe_path.h"
#include "text.h"

namespace lumora::extract_detail {

UnpackProgress& StartProgress(UnpackProgressHook hook, UnpackProgress* progress,
                              UnpackProgress& fallback) {
  UnpackProgress& record = progress ? *progress : fallback;
  // Only the counters and the failure are reset; item_hook keeps whatever the caller put there.
  record.hook = std::move(hook);
  record.item_count = 0;
  record.items_started = 0;
  record.failed_item.clear();
  record.failure.clear();
  return record;
}

void CountStartedItem(UnpackProgress& progress) {
  ++progress.items_started;
  if (progress.hook) progress.hook(progress.item_count, progress.items_started);
}

void LogUnsafeItemPath(UnpackProgress& progress, const std::wstring& archive_path,
                       const std::wstring& item_path) {
  const std::wstring cause = Widen(PathFaultText(CheckRelativePath(item_path)));
  if (progress.failed_item.empty()) {
    progress.failed_item = item_path;
    progress.failure = cause;
  }
  LogError(L"压缩包内的路径不安全,拒绝解压:" + archive_path + L",路径:" + PrintablePath(item_path) +
           L",原因:" + cause);
}

void LogItemFailure(UnpackProgress& progress, const std::wstring& full_path,
                    const std::wstring& item, int operation_result, const std::wstring& cause) {
  std::wstring line =
      L"解压出错,文件已删除:" + full_path + L",结果码:" + std::to_wstring(operation_result);
  if (!cause.empty()) line += L",原因:" + cause;
  LogError(line);
  if (!progress.failed_item.empty()) return;
  progress.failed_item = item;
  if (!cause.empty()) {
    progress.failure = cause;
  } else if (operation_result == 1) {
    progress.failure = L"unsupported method or encrypted";
  } else if (operation_result == 3) {
    progress.failure = L"CRC error";
  } else {
    progress.failure = L"data error";
  }
}

}  // namespace lumora::extract_detail
