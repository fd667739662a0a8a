/*
 * Maps a stage number to its logged name through a fixed table of twelve names.
 */
#include "launch_stage.h"

namespace lumora {

std::wstring StageName(int stage) {
  static const wchar_t* const kNames[] = {
      L"初始化阶段",         L"普通下载阶段",     L"下载首包阶段",       L"整合首包阶段",
      L"解压首包阶段",       L"客户端启动阶段",   L"客户端启动完毕阶段", L"微端自更新阶段",
      L"微端自更新下载阶段", L"比对版本信息阶段", L"UI更新阶段",         L"点亮客户端预处理阶段",
  };
  // Out-of-range values give an empty string instead of indexing past the table.
  if (stage < 0 || stage > 11) return {};
  return kNames[stage];
}

}  // namespace lumora
