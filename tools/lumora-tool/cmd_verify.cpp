// lumora-tool verify: check (and with --heal repair) a player's installation.
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "download_manager.h"
#include "engine_run.h"
#include "file_io.h"
#include "manifest.h"
#include "progress_line.h"
#include "resource_names.h"
#include "text.h"
#include "tool_args.h"
#include "transfer.h"
#include "verify_check.h"

namespace lumora::tool {
namespace {

// One line per problem, with kind, path and detail separated by two spaces, followed by the
// report's warnings, each prefixed "warning: ".
std::string ReportText(const VerifyReport& report) {
  std::string out;
  for (const VerifyProblem& problem : report.problems) {
    const char* kind = VerifyProblemText(problem.kind);
    out += std::string(kind) + "  " + ToUtf8(problem.path) + "  (" + problem.detail + ")\n";
  }
  for (const std::string& warning : report.warnings) out += "warning: " + warning + "\n";
  return out;
}

std::string TotalsText(const VerifyReport& report) {
  // The std::map keys on the kind's text, so the per-kind totals print sorted by that text, each
  // kind once however many problems share it.
  std::map<std::string, size_t> totals;
  for (const VerifyProblem& problem : report.problems) ++totals[VerifyProblemText(problem.kind)];
  std::string out = "checked " + std::to_string(report.checked) +
                    " entries: " + std::to_string(report.good) + " good, " +
                    std::to_string(report.not_fetched) +
                    " not fetched yet (idle-time files, normal), " +
                    std::to_string(report.problems.size()) + " problem(s)\n";
  for (const auto& [kind, count] : totals) out += "  " + kind + ": " + std::to_string(count) + "\n";
  return out;
}

// Hashing a whole installation takes a while: a terminal sees how far it is.
VerifyReport CheckWithProgress(const std::wstring& root, const std::string& newver,
                               const std::string& oldver) {
  ProgressLine line;
  return VerifyInstallation(root, newver, oldver, [&line](size_t done, size_t total) {
    line.Show("checking " + std::to_string(done) + " of " + std::to_string(total) + " entries");
  });
}

// std::filesystem::equivalent needs both paths to exist and, through the error code, yields false
// otherwise; the lexical comparison then still matches paths that differ only in "." parts or
// doubled separators, such as "g/./oldver.t" and "g/oldver.t".
bool SamePath(const std::wstring& a, const std::wstring& b) {
  std::error_code failure;
  return std::filesystem::equivalent(a, b, failure) ||
         std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

// Fetches the files the heal removed or found missing through the
// launcher's engine, with every file checked against its manifest md5, and
// records them in ROOT/oldver.t when the installation has one. Returns how
// many could not be fetched.
int FetchBadFiles(const std::wstring& root, const std::wstring& base, const std::string& newver,
                  const VerifyReport& report, bool record) {
  // Only missing, differing and unreadable files are fetched; the set also drops a path reported
  // more than once.
  std::set<std::wstring> wanted;
  for (const VerifyProblem& problem : report.problems) {
    if (problem.kind == VerifyProblemKind::kMissing ||
        problem.kind == VerifyProblemKind::kMd5Differs ||
        problem.kind == VerifyProblemKind::kUnreadable) {
      wanted.insert(problem.path);
    }
  }
  // Nothing to fetch: no engine is built and the count of unfetched files is zero.
  if (wanted.empty()) return 0;
  EngineSettings settings;
  settings.verifyMd5 = true;
  settings.reuseConnections = true;
  ToolEngineHost host(root, base, std::wstring(), 50);
  auto engine = std::make_unique<DownloadManager>(host, settings);
  host.Attach(*engine);
  // The installed table is loaded only when fetched files are to be recorded in it; WriteInstalled
  // below writes it back.
  if (record) engine->ReadInstalled();
  std::vector<TaskPtr> tasks;
  for (const TaskPtr& task : ParseVersionManifest(newver)) {
    // erase returns zero for a path not wanted or already taken by an earlier manifest record, so
    // each wanted path is queued at most once; a wanted path absent from the manifest is never
    // queued and not counted in tasks.size().
    if (!wanted.erase(task->localPath)) continue;  // the first record wins
    task->recordInstalled = record;
    // A task the engine refuses in InsertTotal is left out of the run and of the reported total.
    if (engine->InsertTotal(task)) tasks.push_back(task);
  }
  // A file the server does not have gets the engine's ".temp" marker, which
  // tells a running client so; no client waits here, and a marker left
  // behind would outlive the fault on the server.
  std::vector<std::wstring> markers;
  // Only markers absent before the run are listed, so one that already existed is left in place
  // afterwards.
  for (const TaskPtr& task : tasks) {
    const std::wstring marker = root + TempMarkerName(task->localPath);
    if (!FileExists(marker)) markers.push_back(marker);
  }
  for (const TaskPtr& task : tasks) engine->RequestFile(task->localPath, false, false);
  EngineRunOptions run;
  // A failed file is given up once it has switched servers at least once, or at once on a full
  // disk.
  run.giveUp = 1;
  run.progress = StdoutIsTerminal();
  EngineRunResult result = RunEngineUntilDone(*engine, host, tasks, run);
  // A failed rewrite of the table counts as one more unfetched file, so the caller's exit status
  // shows it.
  if (record && !engine->WriteInstalled()) {
    std::printf("failed: %s: cannot rewrite the installed table\n",
                ToUtf8(root + L"oldver.t").c_str());
    ++result.failed;
  }
  // The host is detached before the engine is destroyed, stopping the host's unpacking work while
  // the engine it forwards to still exists.
  host.Detach();
  engine.reset();
  // Removed only after the engine is gone, so no transfer can recreate a marker once it is
  // deleted.
  for (const std::wstring& marker : markers) {
    if (FileExists(marker)) RemoveFile(marker);
  }
  std::printf("fetched %d of %zu file(s) from %s, %s in %.2f s\n", result.done, tasks.size(),
              ToUtf8(base).c_str(), Mebibytes(result.received).c_str(), result.seconds);
  std::fflush(stdout);
  return result.failed;
}

}  // namespace

int RunVerify(const Args& args) {
  std::wstring root;
  std::string manifest, oldver;
  std::wstring base;
  bool heal = false;
  // An option that takes a value but is the last argument falls through to the usage error as a
  // missing value; a repeated option keeps its last value.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if ((arg == "--root" || arg == "--manifest" || arg == "--oldver" || arg == "--base") &&
        i + 1 < args.size()) {
      const std::string& value = args[++i];
      if (arg == "--root") root = WideArg(value);
      if (arg == "--base") base = WideArg(value);
      if (arg == "--manifest") manifest = value;
      if (arg == "--oldver") oldver = value;
    } else if (arg == "--heal") {
      heal = true;
    } else {
      return UsageError("verify", "unknown option or missing value: " + arg);
    }
  }
  // root is checked for emptiness here because the separator test below reads root.back().
  if (root.empty() || manifest.empty())
    return UsageError("verify", "--root and --manifest are needed");
  if (!base.empty() && !heal) return UsageError("verify", "--base fetches files for --heal only");
  if (!base.empty() && base.compare(0, 7, L"http://") != 0 && base.compare(0, 8, L"https://") != 0)
    return UsageError("verify", "--base " + ToUtf8(base) + ": not an http or https address");
  // Both the base and the root are made to end in a separator; for the root this makes root +
  // L"oldver.t" name a file inside the folder.
  if (!base.empty() && base.back() != L'/') base += L'/';
  if (root.back() != L'/' && root.back() != L'\\') root += L'/';
  if (!DirectoryExists(root)) return Fail("verify: " + ToUtf8(root) + ": no such folder");
  // Without --oldver the installed table is the one inside the root.
  const std::wstring oldver_path = oldver.empty() ? root + L"oldver.t" : WideArg(oldver);
  // The engine records what it fetches in the root's own installed table.
  if (!base.empty() && !oldver.empty() && !SamePath(oldver_path, root + L"oldver.t")) {
    return UsageError("verify", "--base records fetched files in " + ToUtf8(root) +
                                    "oldver.t: leave --oldver out");
  }

  std::string newver_text, oldver_text;
  if (!ReadFileBytes(WideArg(manifest), newver_text)) {
    return Fail("verify: " + manifest + ": cannot read the version manifest");
  }
  // A missing installed table is not an error: the check runs against empty text, and a warning is
  // added below.
  const bool has_oldver = ReadFileBytes(oldver_path, oldver_text);

  const VerifyReport report = CheckWithProgress(root, newver_text, oldver_text);
  std::string out = ReportText(report);
  if (!has_oldver) out += "warning: " + ToUtf8(oldver_path) + ": no installed table\n";
  out += "\n" + TotalsText(report);
  // Exit 1 means problems were found; with --heal and no problems nothing is changed and the
  // status is 0.
  if (!heal || report.problems.empty()) {
    PrintText(out);
    return report.problems.empty() ? 0 : 1;
  }

  const HealResult healed = HealInstallation(root, oldver_path, oldver_text, report);
  // Without an installed table there is none to rewrite, so table_written matters only when
  // has_oldver holds.
  if (has_oldver && !healed.table_written) {
    PrintText(out);
    return Fail("verify: " + ToUtf8(oldver_path) + ": cannot rewrite the installed table");
  }
  out += "healed: " + std::to_string(healed.removed) + " file(s) removed" +
         (has_oldver ? ", " + ToUtf8(oldver_path) + " rewritten" : std::string()) +
         (base.empty() ? "; the launcher fetches the rest on its next start\n" : "\n");
  PrintText(out);
  // Without --base the removed files are still absent, so the status stays 1 until the launcher
  // fetches them.
  if (base.empty()) return 1;

  // Fetched, then checked again: the exit status tells whether the
  // installation is whole now.
  const int unfetched = FetchBadFiles(root, base, newver_text, report, has_oldver);
  if (unfetched > 0) {
    PrintText(std::to_string(unfetched) +
              " file(s) could not be fetched: the installation is still damaged\n");
  }
  // The fetch may have rewritten the table, so it is read again rather than reusing the text from
  // before healing; with no table the second check runs against empty text as the first did.
  oldver_text.clear();
  if (has_oldver && !ReadFileBytes(oldver_path, oldver_text)) {
    return Fail("verify: " + ToUtf8(oldver_path) + ": cannot read the installed table back");
  }
  const VerifyReport after = CheckWithProgress(root, newver_text, oldver_text);
  PrintText("\nafter healing:\n" + ReportText(after) + TotalsText(after));
  // Both conditions are needed: a failed table rewrite is counted in unfetched but shows as no
  // problem in the second check.
  return after.problems.empty() && unfetched == 0 ? 0 : 1;
}

}  // namespace lumora::tool
