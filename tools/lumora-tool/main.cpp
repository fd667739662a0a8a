// lumora-tool: the operators' and support staff's command-line tool.
#include <cstdio>
#include <cstring>
#include <string>

#include "cmd_skin_render.h"
#include "commands.h"
#include "tool_args.h"

namespace lumora::tool {
namespace {

// A subcommand: its name is matched exactly against the first argument, the function receives the
// arguments after it, and the usage text is printed for help and for usage errors; the function's
// return value becomes the exit status.
struct Command {
  const char* name;
  int (*run)(const Args& args);
  const char* usage;
};

// Searched in order by FindCommand and printed in this order by PrintUsage; publish exists only
// off Windows, so on Windows it is an unknown command. Skin render is not in the table: main and
// PrintUsage handle it separately under _WIN32.
const Command kCommands[] = {
    {"params", RunParams,
     "params [--delim D] TEXT        parse start-up parameter text; print each field\n"
     "                                as key=value, then the serialized string"},
    {"lzari", RunLzari,
     "lzari encode|decode IN OUT     compress a file into an LZARI stream (.qz) or expand one"},
    {"tea", RunTea,
     "tea encrypt|decrypt [--text] HEX  encipher/decipher a helper-library pipe body\n"
     "                                with the library's key; prints hex"},
    {"unpack", RunUnpack,
     "unpack [-q] ARCHIVE OUTDIR     unpack a 7z pack as the launcher does; lists the\n"
     "                                items (not with -q), then the result code 0..6"},
    {"manifest", RunManifest,
     "manifest diff [--root DIR] NEWVER OLDVER  what an update would fetch and why"},
    {"download", RunDownload,
     "download --base URL [--fallback URL] --root DIR [--power N] [--idle]\n"
     "       [--reuseconnections true|false] [--verifymd5 true|false] [--speed BYTES]\n"
     "       [--tick MS] [--give-up N] [--buffer BYTES] [--log DIR] [--tick-only] LIST\n"
     "                                fetch the listed files with the download engine.\n"
     "                                --tick-only: start transfers on timer ticks only,\n"
     "                                as without the start step (for comparison).\n"
     "                                LIST: one relative path per line, optionally followed\n"
     "                                by white space and the size in bytes (checked when\n"
     "                                given), then optionally its md5 (checked with\n"
     "                                --verifymd5 true)"},
    {"skin", RunSkin,
     "skin FILE|FOLDER [--size WxH] [--frame NAME]  what the launcher makes of a\n"
     "                                skin layout file (or the uiconfig.xml of a UI\n"
     "                                folder): frames, widgets placed on a window of WxH\n"
     "                                (980x650), then warnings"},
    {"uipack", RunUiPack,
     "uipack build [--version V] DIR OUT.res  pack a UI folder into a UI package; entries\n"
     "                                are named DIR's name (or V) + '/' + the path under DIR,\n"
     "                                so DIR is the UI version folder; DIR/version.txt must\n"
     "                                hold that version\n"
     "  uipack list FILE              the entries of a UI package and what the launcher refuses\n"
     "  uipack extract FILE DIR       decode a UI package into DIR as the launcher does"},
    {"verify", RunVerify,
     "verify --root DIR --manifest NEWVER [--oldver OLDVER] [--heal [--base URL]]\n"
     "                                check an installation against a version manifest:\n"
     "                                missing files, md5 differences, stray .tmp and\n"
     "                                .RenameByOccupy. files, an oldver.t (DIR/oldver.t by\n"
     "                                default) that disagrees with the disk; exits 1 when\n"
     "                                anything is wrong. --heal removes the bad files and\n"
     "                                strays and rewrites oldver.t so the launcher's next\n"
     "                                start fetches exactly what is bad; with --base it\n"
     "                                fetches them now from URL (the CDN folder holding the\n"
     "                                version's objects) through the launcher's engine, each\n"
     "                                checked against its md5, records them in DIR/oldver.t,\n"
     "                                checks again and exits 0 when all is whole"},
    {"config", RunConfig,
     "config check FILE              every key of a config.ini with the value the launcher\n"
     "                                will use (its default when absent), then warnings:\n"
     "                                unknown keys, values that do not parse, addresses that\n"
     "                                do not begin with http; exits 1 when there are any\n"
     "  config sample                 a commented config.ini with every key and its\n"
     "                                shipped value"},
#ifndef _WIN32
    {"publish", RunPublish,
     "publish --version V --out CDN_DIR [--packs FILE] [--needfirst LIST] [--dry-run]\n"
     "        [--previous CDN_DIR] [--workers N] GAME_DIR\n"
     "                                make the manifests, objects and packs the launcher\n"
     "                                fetches, encoding on every core (or N workers);\n"
     "                                --previous reuses the objects of files unchanged since\n"
     "                                the newest version there; --dry-run checks the input\n"
     "                                and lists what would be published, writing nothing"},
#endif
};

// A linear, case-sensitive search; returns a pointer into the static table, valid for the whole
// run, or null when no name matches.
const Command* FindCommand(const std::string& name) {
  for (const auto& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

// Any argument after the command name counts, so "download --root -h" also asks for help rather
// than taking -h as a value.
bool AsksForHelp(const Args& args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage: lumora-tool COMMAND [ARGS...]\n\ncommands:\n");
  for (const auto& command : kCommands) std::fprintf(out, "  %s\n", command.usage);
#ifdef _WIN32
  // Appended after the table because skin render is dispatched outside it.
  std::fprintf(out, "  %s\n", kSkinRenderUsage);
#endif
}

}  // namespace

// Status 1 marks a command that ran and failed; main also uses it for an exception escaping a
// command.
int Fail(const std::string& message) {
  std::fprintf(stderr, "lumora-tool: %s\n", message.c_str());
  return 1;
}

// Status 2 marks a command-line mistake, kept apart from Fail's 1; the usage line is added only
// when `command` names a table entry, so an unknown name gets just the message.
int UsageError(const std::string& command, const std::string& message) {
  std::fprintf(stderr, "lumora-tool: %s: %s\n", command.c_str(), message.c_str());
  if (const Command* known = FindCommand(command)) {
    std::fprintf(stderr, "usage: lumora-tool %s\n", known->usage);
  }
  return 2;
}

}  // namespace lumora::tool

int main(int argc, char** argv) {
  using namespace lumora::tool;
  const Args all = CommandLineArgs(argc, argv);
  // No arguments at all is an error, with the usage on stderr and status 2; an explicit help
  // request gets the usage on stdout and status 0.
  if (all.empty() || all[0] == "--help" || all[0] == "-h" || all[0] == "help") {
    PrintUsage(all.empty() ? stderr : stdout);
    return all.empty() ? 2 : 0;
  }
  if (all[0] == "--version" || all[0] == "version") {
    std::printf("lumora-tool %s\n", LUMORA_TOOL_VERSION);
    return 0;
  }
  // The command's own arguments without its name; this is what a table entry's run function
  // receives.
  const Args rest(all.begin() + 1, all.end());
  // Help is answered before dispatch, so a command never sees --help; an unknown command with
  // --help falls through to the unknown-command error below.
  if (AsksForHelp(rest)) {
#ifdef _WIN32
    // "render" is the first argument after "skin", so "skin render --help" prints the render usage
    // instead of the skin entry's.
    if (!rest.empty() && all[0] == "skin" && rest[0] == "render") {
      std::printf("usage: lumora-tool %s\n", kSkinRenderUsage);
      return 0;
    }
#endif
    if (const Command* command = FindCommand(all[0])) {
      std::printf("usage: lumora-tool %s\n", command->usage);
      return 0;
    }
  }
#ifdef _WIN32
  // Checked before the table lookup, since the table's "skin" entry would otherwise take "render"
  // as its FILE; the render function gets the arguments after both words.
  if (all.size() > 1 && all[0] == "skin" && all[1] == "render") {
    try {
      return RunSkinRender(Args(all.begin() + 2, all.end()));
    } catch (const std::exception& error) {
      return Fail(error.what());
    }
  }
#endif
  // Any std::exception from a command becomes a one-line message and status 1 instead of ending
  // the process.
  if (const Command* command = FindCommand(all[0])) {
    try {
      return command->run(rest);
    } catch (const std::exception& error) {
      return Fail(error.what());
    }
  }
  // Status 2, as for other command-line mistakes, with the full usage on stderr.
  Fail("unknown command '" + all[0] + "'");
  PrintUsage(stderr);
  return 2;
}
