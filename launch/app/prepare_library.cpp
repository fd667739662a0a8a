/*
 * Builds the preparation library's path from the launcher folder and UI version, refusing versions
 * that could leave that folder.
 */
#include "prepare_library.h"

namespace lumora {

std::wstring PrepareLibraryPath(const std::wstring& launcher_dir, const std::wstring& ui_version) {
  if (ui_version == L"." || ui_version == L".." ||
      ui_version.find_first_of(L"\\/:") != std::wstring::npos) {
    return std::wstring();
  }
  return launcher_dir + ui_version + L"\\prepare.dll";
}

}  // namespace lumora
