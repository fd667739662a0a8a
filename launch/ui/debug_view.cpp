/*
 * Turns the download engine's debug state into the texts and table cells the debug window shows,
 * without touching any window.
 */
#include "debug_view.h"

#include <cstdio>

namespace lumora {

const std::vector<DebugColumn>& DebugColumns() {
  static const std::vector<DebugColumn> columns = {
      {L"step", 70},       {L"错误等待时间", 70}, {L"文件状态", 70},   {L"错误次数", 70},
      {L"已下载大小", 70}, {L"总大小", 70},       {L"服务器路径", 70}, {L"文件名", 280},
  };
  return columns;
}

// Formats with two decimals into a fixed buffer: 3.14159 gives "下载能力:3.14".
std::wstring DebugPowerText(double power) {
  wchar_t number[64];
  std::swprintf(number, sizeof number / sizeof number[0], L"%.2f", power);
  return std::wstring(L"下载能力:") + number;
}

std::wstring DebugIdleText(bool idle) { return idle ? L"闲时下载中" : L"非闲时下载"; }

// The cell order must match DebugColumns, eight in each: the "step" column holds the state number.
std::vector<std::wstring> DebugRowCells(const EngineTaskRow& row) {
  return {std::to_wstring(row.state),
          std::to_wstring(row.errorWait),
          row.stateText,
          std::to_wstring(row.errorCount),
          std::to_wstring(row.curSize),
          std::to_wstring(row.fullSize),
          row.serverUrl,
          row.localPath};
}

// Identifier 1 and any unknown identifier both fall through to the download list.
EngineList DebugListOfRadio(int id) {
  if (id == 2) return EngineList::kUnzip;
  if (id == 3) return EngineList::kWait;
  return EngineList::kDownload;
}

}  // namespace lumora
