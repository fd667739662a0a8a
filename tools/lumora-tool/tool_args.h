// Command-line arguments as UTF-8, whatever the platform passes.
#pragma once

#include <string>
#include <vector>

namespace lumora::tool {

// Natively argv as given (UTF-8); on Windows the wide command line converted
// to UTF-8, so Chinese arguments survive the ANSI code page.
std::vector<std::string> CommandLineArgs(int argc, char** argv);

// UTF-8 argument to a wide path or text.
std::wstring WideArg(const std::string& arg);

// Writes UTF-8 text to stdout: natively as is; on Windows a console gets
// wide characters, a pipe or file gets UTF-8 bytes.
void PrintText(const std::string& utf8);

}  // namespace lumora::tool
