/*
 * Keeps the main window's size on Windows. The work area is the screen less the taskbar's
 * thickness, and a given size can be centred in it. Sizes are written through WriteSize to
 * config.ini under the data directory, and each failure is logged. Maximise and restore send the
 * system command and then save the resulting outer size as both ScreenSize and TextScreenSize.
 */
#include "window_size_win.h"

#include <shellapi.h>

#include <string>

#include "data_dir.h"
#include "launcher_app_win.h"
#include "log.h"
#include "profile_file.h"
#include "skin_access_win.h"
#include "window_rules.h"

namespace lumora {
namespace {

void WriteSize(const wchar_t* section, const std::wstring& text) {
  const std::wstring& data_dir = GetDataDir();
  // Without a data directory the relative name would land in whatever the
  // current folder is, the launcher's own config.ini among the candidates.
  if (data_dir.empty()) {
    LogError(std::wstring(L"没有数据目录,无法保存") + section + L":" + text);
    return;
  }
  const std::wstring path = data_dir + L"config.ini";
  // GetLastError is read right after the failed write, so the logged code belongs to it.
  if (!WriteProfileValue(path, section, L"size", text)) {
    LogError(L"保存窗体大小失败:" + path + L"," + section + L"=" + text + L",错误码:" +
             std::to_wstring(GetLastError()));
  }
}

void SaveOuterSize() {
  RECT rect;
  if (!GetWindowRect(App().main_window, &rect)) return;
  SaveWindowSize(rect.right - rect.left, rect.bottom - rect.top);
  // In web mode SaveWindowSize writes nothing, but TextScreenSize is still written here.
  SaveTextScreenSize(rect.right - rect.left, rect.bottom - rect.top);
}

}  // namespace

SIZE WorkAreaSize() {
  SIZE size{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  APPBARDATA bar{};
  bar.cbSize = sizeof bar;
  // Only the taskbar's thickness on its edge is subtracted. When the query fails, the full screen
  // size is used.
  if (SHAppBarMessage(ABM_GETTASKBARPOS, &bar)) {
    if (bar.uEdge == ABE_TOP || bar.uEdge == ABE_BOTTOM) {
      size.cy -= bar.rc.bottom - bar.rc.top;
    } else {
      size.cx -= bar.rc.right - bar.rc.left;
    }
  }
  return size;
}

void MoveMainWindowCentred(int width, int height) {
  const SIZE work = WorkAreaSize();
  const AreaRect place = CentredIn(work.cx, work.cy, width, height);
  MoveWindow(App().main_window, place.left, place.top, place.Width(), place.Height(), TRUE);
}

void SaveWindowSize(int width, int height) {
  // A too-small size is still written first. The window is then moved to the full work area, and
  // TextScreenSize becomes the whole screen, not the work area.
  const WindowSizeSave plan = PlanWindowSizeSave(width, height, App().params.webMode == 1);
  if (!plan.write) return;
  WriteSize(L"ScreenSize", plan.text);
  if (!plan.correct) return;
  LogError(L"检测到需要保存的窗体大小过小,宽度:" + std::to_wstring(width) + L",高度:" +
           std::to_wstring(height) + L",修正为全屏大小");
  const SIZE work = WorkAreaSize();
  MoveMainWindowCentred(work.cx, work.cy);
  SaveTextScreenSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

void SaveTextScreenSize(int width, int height) {
  WriteSize(L"TextScreenSize", WindowSizeText(width, height));
}

void MaximiseMainWindow() {
  SendMessageW(App().main_window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  // SendMessageW waits until the command has been handled, so the outer size is read after the
  // maximise.
  SaveOuterSize();
}

void RestoreMainWindow() {
  SendMessageW(App().main_window, WM_SYSCOMMAND, SC_RESTORE, 0);
  SaveOuterSize();
}

}  // namespace lumora
