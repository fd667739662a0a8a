// The launcher's stage, 0 to 11; every change is logged with its name.
#pragma once

#include <string>

namespace lumora {

enum LaunchStage : int {
  kStageInit = 0,            // "初始化阶段"
  kStageDownload = 1,        // "普通下载阶段"
  kStageFirstPack = 2,       // "下载首包阶段"
  kStageJoinPack = 3,        // "整合首包阶段"
  kStageUnpackPack = 4,      // "解压首包阶段"
  kStageClientStart = 5,     // "客户端启动阶段"
  kStageClientShown = 6,     // "客户端启动完毕阶段"
  kStageSelfUpdate = 7,      // "微端自更新阶段"
  kStageSelfDownload = 8,    // "微端自更新下载阶段"
  kStageCompare = 9,         // "比对版本信息阶段"
  kStageUiUpdate = 10,       // "UI更新阶段"
  kStageBrightPending = 11,  // "点亮客户端预处理阶段"
};

// The logged name; empty for a value outside 0..11.
std::wstring StageName(int stage);

}  // namespace lumora
