// What the debug window shows: its columns, the power and idle texts and
// the cells of a task row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug_view.h"

namespace lumora {
namespace {

// Titles and widths are gathered in the same order, so the test checks both that the columns come
// in this order and that only the eighth column is wide (280 against 70).
TEST(DebugView, EightColumnsTheLastOneWide) {
  std::vector<std::wstring> titles;
  std::vector<int> widths;
  for (const DebugColumn& column : DebugColumns()) {
    titles.push_back(column.title);
    widths.push_back(column.width);
  }
  EXPECT_EQ((std::vector<std::wstring>{L"step", L"错误等待时间", L"文件状态", L"错误次数",
                                       L"已下载大小", L"总大小", L"服务器路径", L"文件名"}),
            titles);
  EXPECT_EQ((std::vector<int>{70, 70, 70, 70, 70, 70, 70, 280}), widths);
}

TEST(DebugView, PowerWithTwoDecimals) {
  const std::pair<double, const wchar_t*> cases[] = {
      {5, L"下载能力:5.00"}, {4.5, L"下载能力:4.50"}, {4.0095, L"下载能力:4.01"},
      {1, L"下载能力:1.00"}, {0, L"下载能力:0.00"},
  };
  // 4.0095 must read 4.01, so the text is rounded to two decimals, and 0 still shows both
  // decimals; the streamed power names the failing case.
  for (const auto& [power, text] : cases) EXPECT_EQ(text, DebugPowerText(power)) << power;
}

TEST(DebugView, IdleText) {
  EXPECT_EQ(L"闲时下载中", DebugIdleText(true));
  EXPECT_EQ(L"非闲时下载", DebugIdleText(false));
}

TEST(DebugView, RowCellsInColumnOrder) {
  EngineTaskRow row;
  row.state = 2;
  row.stateText = L"下载错误";
  row.errorWait = 3;
  row.errorCount = 7;
  // Both sizes are above the 32-bit range, so the cells must print the whole 64-bit values.
  row.curSize = 5000000000LL;
  row.fullSize = 6000000000LL;
  row.serverUrl = L"http://cdn/a.my";
  row.localPath = L"data/a.bin";
  // The cells follow the column order, so errorWait lands in the second cell and the state text in
  // the third, ahead of the error count.
  EXPECT_EQ((std::vector<std::wstring>{L"2", L"3", L"下载错误", L"7", L"5000000000", L"6000000000",
                                       L"http://cdn/a.my", L"data/a.bin"}),
            DebugRowCells(row));
}

TEST(DebugView, RadioButtonsChooseTheList) {
  EXPECT_EQ(EngineList::kDownload, DebugListOfRadio(1));
  EXPECT_EQ(EngineList::kUnzip, DebugListOfRadio(2));
  EXPECT_EQ(EngineList::kWait, DebugListOfRadio(3));
  // A radio number outside 1 to 3, such as 9, falls back to the download list.
  EXPECT_EQ(EngineList::kDownload, DebugListOfRadio(9));
}

}  // namespace
}  // namespace lumora
