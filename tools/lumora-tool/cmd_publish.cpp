// lumora-tool publish: makes what the launcher downloads (manifests,
// objects, pack pieces) from a folder of game files.
#include <cstdio>
#include <string>

#include "commands.h"
#include "publisher.h"
#include "progress_line.h"
#include "tool_args.h"

namespace lumora::tool {
namespace {

// The usage text is printed after every argument error, so the reason always comes with the full
// option list.
constexpr const char* kUsage =
    "usage: lumora-tool publish --version V --out CDN_DIR [--packs PACKS_FILE]\n"
    "           [--needfirst LIST] [--piece-size N[k|m]] [--time UNIX_SECONDS]\n"
    "           [--lzari-min-gain PERCENT] [--sevenzip PATH] [--force] [--quiet] [--dry-run]\n"
    "           [--previous CDN_DIR|V_t.qz] [--workers N]\n"
    "           GAME_DIR\n";

// The reason goes first, prefixed with the command name, and then the usage; every argument error
// returns exit status 2.
int Usage(const std::string& message) {
  std::fprintf(stderr, "lumora-tool: publish: %s\n%s", message.c_str(), kUsage);
  return 2;
}

// Decimal digits only, with an optional k or m suffix; false otherwise.
bool ParseSize(const std::string& text, int64_t* value) {
  // A k suffix scales by 1024 and an m suffix by 1024*1024, so "64k" gives 65536 and "2m" gives
  // 2097152. Only one suffix is stripped, so "4km" fails on the leftover k.
  std::string digits = text;
  int64_t scale = 1;
  if (!digits.empty() && (digits.back() == 'k' || digits.back() == 'K')) scale = 1024;
  if (!digits.empty() && (digits.back() == 'm' || digits.back() == 'M')) scale = 1024 * 1024;
  if (scale != 1) digits.pop_back();
  // Twelve digits at most keep the product in range: anything below 10^12 times 1048576 stays
  // under the int64 limit. A suffix alone, such as "k", leaves no digits and fails.
  if (digits.empty() || digits.size() > 12) return false;
  int64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  *value = number * scale;
  return true;
}

// An optional "-", then decimal digits only.
bool ParseSigned(const std::string& text, int64_t* value) {
  // Only a single leading minus is taken, so "-1700000000" gives -1700000000, while "+5", "--5"
  // and a lone "-" fail. Fifteen digits keep the value well inside int64.
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = negative ? text.substr(1) : text;
  if (digits.empty() || digits.size() > 15) return false;
  int64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  *value = negative ? -number : number;
  return true;
}

// Builds the multi-line report printed after a real run succeeds, with one line each for files,
// first-needed files, objects and packs, taken from the counters Publish filled in.
std::string Summary(const publish::PublishOptions& options,
                    const publish::PublishSummary& summary) {
  auto n = [](int64_t value) { return std::to_string(value); };
  std::string text = "published version " + options.version + " into " + options.outDir + "\n";
  text += "  files: " + n(summary.files) + " (" + n(summary.fileBytes) + " bytes), " +
          n(summary.lzariFiles) + " LZARI-compressed, " + n(summary.storedFiles) + " stored; " +
          n(summary.objectBytes) + " bytes to fetch them all\n";
  text += "  needed first: " + n(summary.needFirstFiles) + " files, " + n(summary.needFirstBytes) +
          " bytes to fetch\n";
  text += "  objects: " + n(summary.objectsWritten) + " written, " + n(summary.objectsReused) +
          " already on the server\n";
  text += "  packs: " + n(summary.packs) + " (" + n(summary.firstPacks) + " first, " +
          n(summary.firstPackBytes) + " bytes), " + n(summary.packBytes) + " bytes in " +
          n(summary.pieces) + " pieces of at most " + n(options.pieceSize) + " bytes\n";
  return text;
}

}  // namespace

int RunPublish(const Args& args) {
  publish::PublishOptions options;
  bool quiet = false;
  std::string gameDir;
  // Each argument is one of four things: a flag, an option that takes the next argument as its
  // value, an unknown dash-word, or the single game folder. A value is taken as it stands, even if
  // it begins with a dash.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--force") {
      options.force = true;
    } else if (arg == "--dry-run") {
      options.dryRun = true;
    } else if (arg == "--quiet" || arg == "-q") {
      quiet = true;
    } else if (arg == "--version" || arg == "--out" || arg == "--packs" || arg == "--needfirst" ||
               arg == "--piece-size" || arg == "--time" || arg == "--lzari-min-gain" ||
               arg == "--sevenzip" || arg == "--previous" || arg == "--workers") {
      if (!hasValue) return Usage(arg + " needs a value");
      const std::string& value = args[++i];
      int64_t number = 0;
      if (arg == "--version") {
        options.version = value;
      } else if (arg == "--out") {
        options.outDir = value;
      } else if (arg == "--packs") {
        options.packsFile = value;
      } else if (arg == "--needfirst") {
        options.needFirstFile = value;
      } else if (arg == "--sevenzip") {
        options.sevenZip = value;
      } else if (arg == "--previous") {
        options.previous = value;
      } else if (arg == "--workers") {
        // ParseSize is reused here, so "--workers 8" works, "1k" reads as 1024 and is rejected by
        // the 256 cap, and 0 passes the check.
        if (!ParseSize(value, &number) || number > 256) return Usage("bad --workers " + value);
        options.workers = static_cast<int>(number);
      } else if (arg == "--piece-size") {
        if (!ParseSize(value, &number)) return Usage("bad --piece-size " + value);
        options.pieceSize = number;
      } else if (arg == "--time") {
        if (!ParseSigned(value, &number)) return Usage("bad --time " + value);
        options.fixedTime = number;
      } else {
        // The last branch is --lzari-min-gain, the only listed option left. A k or m suffix pushes
        // the value past 100, so it fails.
        if (!ParseSize(value, &number) || number > 100) {
          return Usage("bad --lzari-min-gain " + value + " (a percentage, 0 to 100)");
        }
        options.lzariMinGain = static_cast<int>(number);
      }
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else if (gameDir.empty()) {
      gameDir = arg;
    } else {
      return Usage("one game folder only");
    }
  }
  // Required values are checked only after the loop, so options may come before or after the game
  // folder.
  if (options.version.empty()) return Usage("--version is required");
  if (options.outDir.empty()) return Usage("--out is required");
  if (gameDir.empty()) return Usage("no game folder given");
  options.gameDir = gameDir;

  // The live progress line is drawn only on an interactive terminal and never with --quiet. Each
  // update reads as the step name and "3 of 10", ending in "packs" for the packing step and
  // "files" for any other step.
  ProgressLine progress(!quiet && StdoutIsTerminal());
  options.progress = [&progress](const std::string& step, size_t done, size_t total) {
    progress.Show(step + " " + std::to_string(done) + " of " + std::to_string(total) +
                  (step == "packing" ? " packs" : " files"));
  };
  // With --quiet, only lines starting with "warning:" get through, and comparing just the first
  // eight characters also handles shorter lines. The progress line is cleared first, so a printed
  // line never lands on top of it.
  const auto print = [quiet, &progress](const std::string& line) {
    if (quiet && line.compare(0, 8, "warning:") != 0) return;
    progress.Clear();
    PrintText(line + "\n");
  };
  publish::PublishSummary summary;
  std::string error;
  const publish::PublishResult result = publish::Publish(options, print, &summary, &error);
  // Cleared once more after Publish returns, so the summary or error starts on a clean line.
  progress.Clear();
  switch (result) {
    case publish::PublishResult::kOk:
      // A dry run prints no summary, only the lines that print let through.
      if (!options.dryRun) PrintText(Summary(options, summary));
      return 0;
    // kRefused says nothing was written and puts Publish's error text on its own line. kFailed,
    // and any other value, falls through to the generic failure below.
    case publish::PublishResult::kRefused:
      return Fail("publish: cannot publish " + gameDir + ", nothing written:\n" + error);
    case publish::PublishResult::kFailed:
      break;
  }
  return Fail("publish: failed, nothing published: " + error);
}

}  // namespace lumora::tool
