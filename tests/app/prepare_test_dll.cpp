// A stand-in for a platform's prepare.dll. Built in three variants: with both
// exports, with PrepareCommand only (PREPARE_ONLY) and with NeedCommandLine
// only (FLAG_ONLY).
#include <string>

namespace {
std::wstring prepared;  // the library owns the text it returns
}

#ifndef FLAG_ONLY
extern "C" __declspec(dllexport) const wchar_t* __cdecl PrepareCommand(wchar_t* command_line) {
  const std::wstring input = command_line ? command_line : L"";
  if (input == L"return-null") return nullptr;
  prepared = L"ip=9.9.9.9,prepared=" + input;
  return prepared.c_str();
}
#endif

#ifndef PREPARE_ONLY
extern "C" __declspec(dllexport) unsigned char __cdecl NeedCommandLine() { return 1; }
#endif
