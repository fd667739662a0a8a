// lumora-tool download: the launcher's download engine, headless, on a list
// of relative paths.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "canonical_path.h"
#include "commands.h"
#include "download_manager.h"
#include "engine_run.h"
#include "file_io.h"
#include "log.h"
#include "resource_names.h"
#include "speed_meter.h"
#include "text.h"
#include "transfer.h"
#include "tool_args.h"
#include "url_path.h"

namespace lumora::tool {
namespace {

// base and fallback are URL prefixes, and root and logDir are local folders. A giveUp of -1 means
// no --give-up was given, and ParseOptions replaces it with a default.
struct Options {
  std::wstring base, fallback, root, logDir;
  std::string list;
  EngineSettings settings;
  bool idle = false;
  int tickMs = 50;
  int giveUp = -1;
  bool tickOnly = false;
};

// A whole-text decimal number; false for anything else.
bool ParseNumber(const std::string& text, double& out) {
  // strtod must consume the entire text: "12x" and " 5" fail, while "1e3" passes as 1000.
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size();
}

bool ParseOptions(const Args& args, Options& options, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument as this option's value and advances i so the loop skips it. If the
    // option is the last argument, error is set and false returned.
    const auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string text;
    double number = 0;
    // text and number are shared with the option branches below, which read number after a
    // successful call. The minimum appears in the message truncated to an integer.
    const auto numeric = [&](double minimum) {
      if (!value(text)) return false;
      if (!ParseNumber(text, number) || number < minimum) {
        error = arg + " needs a number of at least " +
                std::to_string(static_cast<long long>(minimum)) + ", not \"" + text + "\"";
        return false;
      }
      return true;
    };
    if (arg == "--idle") {
      options.idle = true;
    } else if (arg == "--tick-only") {
      options.tickOnly = true;
    } else if (arg == "--base" || arg == "--fallback" || arg == "--root" || arg == "--log") {
      if (!value(text)) return false;
      std::wstring& target = arg == "--base"       ? options.base
                             : arg == "--fallback" ? options.fallback
                             : arg == "--root"     ? options.root
                                                   : options.logDir;
      target = WideArg(text);
    } else if (arg == "--power") {
      if (!numeric(1)) return false;
      // --power sets both the current and the maximum power, and lowers the minimum to match if it
      // was higher. This keeps minimum <= current = maximum.
      const double power = number;
      options.settings.downloadPower = power;
      options.settings.maxDownloadPower = power;
      if (options.settings.minDownloadPower > power) options.settings.minDownloadPower = power;
    } else if (arg == "--reuseconnections") {
      if (!value(text)) return false;
      // Any value other than exactly "true" turns the setting off, including "TRUE" or "1".
      options.settings.reuseConnections = text == "true";
    } else if (arg == "--verifymd5") {
      if (!value(text)) return false;
      options.settings.verifyMd5 = text == "true";
    } else if (arg == "--speed") {
      if (!numeric(1)) return false;
      options.settings.freeDownloadSpeed = static_cast<int64_t>(number);
    } else if (arg == "--buffer") {
      if (!numeric(0)) return false;
      options.settings.transferBufferSize = static_cast<long>(number);
    } else if (arg == "--tick") {
      if (!numeric(1)) return false;
      options.tickMs = static_cast<int>(number);
    } else if (arg == "--give-up") {
      if (!numeric(1)) return false;
      options.giveUp = static_cast<int>(number);
    } else if (!arg.empty() && arg[0] == '-') {
      error = "unknown option " + arg;
      return false;
    } else if (options.list.empty()) {
      options.list = arg;
    } else {
      error = "more than one LIST";
      return false;
    }
  }
  if (options.base.empty() || options.root.empty() || options.list.empty()) {
    error = "--base, --root and LIST are required";
    return false;
  }
  if (options.tickMs < 1) options.tickMs = 50;
  // Without --give-up, the count is 1 when no fallback is given and 2 when there is one.
  if (options.giveUp < 1) options.giveUp = options.fallback.empty() ? 1 : 2;
  // Folders get a trailing separator and URL prefixes a trailing "/", so names can be appended
  // directly later.
  for (std::wstring* dir : {&options.root, &options.logDir}) {
    if (!dir->empty() && dir->back() != L'/' && dir->back() != L'\\') *dir += L'/';
  }
  if (!options.base.empty() && options.base.back() != L'/') options.base += L'/';
  if (!options.fallback.empty() && options.fallback.back() != L'/') options.fallback += L'/';
  return true;
}

struct Entry {
  std::wstring path;  // as listed, "/" separators
  int64_t size = 0;
  std::wstring md5;
};

bool IsMd5Text(std::string_view text) {
  // Exactly 32 hex digits, in either case.
  return text.size() == 32 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

bool ReadList(const std::string& file, std::vector<Entry>& entries, std::string& error) {
  std::string text;
  if (!ReadFileBytes(WideArg(file), text)) {
    error = "cannot read " + file;
    return false;
  }
  size_t start = 0;
  while (start < text.size()) {
    // Lines are split on '\n', and trailing '\r', spaces and tabs are stripped, so CRLF lists
    // parse the same as LF lists.
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.pop_back();
    }
    if (line.empty() || line[0] == '#') continue;
    Entry entry;
    // "path size md5": the md5 only ever follows a size.
    if (const size_t last = line.find_last_of(" \t"); last != std::string::npos) {
      const std::string_view tail = std::string_view(line).substr(last + 1);
      const size_t before = line.find_last_not_of(" \t", last);
      const size_t sizeGap =
          before == std::string::npos ? std::string::npos : line.find_last_of(" \t", before);
      if (IsMd5Text(tail) && sizeGap != std::string::npos &&
          line.find_first_not_of("0123456789", sizeGap + 1) == before + 1) {
        entry.md5 = Widen(tail);
        line.erase(before + 1);
      }
    }
    // A trailing all-digit word is then the size: "x.bin 42" gives size 42 and path "x.bin".
    // Otherwise the whole line, spaces included, is the path and the size stays 0.
    const size_t gap = line.find_last_of(" \t");
    if (gap != std::string::npos &&
        line.find_first_not_of("0123456789", gap + 1) == std::string::npos) {
      entry.size = ParseManifestNumber(std::string_view(line).substr(gap + 1));
      line.erase(line.find_last_not_of(" \t", gap) + 1);
    }
    entry.path = FromUtf8(line);
    // Backslashes become "/" before the path check, so both separators are handled alike.
    for (auto& c : entry.path) {
      if (c == L'\\') c = L'/';
    }
    // The whole list is checked before anything is created or fetched.
    const PathFault fault = CheckRelativePath(CanonicalPath(entry.path));
    // One refused path fails the whole list, and the error names that path.
    if (fault != PathFault::kNone) {
      error =
          "path refused: " + ToUtf8(PrintablePath(entry.path)) + " (" + PathFaultText(fault) + ")";
      return false;
    }
    entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace

int RunDownload(const Args& args) {
  Options options;
  std::string error;
  if (!ParseOptions(args, options, error)) {
    return UsageError("download", error);
  }
  std::vector<Entry> entries;
  if (!ReadList(options.list, entries, error)) return Fail("download: " + error);
  // The root is created before any task exists, and a failure here stops the run before anything
  // is fetched.
  if (!CreateDirectories(options.root)) return Fail("download: cannot create the root folder");
  if (!options.logDir.empty()) {
    LogConfig config;
    config.data_dir = options.logDir;
    config.download_enabled = true;
    // Download logging is switched on both in the log configuration and in the engine settings.
    options.settings.logDownload = true;
    ConfigureLog(config);
    OpenLog();
  }

  ToolEngineHost host(options.root, options.base, options.fallback, options.tickMs);
  auto engine = std::make_unique<DownloadManager>(host, options.settings);
  // The host is attached after the engine exists and detached before the engine is destroyed, so
  // it never refers to a dead engine.
  host.Attach(*engine);
  std::vector<TaskPtr> tasks;
  int present = 0;
  for (const Entry& entry : entries) {
    auto task = std::make_shared<DownloadTask>();
    task->localPath = CanonicalPath(entry.path);
    task->serverUrl = options.base + EncodeUrlPath(entry.path);
    task->fullSize = entry.size;
    task->md5 = entry.md5;
    task->recordInstalled = false;
    if (!engine->InsertTotal(task)) continue;  // listed twice
    // Every unique entry is registered with InsertTotal before this check. Files already on disk
    // are therefore counted by the engine but only marked done, not queued. Presence is judged by
    // path alone; size and md5 are not checked.
    if (FileExists(options.root + task->localPath)) {
      ++present;
      task->state = kTaskDone;
      continue;
    }
    tasks.push_back(task);
  }
  // With --idle, tasks go to the engine's idle queue and idle downloading is started. Otherwise
  // each file is requested directly.
  if (options.idle) {
    for (const TaskPtr& task : tasks) engine->QueueIdle(task);
    engine->SetIdleStarted(true);
  } else {
    for (const TaskPtr& task : tasks) engine->RequestFile(task->localPath, false, false);
  }

  EngineRunOptions run;
  run.tickMs = options.tickMs;
  run.tickOnly = options.tickOnly;
  run.giveUp = options.giveUp;
  // The progress display is shown only when stdout is a terminal.
  run.progress = StdoutIsTerminal();
  const EngineRunResult result = RunEngineUntilDone(*engine, host, tasks, run);
  host.Detach();
  engine.reset();  // stops whatever still runs (files given up on)
  // Speed is received bytes divided by seconds, or 0 when no time passed. For example, 10 MiB in 4
  // s prints 2.5 MiB/s.
  std::printf("downloaded %d of %zu files, %s in %.2f s (%s/s); %d already present; %d failed\n",
              result.done, tasks.size(), Mebibytes(result.received).c_str(), result.seconds,
              ToUtf8(FormatSpeed(result.seconds > 0
                                     ? static_cast<int64_t>(static_cast<double>(result.received) /
                                                            result.seconds)
                                     : 0))
                  .c_str(),
              present, result.failed);
  // Only queued tasks are listed, so files already present never appear as failed.
  for (const TaskPtr& task : tasks) {
    const int state = task->state.load();
    if (state == kTaskDone || state == kTaskDownloaded) continue;
    std::printf("failed: %s (%s): %s\n", ToUtf8(task->localPath).c_str(),
                ToUtf8(task->serverUrl).c_str(), ToUtf8(FailureReason(*task)).c_str());
  }
  if (!options.logDir.empty()) CloseLog();
  // The exit status is 1 if any file failed, including files given up on.
  return result.failed > 0 ? 1 : 0;
}

}  // namespace lumora::tool
