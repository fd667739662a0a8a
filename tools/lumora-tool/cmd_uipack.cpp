// lumora-tool uipack build|list|extract: the UI resource package
// ("<uiversion>.res") that the launcher fetches when its UI folder is
// missing or out of date.
//
// build names every entry after the folder it packs: DIR's own name (or
// --version V) is the package's top folder, which the launcher decodes
// into its own folder, so DIR's name is the UI version folder. DIR must
// hold version.txt with that same version, or every start of the launcher
// would fetch the package again. extract uses the launcher's own decoder
// (unsafe entry paths refused, a cut package writes nothing).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "file_io.h"
#include "text.h"
#include "tool_args.h"
#include "ui_package.h"
#include "ui_resource_check.h"

namespace lumora::tool {
namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: lumora-tool uipack build [--version V] DIR OUT.res\n"
               "       lumora-tool uipack list FILE\n"
               "       lumora-tool uipack extract FILE DIR\n");
  return 2;
}

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

std::wstring WithSeparator(std::wstring dir) {
  if (dir.empty() || !IsSeparator(dir.back())) dir += L'/';
  return dir;
}

// Trailing separators are trimmed first, so "ui/1.0.3/" gives "1.0.3". A lone "/" is kept, and
// RunBuild then rejects it as a version because it contains a separator.
std::wstring BaseName(std::wstring dir) {
  while (dir.size() > 1 && IsSeparator(dir.back())) dir.pop_back();
  const size_t slash = dir.find_last_of(L"\\/");
  return slash == std::wstring::npos ? dir : dir.substr(slash + 1);
}

// Every file under `dir`, as "/"-separated paths relative to it, sorted so
// the same folder always makes the same package.
bool ListFiles(const std::wstring& dir, const std::wstring& prefix,
               std::vector<std::wstring>& out) {
  // A folder's files come before its subfolders; the stable order comes from the sort in RunBuild,
  // not from here. Any folder that cannot be listed fails the whole listing.
  std::vector<std::wstring> files, folders;
  if (!ListDirectory(dir, &files, &folders)) return false;
  for (const std::wstring& name : files) out.push_back(prefix + name);
  for (const std::wstring& name : folders) {
    if (!ListFiles(dir + name + L"/", prefix + name + L"/", out)) return false;
  }
  return true;
}

// --version is recognised only as the first argument; after it, exactly DIR and OUT must remain.
int RunBuild(const Args& args) {
  size_t next = 0;
  std::wstring version;
  if (next + 1 < args.size() && args[next] == "--version") {
    version = WideArg(args[next + 1]);
    next += 2;
  }
  if (args.size() != next + 2) return Usage();
  const std::string& dirArg = args[next];
  const std::string& outArg = args[next + 1];
  const std::wstring dir = WithSeparator(WideArg(dirArg));
  // Without --version, the folder's own name is the version.
  if (version.empty()) version = BaseName(WideArg(dirArg));
  // The version becomes every entry's top folder, so it must be one plain path part that passes
  // the same entry check applied to entries.
  if (version.empty() || version == L"." || version == L".." ||
      version.find_first_of(L"\\/") != std::wstring::npos || !UiEntryProblem(version).empty()) {
    return Fail("uipack build: '" + ToUtf8(version) +
                "' cannot be the UI version folder: name DIR after the version or give "
                "--version V");
  }
  if (!DirectoryExists(dir)) return Fail("uipack build: " + dirArg + ": no such folder");

  std::string versionBytes;
  if (!ReadFileBytes(dir + L"version.txt", versionBytes)) {
    return Fail("uipack build: " + dirArg +
                "/version.txt is missing: the launcher would fetch the package at every start");
  }
  // The comparison is between VersionFileText's reading of the file's bytes and the version, not
  // between raw bytes.
  if (VersionFileText(versionBytes) != version) {
    return Fail("uipack build: " + dirArg + "/version.txt says '" +
                ToUtf8(VersionFileText(versionBytes)) + "' but the package's folder is '" +
                ToUtf8(version) + "': the launcher would fetch the package at every start");
  }

  std::vector<std::wstring> files;
  if (!ListFiles(dir, L"", files)) return Fail("uipack build: " + dirArg + ": cannot be read");
  // Sorting makes the entry order independent of the order in which the folder listing returned
  // names.
  std::sort(files.begin(), files.end());
  std::string package;
  for (const std::wstring& relative : files) {
    // Each entry is the version plus the relative path, so "1.0.3" and "img/bg.png" give
    // "1.0.3/img/bg.png".
    const std::wstring entry = version + L"/" + relative;
    const std::string shown = ToUtf8(dir + relative);
    const std::string problem = UiEntryProblem(entry);
    if (!problem.empty()) {
      return Fail("uipack build: " + shown + ": " + problem + ": the launcher would refuse it");
    }
    const std::string name = ToAnsi(entry);
    // The name must convert to ANSI and back unchanged. A character with no ANSI form fails that
    // round trip, and the entry is refused.
    if (FromAnsi(name) != entry) {
      return Fail("uipack build: " + shown +
                  ": the name cannot be written in the package's 8-bit (ANSI) names");
    }
    // The limit is counted in ANSI bytes, not in characters.
    if (name.size() > kUiPackageNameBytes) {
      return Fail("uipack build: " + shown + ": the entry name '" + ToUtf8(entry) + "' is " +
                  std::to_string(name.size()) + " bytes, over the 100 a package name holds");
    }
    std::string data;
    if (!ReadFileBytes(dir + relative, data)) {
      return Fail("uipack build: " + shown + ": cannot read the file");
    }
    if (!AppendUiPackageRecord(package, name, data)) {
      return Fail("uipack build: " + shown +
                  ": cannot be stored (a name ending in a space, "
                  "or over 4 GiB)");
    }
    PrintText("  " + std::to_string(data.size()) + "  " + ToUtf8(entry) + "\n");
  }
  // The package is built fully in memory and written only after every entry has succeeded, so a
  // failure partway never reaches this write.
  if (!WriteFileReplacing(WideArg(outArg), package)) {
    return Fail("uipack build: " + outArg + ": cannot write the package");
  }
  // uisize is the byte size of the whole package just written, printed next to uiversion for
  // config.ini.
  PrintText("built " + outArg + ": " + std::to_string(files.size()) + " entries, version " +
            ToUtf8(version) + "\nconfig.ini: uiversion=" + ToUtf8(version) +
            " uisize=" + std::to_string(package.size()) + "\n");
  return 0;
}

int RunList(const Args& args) {
  if (args.size() != 1) return Usage();
  std::string package;
  if (!ReadFileBytes(WideArg(args[0]), package)) {
    return Fail("uipack list: " + args[0] + ": cannot read the file");
  }
  const UiPackageIndex index = IndexUiPackageBytes(package);
  int refused = 0;
  // Records in the index are listed even when it is not intact, and each entry the entry check
  // rejects is counted and marked.
  for (const UiPackageRecord& record : index.records) {
    const std::string problem = UiEntryProblem(record.name);
    std::string line = "  " + std::to_string(record.size) + "  " + ToUtf8(record.name);
    if (!problem.empty()) {
      ++refused;
      line += "  (refused: " + problem + ")";
    }
    PrintText(line + "\n");
  }
  PrintText(std::to_string(index.records.size()) + " entries, " + std::to_string(package.size()) +
            " bytes\n");
  // Damage is reported ahead of refused entries. Either one gives a failing exit, but only after
  // the full list has been printed.
  if (!index.intact) {
    return Fail("uipack list: " + args[0] + ": damaged: " + index.damage +
                " (the launcher writes nothing from it)");
  }
  if (refused > 0) {
    return Fail("uipack list: " + args[0] + ": " + std::to_string(refused) +
                " entries the launcher refuses");
  }
  return 0;
}

int RunExtract(const Args& args) {
  if (args.size() != 2) return Usage();
  UiDecodeOptions options;
  std::vector<std::string> problems;
  // Entries that were written are printed as they come. Entries with a problem are collected and
  // reported together after the count.
  options.onEntry = [&problems](const std::wstring& name, const std::string& problem) {
    if (problem.empty()) {
      PrintText("  " + ToUtf8(name) + "\n");
    } else {
      problems.push_back(ToUtf8(name) + ": " + problem);
    }
  };
  UiDecodeReport report;
  const std::wstring package = WideArg(args[0]);
  // Checking that the file exists first separates "no such file" from a file that DecodeBinaryFile
  // cannot read.
  if (!FileExists(package)) return Fail("uipack extract: " + args[0] + ": no such file");
  const bool read = DecodeBinaryFile(package, WithSeparator(WideArg(args[1])), options, &report);
  if (!read) {
    if (report.damaged) {
      // The report only says the package is damaged, so the file is read and indexed again to get
      // the damage text. If that read fails, a default index supplies the text.
      const UiPackageIndex index = [&] {
        std::string bytes;
        return ReadFileBytes(package, bytes) ? IndexUiPackageBytes(bytes) : UiPackageIndex();
      }();
      return Fail("uipack extract: " + args[0] + ": damaged: " + index.damage +
                  " (nothing written)");
    }
    return Fail("uipack extract: " + args[0] + ": cannot read the file");
  }
  PrintText("extracted " + std::to_string(report.written) + " entries into " + args[1] + "\n");
  // Refused entries make the command fail, even though the other entries were written.
  if (!problems.empty()) {
    std::string all;
    for (const std::string& problem : problems) all += "\n  " + problem;
    return Fail("uipack extract: " + args[0] + ": " + std::to_string(problems.size()) +
                " entries not written:" + all);
  }
  return 0;
}

}  // namespace

int RunUiPack(const Args& args) {
  if (args.empty()) return Usage();
  // rest drops the subcommand word, so each handler sees only its own arguments.
  const Args rest(args.begin() + 1, args.end());
  if (args[0] == "build") return RunBuild(rest);
  if (args[0] == "list") return RunList(rest);
  if (args[0] == "extract") return RunExtract(rest);
  return Usage();
}

}  // namespace lumora::tool
