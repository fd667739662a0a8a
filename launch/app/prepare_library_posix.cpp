#include "prepare_library.h"

namespace lumora {

// There are no Windows libraries to load outside Windows.
std::wstring ApplyPrepareLibrary(const std::wstring& launcher_dir, const std::wstring& ui_version,
                                 const std::wstring& command_line, bool* need_command_line) {
  return command_line;
}

}  // namespace lumora
