// libFuzzer target for the updater's command line. Input: UTF-8 text, read
// as the command line and as the updater's own file name. Properties,
// beyond not crashing:
// - the prefix is the start of the line, and the whole line when no
//   launcher window is named; a host parameter needs a launcher window;
// - the launcher's arguments are the `realCmdLine` value exactly when it is
//   passed through without a host, and start with the prefix otherwise;
// - the launcher's path is always quoted;
// - a quoted `realCmdLine` written last comes back whole, quotes and commas
//   inside included;
// - a setup name never holds "(" or "[" (those end it).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text.h"
#include "updater_args.h"

namespace {

using namespace lumora;
using namespace lumora::updater;

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = FromUtf8(std::string(reinterpret_cast<const char*>(data), size));

  const UpdaterArgs args = ParseUpdaterArgs(text);
  Require(args.received == text);
  Require(text.compare(0, args.prefix.size(), args.prefix) == 0);
  if (!args.has_launcher_window) {
    Require(args.prefix == text);
    Require(args.procpara.empty());
  }
  const std::wstring arguments = LauncherArguments(args, L"6262", L",PROCPARA=x", 7);
  if (args.procpara.empty() && args.pass_through) {
    Require(arguments == args.real_cmd_line);
  } else {
    Require(arguments.compare(0, args.prefix.size(), args.prefix) == 0);
  }
  const std::wstring line = LauncherCommandLine(L"C:\\My Games\\", arguments);
  Require(line.rfind(L"\"C:\\My Games\\launch.exe\" ", 0) == 0);

  const std::wstring handed_over =
      L"gamehwnd=1,,launchFolder=C:\\g\\,needCmdLineParam=true,realCmdLine=\"" + text + L"\"";
  Require(CommandLineValue(handed_over, L"realCmdLine=") == text);

  const std::wstring setup = SetupNameFromFileName(text);
  Require(setup.find_first_of(L"([") == std::wstring::npos);
  return 0;
}
