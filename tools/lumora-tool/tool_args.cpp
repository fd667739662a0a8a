/*
 * Gives the rest of the tool UTF-8 arguments and output on every platform: on Windows the
 * arguments come from the wide command line and console output is written as wide characters,
 * while elsewhere argv and stdout bytes pass through unchanged.
 */
#include "tool_args.h"

#include <cstdio>

#include "text.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace lumora::tool {

std::vector<std::string> CommandLineArgs(int argc, char** argv) {
  std::vector<std::string> args;
#ifdef _WIN32
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide) {
    // Starts at 1 to drop the program name, as the argv loop does; if CommandLineToArgvW fails,
    // argv is used instead.
    for (int i = 1; i < count; ++i) args.push_back(ToUtf8(wide[i]));
    LocalFree(wide);
    return args;
  }
#endif
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

std::wstring WideArg(const std::string& arg) { return FromUtf8(arg); }

void PrintText(const std::string& utf8) {
#ifdef _WIN32
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console, so redirected output takes the byte path; stdout
  // is flushed first so earlier buffered text stays ahead.
  if (GetConsoleMode(out, &mode)) {
    std::fflush(stdout);
    const std::wstring wide = FromUtf8(utf8);
    DWORD written = 0;
    WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
#endif
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

}  // namespace lumora::tool
