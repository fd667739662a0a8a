// The links, the taskbar and the firewall bound to the application: the
// rules read the configuration and the start-up parameters, the shell and
// firewall files do the work.
#include "shell_access_win.h"

#include <cstdint>
#include <string>

#include "config_store.h"
#include "data_dir.h"
#include "firewall_session_win.h"
#include "launcher_app_win.h"
#include "log.h"
#include "shell_links_win.h"
#include "shortcut_rules.h"

namespace lumora {
namespace {

// Holds the start-up's COM initialisation result once SetMainThreadComResult records it; both
// firewall calls pass it on, and E_FAIL stands until then.
HRESULT main_thread_com = E_FAIL;  // until the start-up has initialised COM

// Formats all 32 bits as eight lower-case hex digits, most significant nibble first and with
// leading zeros kept. E_FAIL gives "0x80004005" and S_FALSE gives "0x00000001".
std::wstring HexCode(HRESULT code) {
  const uint32_t bits = static_cast<uint32_t>(code);
  std::wstring hex = L"0x";
  for (int shift = 28; shift >= 0; shift -= 4) hex += L"0123456789abcdef"[(bits >> shift) & 0xF];
  return hex;
}

// Read afresh on every call, so each link decision sees the current configuration. webMode is set
// only when the start-up parameter equals 1.
ShortcutSettings ReadShortcutSettings() {
  ConfigStore& config = Config();
  const LauncherApp& app = App();
  ShortcutSettings settings;
  settings.createShortcut = config.GetBool(L"createShortcut");
  settings.createUrlLnk = config.GetBool(L"createUrlLnk");
  settings.createTaskBar = config.GetBool(L"createTaskBar");
  settings.shortcutName = config.GetConfigValue(L"shortcutname");
  settings.webLinkName = config.GetConfigValue(L"weblnkname");
  settings.linkUrl = config.GetConfigValue(L"lnkurl");
  settings.uiVersion = app.settings.ui_version;
  settings.canShortcut = app.params.canshortcut;
  settings.is360Plugin = app.params.is360plugin;
  settings.webMode = app.params.webMode == 1;
  return settings;
}

std::wstring OwnExecutable() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // GetModuleFileNameW returns MAX_PATH when the path was cut short and 0 on failure; both give an
  // empty string rather than a truncated path.
  return std::wstring(path, length < MAX_PATH ? length : 0);
}

// The version numbers the system really has (no compatibility shim).
bool OnTaskbarPinSystem() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  using NumbersFn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
  const auto numbers = ntdll ? reinterpret_cast<NumbersFn>(reinterpret_cast<void*>(
                                   GetProcAddress(ntdll, "RtlGetNtVersionNumbers")))
                             : nullptr;
  // Without ntdll or that export no pin is attempted.
  if (!numbers) return false;
  DWORD major = 0;
  DWORD minor = 0;
  DWORD build = 0;
  numbers(&major, &minor, &build);
  return IsTaskbarPinSystem(major, minor);
}

}  // namespace

void MakeDesktopShortcut(bool relogin) {
  const ShortcutSettings settings = ReadShortcutSettings();
  // A relogin makes the link whatever the settings say; the plan is built only when the link is
  // wanted.
  if (!DesktopShortcutWanted(settings,
                             relogin ? ShortcutOccasion::kRelogin : ShortcutOccasion::kStartup)) {
    return;
  }
  const LinkPlan plan = PlanDesktopShortcut(DesktopFolder(), LauncherDirectory(), settings);
  // A plan error is logged and nothing is written.
  if (!plan.error.empty()) {
    LogError(L"不创建桌面快捷方式:" + plan.error);
    return;
  }
  const HRESULT result = WriteDesktopShortcut(plan);
  if (FAILED(result)) {
    LogError(L"创建桌面快捷方式失败:" + plan.linkPath + L",错误码:" + HexCode(result));
  }
}

void MakeWebLink(bool relogin) {
  const ShortcutSettings settings = ReadShortcutSettings();
  if (!WebLinkWanted(settings, relogin ? ShortcutOccasion::kRelogin : ShortcutOccasion::kStartup)) {
    return;
  }
  // The plan's icon path is this process's own executable.
  const LinkPlan plan = PlanWebLink(DesktopFolder(), OwnExecutable(), settings);
  if (!plan.error.empty()) {
    LogError(L"不创建网页快捷方式:" + plan.error);
    return;
  }
  bool written = false;
  const HRESULT result = WriteWebLinkIfChanged(plan, &written);
  if (FAILED(result)) {
    LogError(L"创建网页快捷方式失败:" + plan.linkPath + L",错误码:" + HexCode(result));
  }
}

void PinToTaskbarAtExit() {
  // On any other system the function returns before both debug lines, so nothing is logged.
  if (!OnTaskbarPinSystem()) return;
  LogDebug(L"开始创建任务栏快捷方式");
  const ShortcutSettings settings = ReadShortcutSettings();
  // Only createTaskBar decides here; the occasion and the other settings play no part.
  if (settings.createTaskBar) {
    const LinkPlan plan = PlanTaskbarPin(DesktopFolder(), settings);
    if (!plan.error.empty()) {
      LogError(L"不固定到任务栏:" + plan.error);
    } else {
      const HRESULT result = RunTaskbarPinVerb(plan.linkPath);
      if (FAILED(result)) {
        LogError(L"固定到任务栏失败:" + plan.linkPath + L",错误码:" + HexCode(result));
      }
      // The notification is sent whether or not the verb succeeded.
      NotifyShellOfFile(plan.linkPath);
    }
  }
  LogDebug(L"创建任务栏快捷方式完毕");
}

void AddMainWindowToTaskbar() {
  const HRESULT result = AddWindowToTaskbar(App().main_window);
  if (FAILED(result)) LogError(L"任务栏注册主窗口失败,错误码:" + HexCode(result));
}

void SetMainThreadComResult(HRESULT result) { main_thread_com = result; }

void AuthorizeLauncherInFirewall() {
  // Passes the recorded COM result along with the launcher's path and its entry name.
  AuthorizeApplicationInFirewall(main_thread_com, LauncherDirectory() + L"launch.exe",
                                 L"tovylaunch");
}

void AuthorizeClientInFirewall() {
  // The client the launcher starts: config "clientname" in the data
  // directory.
  std::wstring client = Config().GetConfigValue(L"clientname");
  // An empty "clientname" falls back to "tovy.exe"; the path is the data directory plus that name.
  if (client.empty()) client = L"tovy.exe";
  AuthorizeApplicationInFirewall(main_thread_com, GetDataDir() + client, L"tovyexe");
}

}  // namespace lumora
