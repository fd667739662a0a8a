// What the debug window shows of the download engine: its column titles
// and widths, the power and idle texts, and the cells of one task row.
// Portable.
#pragma once

#include <string>
#include <vector>

#include "update_service.h"

namespace lumora {

struct DebugColumn {
  const wchar_t* title;
  int width;
};
// "step", "错误等待时间", ... "文件名": the last one 280 px, the others 70.
const std::vector<DebugColumn>& DebugColumns();

// "下载能力:" and the power with two decimals.
std::wstring DebugPowerText(double power);
// "闲时下载中" or "非闲时下载".
std::wstring DebugIdleText(bool idle);

// One cell per column: state number, error wait, state text, error count,
// downloaded size, total size, server address, file name.
std::vector<std::wstring> DebugRowCells(const EngineTaskRow& row);

// The radio buttons, by their control identifiers: 1 the download list,
// 2 the unzip list, 3 the wait list; anything else the download list.
EngineList DebugListOfRadio(int id);

inline constexpr wchar_t kStopRefreshText[] = L"停止刷新";
inline constexpr wchar_t kResumeRefreshText[] = L"恢复刷新";

}  // namespace lumora
