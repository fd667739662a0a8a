#include "shell_links_win.h"

#include <intshcut.h>
#include <isguids.h>
#include <objbase.h>
#include <objidl.h>
#include <propidl.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "com_ptr_win.h"

namespace lumora {
namespace {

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
  const std::wstring temporary = linkPath + L".new";
  result = file->Save(temporary.c_str(), FALSE);
  if (SUCCEEDED(result) &&
      !MoveFileExW(temporary.c_str(), linkPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    result = HRESULT_FROM_WIN32(GetLastError());
  }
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
  result = sets->Open(FMTID_Intshcut, STGM_READWRITE, properties.Out());
  if (FAILED(result)) return result;
  PROPSPEC specs[2] = {};
  specs[0].ulKind = PRSPEC_PROPID;
  specs[0].propid = PID_IS_ICONFILE;
  specs[1].ulKind = PRSPEC_PROPID;
  specs[1].propid = PID_IS_ICONINDEX;
  std::wstring file = iconFile;
  PROPVARIANT values[2] = {};
  values[0].vt = VT_LPWSTR;
  values[0].pwszVal = file.data();
  values[1].vt = VT_I4;
  values[1].lVal = 0;
  result = properties->WriteMultiple(2, specs, values, 0);
  if (FAILED(result)) return result;
  return properties->Commit(STGC_DEFAULT);
}

}  // namespace

std::wstring DesktopFolder() {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(
          SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path)) ||
      path[0] == L'\0') {
    return {};
  }
  std::wstring folder = path;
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
  result = link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH);
  if (FAILED(result)) return result;
  *target = buffer;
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
  CoTaskMemFree(address);
  return S_OK;
}

HRESULT RunTaskbarPinVerb(const std::wstring& linkPath) {
  SHELLEXECUTEINFOW execute{};
  execute.cbSize = sizeof execute;
  // No error box: the verb is missing on most systems.
  execute.fMask = SEE_MASK_FLAG_NO_UI;
  execute.lpVerb = L"TaskbarPin";
  execute.lpFile = linkPath.c_str();
  execute.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExW(&execute)) return S_OK;
  const DWORD error = GetLastError();
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

void NotifyShellOfFile(const std::wstring& path) {
  SHChangeNotify(SHCNE_CREATE, SHCNF_PATHW | SHCNF_FLUSH, path.c_str(), nullptr);
  std::wstring folder = path;
  const size_t slash = folder.find_last_of(L"\\/");
  folder.resize(slash == std::wstring::npos ? 0 : slash);
  if (!folder.empty()) SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, folder.c_str(), nullptr);
}

HRESULT AddWindowToTaskbar(HWND window) {
  ComPtr<ITaskbarList> taskbar;
  HRESULT result = CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ITaskbarList, taskbar.OutVoid());
  if (FAILED(result)) return result;
  result = taskbar->HrInit();
  if (FAILED(result)) return result;
  return taskbar->AddTab(window);
}

}  // namespace lumora
