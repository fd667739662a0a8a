#include <windows.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "file_io.h"
#include "prepare_library.h"

namespace lumora {
namespace {

// The library exports plain C names; the calling convention is the C one.
using PrepareCommandFn = const wchar_t*(__cdecl*)(wchar_t* command_line);
using NeedCommandLineFn = unsigned char(__cdecl*)();

struct LibraryFreer {
  void operator()(HMODULE module) const noexcept { FreeLibrary(module); }
};
using LibraryPtr = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryFreer>;

template <typename Fn>
Fn Export(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

std::wstring ApplyPrepareLibrary(const std::wstring& launcher_dir, const std::wstring& ui_version,
                                 const std::wstring& command_line, bool* need_command_line) {
  const std::wstring path = PrepareLibraryPath(launcher_dir, ui_version);
  if (path.empty() || !FileExists(path)) return command_line;
  // Dependencies of the library are looked for beside it first.
  LibraryPtr library(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!library) return command_line;

  std::wstring result = command_line;
  if (auto prepare = Export<PrepareCommandFn>(library.get(), "PrepareCommand")) {
    // The library gets its own writable copy, in case it edits in place. The
    // returned text belongs to the library and may not outlive it: copy it
    // before the library is unloaded, and never free it.
    std::vector<wchar_t> argument(command_line.begin(), command_line.end());
    argument.push_back(L'\0');
    if (const wchar_t* prepared = prepare(argument.data())) result = prepared;
  }
  if (auto need = Export<NeedCommandLineFn>(library.get(), "NeedCommandLine")) {
    if (need_command_line) *need_command_line = need() != 0;
  }
  return result;
}

}  // namespace lumora
