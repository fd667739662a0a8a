/*
 * Drives the Windows shell through COM to write and read desktop shell links and Internet
 * shortcuts, run the taskbar-pin verb and send change notifications. Each writer creates the
 * shell's COM object in-process and sets it up through its own interface. It then hands the object
 * to SaveThroughTemporary, which reaches IPersistFile on it. The readers load the file through the
 * same IPersistFile path before asking for values. WriteDesktopShortcut and WriteWebLinkIfChanged
 * pass a LinkPlan to these writers and follow a successful write with NotifyShellOfFile; no state
 * is kept between calls.
 */
#include "shell_links_win.h"

#include <objbase.h>
#include <objidl.h>
#include <propidl.h>
#include <shlguid.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
// After the COM headers: it declares its interfaces with their macros.
#include <intshcut.h>
#include <isguids.h>

#include "com_ptr_win.h"

namespace lumora {
namespace {

// A directory at the path counts as absent, so a folder named like the icon is never set as the
// icon.
bool FileExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Writes the object to a name beside the link and moves it over the link:
// the desktop never shows a link the save left half written.
HRESULT SaveThroughTemporary(IUnknown* object, const std::wstring& linkPath) {
  ComPtr<IPersistFile> file;
  HRESULT result = object->QueryInterface(IID_IPersistFile, file.OutVoid());
  if (FAILED(result)) return result;
  // The temporary name is the link's name plus ".new" in the same folder, e.g. "Game.lnk.new", so
  // the move is a rename within one volume and the old link stays whole until it is replaced.
  const std::wstring temporary = linkPath + L".new";
  // FALSE keeps the object from adopting the temporary name as its current file.
  result = file->Save(temporary.c_str(), FALSE);
  if (SUCCEEDED(result) &&
      !MoveFileExW(temporary.c_str(), linkPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    result = HRESULT_FROM_WIN32(GetLastError());
  }
  // Runs after either a failed save or a failed move, so no ".new" file is left behind; after a
  // successful move no file remains under that name.
  if (FAILED(result)) DeleteFileW(temporary.c_str());
  return result;
}

HRESULT LoadFile(IUnknown* object, const std::wstring& path) {
  ComPtr<IPersistFile> file;
  HRESULT result = object->QueryInterface(IID_IPersistFile, file.OutVoid());
  if (FAILED(result)) return result;
  return file->Load(path.c_str(), STGM_READ);
}

// The icon as the Internet-shortcut property set holds it.
HRESULT WriteWebLinkIcon(IUnknown* object, const std::wstring& iconFile) {
  ComPtr<IPropertySetStorage> sets;
  HRESULT result = object->QueryInterface(IID_IPropertySetStorage, sets.OutVoid());
  if (FAILED(result)) return result;
  ComPtr<IPropertyStorage> properties;
  // FMTID_Intshcut is the property set in which the shell keeps a .url file's icon file and icon
  // index.
  result = sets->Open(FMTID_Intshcut, STGM_READWRITE, properties.Out());
  if (FAILED(result)) return result;
  PROPSPEC specs[2] = {};
  specs[0].ulKind = PRSPEC_PROPID;
  specs[0].propid = PID_IS_ICONFILE;
  specs[1].ulKind = PRSPEC_PROPID;
  specs[1].propid = PID_IS_ICONINDEX;
  // The copy gives pwszVal a writable buffer that lives through WriteMultiple; because the string
  // owns that buffer, the values are not cleared with PropVariantClear.
  std::wstring file = iconFile;
  PROPVARIANT values[2] = {};
  values[0].vt = VT_LPWSTR;
  values[0].pwszVal = file.data();
  values[1].vt = VT_I4;
  values[1].lVal = 0;
  // The final 0 is the lowest id for named properties, which plays no part here since both specs
  // name properties by id.
  result = properties->WriteMultiple(2, specs, values, 0);
  if (FAILED(result)) return result;
  // Commit makes the written values final in the property set before SaveThroughTemporary saves
  // the object.
  return properties->Commit(STGC_DEFAULT);
}

}  // namespace

std::wstring DesktopFolder() {
  wchar_t path[MAX_PATH] = {};
  // SHGetFolderPathW needs a buffer of MAX_PATH characters; the current path is asked for, not the
  // default one.
  if (FAILED(
          SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path)) ||
      path[0] == L'\0') {
    return {};
  }
  std::wstring folder = path;
  // Adds the separator once, e.g. "C:\Users\me\Desktop" becomes "C:\Users\me\Desktop\", so callers
  // append a file name directly.
  if (folder.back() != L'\\') folder += L'\\';
  return folder;
}

HRESULT SaveShellLink(const std::wstring& linkPath, const std::wstring& target,
                      const std::wstring& iconPath) {
  ComPtr<IShellLinkW> link;
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    link.OutVoid());
  if (FAILED(result)) return result;
  result = link->SetPath(target.c_str());
  if (FAILED(result)) return result;
  // A missing icon only leaves the launcher's own icon on the link.
  if (!iconPath.empty() && FileExists(iconPath)) link->SetIconLocation(iconPath.c_str(), 0);
  return SaveThroughTemporary(link.Get(), linkPath);
}

HRESULT ReadShellLink(const std::wstring& linkPath, std::wstring* target, std::wstring* iconPath,
                      int* iconIndex) {
  ComPtr<IShellLinkW> link;
  HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    link.OutVoid());
  if (FAILED(result)) return result;
  result = LoadFile(link.Get(), linkPath);
  if (FAILED(result)) return result;
  wchar_t buffer[MAX_PATH] = {};
  // SLGP_RAWPATH returns the target as stored, without expanding environment variables. All three
  // out pointers must be non-null.
  result = link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH);
  if (FAILED(result)) return result;
  *target = buffer;
  // Clearing the buffer keeps the target from reappearing as the icon path if GetIconLocation
  // writes nothing.
  buffer[0] = L'\0';
  int index = 0;
  result = link->GetIconLocation(buffer, MAX_PATH, &index);
  if (FAILED(result)) return result;
  *iconPath = buffer;
  *iconIndex = index;
  return S_OK;
}

HRESULT SaveWebLink(const std::wstring& linkPath, const std::wstring& url,
                    const std::wstring& iconFile) {
  ComPtr<IUniformResourceLocatorW> shortcut;
  HRESULT result = CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IUniformResourceLocatorW, shortcut.OutVoid());
  if (FAILED(result)) return result;
  // The flag lets the shell add a protocol to an address given without one.
  result = shortcut->SetURL(url.c_str(), IURL_SETURL_FL_GUESS_PROTOCOL);
  if (FAILED(result)) return result;
  // Without its icon the link still opens the page.
  WriteWebLinkIcon(shortcut.Get(), iconFile);
  return SaveThroughTemporary(shortcut.Get(), linkPath);
}

HRESULT ReadWebLinkUrl(const std::wstring& linkPath, std::wstring* url) {
  ComPtr<IUniformResourceLocatorW> shortcut;
  HRESULT result = CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IUniformResourceLocatorW, shortcut.OutVoid());
  if (FAILED(result)) return result;
  result = LoadFile(shortcut.Get(), linkPath);
  if (FAILED(result)) return result;
  LPWSTR address = nullptr;
  result = shortcut->GetURL(&address);
  if (FAILED(result)) return result;
  // S_FALSE: the shortcut holds no address.
  url->assign(address ? address : L"");
  // Releases the shell-allocated string; CoTaskMemFree ignores a null pointer.
  CoTaskMemFree(address);
  return S_OK;
}

HRESULT RunTaskbarPinVerb(const std::wstring& linkPath) {
  // The verb is looked for among the link's own shell verbs and invoked
  // only when the shell lists it: a shell that does not know it must not
  // fall back to opening the link, which would start a second launcher.
  PIDLIST_ABSOLUTE item = nullptr;
  HRESULT result = SHParseDisplayName(linkPath.c_str(), nullptr, &item, 0, nullptr);
  if (FAILED(result)) return result;
  ComPtr<IShellFolder> folder;
  PCUITEMID_CHILD child = nullptr;
  ComPtr<IContextMenu> menu;
  // child points into item, which is why item is freed only at the end, after the menu has been
  // used.
  result = SHBindToParent(item, IID_IShellFolder, folder.OutVoid(), &child);
  if (SUCCEEDED(result)) {
    result = folder->GetUIObjectOf(nullptr, 1, &child, IID_IContextMenu, nullptr, menu.OutVoid());
  }
  if (SUCCEEDED(result) && !menu) result = E_NOINTERFACE;
  int command = -1;
  if (SUCCEEDED(result)) {
    // Command ids start at 1 so that 0, which GetMenuItemID reports for separators, never matches.
    // An item's offset is its id minus kFirst, e.g. id 5 gives offset 4.
    constexpr UINT kFirst = 1;
    const HMENU popup = CreatePopupMenu();
    // 0x7FFF is the highest id the handler may assign; CMF_NORMAL asks for the link's ordinary
    // menu.
    result = popup ? menu->QueryContextMenu(popup, 0, kFirst, 0x7FFF, CMF_NORMAL) : E_OUTOFMEMORY;
    const int count = popup && SUCCEEDED(result) ? GetMenuItemCount(popup) : 0;
    for (int i = 0; i < count && command < 0; ++i) {
      const UINT id = GetMenuItemID(popup, i);
      if (id == static_cast<UINT>(-1) || id < kFirst) continue;  // a submenu or separator
      wchar_t verb[64] = {};
      // GCS_VERBW writes a wide string into the buffer despite the LPSTR type, and 64 is its size
      // in characters. The comparison ignores case, so "TaskbarPin" matches.
      if (SUCCEEDED(menu->GetCommandString(id - kFirst, GCS_VERBW, nullptr,
                                           reinterpret_cast<LPSTR>(verb), 64)) &&
          lstrcmpiW(verb, L"taskbarpin") == 0) {
        command = static_cast<int>(id - kFirst);
      }
    }
    // Destroyed on every path once the search is over; the menu items are needed only for their
    // ids.
    if (popup) DestroyMenu(popup);
  }
  if (SUCCEEDED(result) && command < 0) result = HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION);
  if (SUCCEEDED(result)) {
    CMINVOKECOMMANDINFO invoke{};
    invoke.cbSize = sizeof invoke;
    invoke.fMask = CMIC_MASK_FLAG_NO_UI;
    // The verb is passed as the found offset, not as a string, and CMIC_MASK_FLAG_NO_UI keeps the
    // shell from showing dialogs.
    invoke.lpVerb = MAKEINTRESOURCEA(command);
    invoke.nShow = SW_SHOWNORMAL;
    result = menu->InvokeCommand(&invoke);
  }
  // Reached on every path once SHParseDisplayName has succeeded.
  CoTaskMemFree(item);
  return result;
}

void NotifyShellOfFile(const std::wstring& path) {
  // SHCNF_FLUSH makes the call wait until the shell has processed the created notification.
  SHChangeNotify(SHCNE_CREATE, SHCNF_PATHW | SHCNF_FLUSH, path.c_str(), nullptr);
  std::wstring folder = path;
  const size_t slash = folder.find_last_of(L"\\/");
  // Cuts at the last separator, e.g. "C:\D\Game.lnk" gives "C:\D". A path with no separator gives
  // an empty folder and no directory notification.
  folder.resize(slash == std::wstring::npos ? 0 : slash);
  if (!folder.empty()) SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, folder.c_str(), nullptr);
}

HRESULT WriteDesktopShortcut(const LinkPlan& plan) {
  const HRESULT result = SaveShellLink(plan.linkPath, plan.target, plan.iconPath);
  if (SUCCEEDED(result)) NotifyShellOfFile(plan.linkPath);
  return result;
}

HRESULT WriteWebLinkIfChanged(const LinkPlan& plan, bool* written) {
  *written = false;
  std::wstring stored;
  // Any file or directory at the path counts as existing here.
  const bool exists = GetFileAttributesW(plan.linkPath.c_str()) != INVALID_FILE_ATTRIBUTES;
  // A link the shell cannot read is written again.
  if (exists && FAILED(ReadWebLinkUrl(plan.linkPath, &stored))) stored.clear();
  // Returns S_OK with *written still false when the stored address equals the planned one.
  if (WebLinkUpToDate(exists, stored, plan.target)) return S_OK;
  const HRESULT result = SaveWebLink(plan.linkPath, plan.target, plan.iconPath);
  if (FAILED(result)) return result;
  *written = true;
  NotifyShellOfFile(plan.linkPath);
  return result;
}

HRESULT AddWindowToTaskbar(HWND window) {
  ComPtr<ITaskbarList> taskbar;
  HRESULT result = CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ITaskbarList, taskbar.OutVoid());
  if (FAILED(result)) return result;
  // HrInit must succeed before AddTab may be called on the taskbar list.
  result = taskbar->HrInit();
  if (FAILED(result)) return result;
  return taskbar->AddTab(window);
}

}  // namespace lumora
