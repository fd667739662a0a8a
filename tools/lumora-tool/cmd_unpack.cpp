// lumora-tool unpack [-q] ARCHIVE OUTDIR: unpacks a 7z pack the way the
// launcher does (on Windows through 7zra.dll beside the tool), listing each
// item as it starts (on a terminal: one progress line), then the result
// code.
#include <cstdio>
#include <string>

#include "commands.h"
#include "extract_archive.h"
#include "text.h"
#include "progress_line.h"
#include "tool_args.h"

namespace lumora::tool {
namespace {

// Exit status 2 marks wrong usage, apart from the 1 that Fail returns for a failed unpack.
int Usage() {
  std::fprintf(stderr, "usage: lumora-tool unpack [-q] ARCHIVE OUTDIR\n");
  return 2;
}

// Maps the extraction result codes to the words of the failure message; any code not listed here
// reads as "unknown result".
const char* ResultText(int result) {
  switch (result) {
    case kExtractOk:
      return "success";
    case kExtractNoLibrary:
      return "7zra.dll cannot be loaded";
    case kExtractNoCreateObject:
      return "7zra.dll has no CreateObject";
    case kExtractCreateObjectFailed:
      return "CreateObject failed";
    case kExtractCannotOpenFile:
      return "the archive cannot be opened";
    case kExtractNotArchive:
      return "not a 7z archive the library can open";
    case kExtractFailed:
      return "extraction failed";
    default:
      return "unknown result";
  }
}

}  // namespace

int RunUnpack(const Args& args) {
  size_t next = 0;
  bool quiet = false;
  // The -q flag is recognized only as the first argument; "a.7z -q out" leaves three operands and
  // is a usage error.
  if (next < args.size() && args[next] == "-q") {
    quiet = true;
    ++next;
  }
  // Exactly two operands must remain: with "-q a.7z out", next is 1 and the size 3 equals 1 + 2.
  if (args.size() != next + 2) return Usage();
  const std::string& archive = args[next];
  const std::string& output = args[next + 1];

  UnpackProgress progress;
  ProgressLine line(!quiet && StdoutIsTerminal());
  if (line.enabled()) {
    // The hook runs as each item starts and reads the counters through the captured reference, so
    // the line shows the count at that moment; progress lives until the end of this function, past
    // the extraction.
    progress.item_hook = [&line, &progress](const std::wstring& path) {
      line.Show("items " + std::to_string(progress.items_started) + " of " +
                std::to_string(progress.item_count) + ": " + ToUtf8(path));
    };
  } else if (!quiet) {
    progress.item_hook = [](const std::wstring& path) { PrintText("  " + ToUtf8(path) + "\n"); };
  }
  const int result = ExtractArchive(WideArg(output), nullptr, &progress, WideArg(archive));
  // Clearing the progress line first keeps the summary from being printed over it.
  line.Clear();
  PrintText("items " + std::to_string(progress.items_started) + " of " +
            std::to_string(progress.item_count) + ", result " + std::to_string(result) + "\n");
  if (result != kExtractOk) {
    std::string why = ResultText(result);
    // The failing item and its reason are appended only when the extraction filled them in.
    if (!progress.failed_item.empty()) {
      why += ": " + ToUtf8(progress.failed_item) + ": " + ToUtf8(progress.failure);
    }
    return Fail("unpack: " + archive + ": result " + std::to_string(result) + " (" + why + ")");
  }
  return 0;
}

}  // namespace lumora::tool
