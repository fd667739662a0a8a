#include "extract_archive_internal.h"

#include "log.h"
#include "safe_path.h"
#include "text.h"

namespace lumora::extract_detail {

UnpackProgress& StartProgress(UnpackProgressHook hook, UnpackProgress* progress,
                              UnpackProgress& fallback) {
  UnpackProgress& record = progress ? *progress : fallback;
  record.hook = std::move(hook);
  record.item_count = 0;
  record.items_started = 0;
  return record;
}

void CountStartedItem(UnpackProgress& progress) {
  ++progress.items_started;
  if (progress.hook) progress.hook(progress.item_count, progress.items_started);
}

void LogUnsafeItemPath(const std::wstring& archive_path, const std::wstring& item_path) {
  LogError(L"压缩包内的路径不安全,拒绝解压:" + archive_path + L",路径:" + PrintablePath(item_path) +
           L",原因:" + Widen(PathFaultText(CheckRelativePath(item_path))));
}

void LogItemFailure(const std::wstring& item_path, int operation_result) {
  LogError(L"解压出错,文件已删除:" + item_path + L",结果码:" + std::to_wstring(operation_result));
}

}  // namespace lumora::extract_detail
