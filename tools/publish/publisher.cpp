/*
 * Turns a game folder into a published version in an output folder: one content-named object per
 * distinct file, optional 7z packs cut into pieces, and two LZARI-encoded manifests. Publish
 * builds a Publisher, and its Run first plans without writing anything. Planning checks the
 * options, scans the files in canonical order, marks needfirst files and pack members, and looks
 * for name clashes and output-folder problems. Any problem found refuses the run with the whole
 * list. Otherwise objects, pack pieces and manifests are staged in a hidden folder inside the
 * output, renamed into place with the version manifest last, and the staging folder is removed on
 * every path. files_ runs parallel to sources_, and packs name their files by index into it.
 */
#include "publisher.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "archive_reader.h"
#include "canonical_path.h"
#include "download_task.h"
#include "file_io.h"
#include "file_md5.h"
#include "game_paths.h"
#include "lzari.h"
#include "lzari_encoder.h"
#include "manifest.h"
#include "md5_digest.h"
#include "path_patterns.h"
#include "publish_manifests.h"
#include "run_process.h"
#include "text.h"

namespace lumora::publish {
namespace {

namespace fs = std::filesystem;

// Problems::Text lists at most this many problems and folds the rest into one "... and N more"
// line.
constexpr size_t kMaxListedProblems = 40;
// CheckOptions refuses any piece size below this.
constexpr int64_t kMinPieceSize = 1024;
// The LZARI header holds the decoded length in 32 bits.
constexpr int64_t kLzariLimit = 0xFFFFFFFFLL;

// Already compressed: LZARI would only cost time.
const char* const kCompressedExtensions[] = {
    "7z",   "zip", "rar",  "gz",   "tgz", "bz2", "xz",  "lzma", "zst",  "cab", "qz",  "jpg",
    "jpeg", "png", "gif",  "webp", "dds", "ktx", "mp3", "ogg",  "opus", "m4a", "aac", "wma",
    "mp4",  "m4v", "webm", "avi",  "mkv", "wmv", "flv", "bik",  "bk2",  "usm"};

// Archived with the x86 branch filter in front of LZMA2.
const char* const kExecutableExtensions[] = {"exe", "dll", "ocx", "sys", "cpl", "scr"};

// One regular file found under the game folder. ScanGameDir fills the path, size and mtime fields;
// ApplyNeedFirstList sets needFirst and ApplyPacksFile sets pack.
struct SourceFile {
  std::string relative;  // UTF-8, "/" separators, as on disk
  std::string fullPath;
  // Key from CanonicalKey, used for sorting, pattern matching, collision checks and as the path
  // written to the manifests.
  std::wstring canonical;
  int64_t size = 0;
  int64_t mtime = 0;
  bool needFirst = false;
  int pack = -1;  // index into the pack rules; -1: in no pack
};

// Returns the text after the last dot of the last path component, as UTF-8, or empty when that
// component has no dot. Example: "data/a.b/readme" gives empty, because the dot lies before the
// last slash, while "data/a.b/x.exe" gives "exe". The result is compared exactly against the lists
// below, so it matches only in the case the canonical key carries.
std::string Extension(const std::wstring& canonical) {
  const size_t slash = canonical.rfind(L'/');
  const size_t dot = canonical.rfind(L'.');
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return {};
  return ToUtf8(canonical.substr(dot + 1));
}

bool HasExtension(const std::wstring& canonical, const char* const* list, size_t count) {
  const std::string extension = Extension(canonical);
  return std::find(list, list + count, extension) != list + count;
}

// Reads the whole file into *out; the path is UTF-8 and is widened for ReadFileBytes.
bool ReadText(const std::string& path, std::string* out) {
  return ReadFileBytes(FromUtf8(path), *out);
}

// Creates or truncates the file. It returns false when the open, the write or the close fails, and
// the close is checked so a failed flush also counts.
bool WriteWhole(const std::string& path, std::string_view data) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool wrote = std::fwrite(data.data(), 1, data.size(), file) == data.size();
  return std::fclose(file) == 0 && wrote;
}

// Returns the last `lines` lines of text, after trailing line breaks are dropped. Example:
// "a\nb\nc\n" with 2 strips to "a\nb\nc", scans back past two newlines and returns "b\nc". A text
// with fewer lines comes back whole.
std::string Tail(const std::string& text, size_t lines) {
  size_t at = text.size();
  while (at > 0 && (text[at - 1] == '\n' || text[at - 1] == '\r')) --at;
  const size_t end = at;
  for (size_t found = 0; at > 0; --at) {
    if (text[at - 1] == '\n' && ++found == lines) break;
  }
  return text.substr(at, end - at);
}

// Left-pads with zeros to at least `digits` characters: Padded(7, 3) is "007", and 1234 with 3
// digits stays "1234".
std::string Padded(size_t number, size_t digits) {
  std::string text = std::to_string(number);
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

// Collects refusal reasons during planning; Run refuses as soon as any has been added.
class Problems {
 public:
  void Add(std::string text) { list_.push_back(std::move(text)); }
  bool empty() const { return list_.empty(); }
  std::string Text() const {
    std::string text;
    for (size_t i = 0; i < list_.size() && i < kMaxListedProblems; ++i) {
      if (!text.empty()) text += '\n';
      text += list_[i];
    }
    if (list_.size() > kMaxListedProblems) {
      text += "\n... and " + std::to_string(list_.size() - kMaxListedProblems) + " more";
    }
    return text;
  }

 private:
  std::vector<std::string> list_;
};

// What a worker found out about one file: its md5, and the object that
// carries it (encoded into `temp`, taken from an earlier version, or the
// file itself).
struct EncodedFile {
  std::string md5;
  // True when the object is an LZARI stream; false when it holds the file's bytes as they are.
  bool lzari = false;
  int64_t size = 0;  // of the object
  // Hex md5 of the object's bytes, which names the object file idx.my. For a stored file it equals
  // md5.
  std::string idx;
  std::string temp;      // the encoded object, when one was written
  std::string previous;  // the earlier version's object, when reused from there
  // When set, the worker failed and StageObjects stops on the first such file in file order.
  std::string error;
};

// A file of an earlier version, by canonical path.
struct PreviousFile {
  std::string md5;
  std::string idx;
  int64_t size = 0;
  // Only kUnzipLzari and kUnzipNone objects are taken over by EncodeOne.
  int unzipType = 0;
};

// Files this size and smaller are read once into memory, hashed and encoded
// from there; larger ones go through files.
constexpr int64_t kInMemoryLimit = 256LL * 1024 * 1024;

// Holds all state of one publish; planning fills sources_ and rules_, staging fills files_, packs_
// and the staged-name sets that Commit moves.
class Publisher {
 public:
  // Only references are kept, so options, printer and summary must outlive the Publisher.
  Publisher(const PublishOptions& options, const PublishPrinter& print, PublishSummary& summary)
      : options_(options), print_(print), summary_(summary) {}

  // Returns kRefused when planning found problems, kFailed when staging or commit failed, and kOk
  // otherwise, including after a dry run.
  PublishResult Run(std::string* error);
  void DryRun();

 private:
  // Planning: nothing is written.
  void CheckOptions();
  void ScanGameDir();
  void ApplyNeedFirstList();
  void ApplyPacksFile();
  void CheckCollisions();
  void CheckOutDir();

  // Staging: everything is written under staging_.
  bool StageObjects(std::string* error);
  bool StagePack(size_t rule, PublishedPack* pack, std::string* error);
  bool RunSevenZip(const std::string& archive, const std::string& list, bool executables,
                   std::string* error);
  bool CheckArchive(const std::string& archive, const std::vector<const SourceFile*>& members,
                    std::string* error);
  bool SplitArchive(const std::string& archive, const std::string& packName, PublishedPack* pack,
                    std::string* error);
  bool StageManifests(std::string* error);
  bool Commit(std::string* error);
  void RemoveStaging();

  bool ObjectOnServer(const std::string& idx, int64_t size);
  bool ReadPrevious(std::string* error);
  bool ReusePreviousPack(size_t rule, PublishedPack* pack);
  EncodedFile EncodeOne(size_t index) const;
  void EncodeAll(std::vector<EncodedFile>* out) const;
  void Print(const std::string& line) const {
    if (print_) print_(line);
  }
  void Warn(const std::string& line) const { Print("warning: " + line); }

  const PublishOptions& options_;
  const PublishPrinter& print_;
  PublishSummary& summary_;
  Problems problems_;

  std::vector<SourceFile> sources_;  // sorted by canonical path
  std::vector<PackRule> rules_;
  std::string outDir_;   // absolute
  std::string staging_;  // absolute, inside outDir_
  // Folder of the earlier version's manifest; reused objects and pieces are copied from there.
  std::string previousDir_;
  std::string previousVersion_;
  std::unordered_map<std::wstring, PreviousFile> previous_;
  PackManifest previousPacks_;
  // True only when Run found no output folder and made it, so RemoveStaging may remove it again.
  bool createdOutDir_ = false;

  // files_[i] describes sources_[i]; PublishedPack::files holds indices into it.
  std::vector<PublishedFile> files_;  // parallel to sources_
  std::vector<PublishedPack> packs_;
  // An idx already in this set marks a later file with the same object, which is then neither
  // checked nor staged again.
  std::set<std::string> handledObjects_;  // idx values staged or found in OUT
  std::set<std::string> stagedObjects_;   // idx values staged in this run
  // Caches ObjectOnServer so each object in the output is hashed at most once.
  std::map<std::string, bool> onServer_;  // idx -> already in OUT with that content
  // Piece file names created in staging, in order; Commit moves them, and ReusePreviousPack's undo
  // trims and deletes its own entries.
  std::vector<std::string> stagedPieces_;
  std::string versionManifestName_;
  std::string packManifestName_;
};

// Only records problems. Run skips the other planning steps when any are found here, since those
// steps read the game folder and the version label.
void Publisher::CheckOptions() {
  const std::string problem = VersionLabelProblem(options_.version);
  if (!problem.empty()) problems_.Add("version \"" + options_.version + "\": " + problem);
  if (options_.pieceSize < kMinPieceSize) {
    problems_.Add("piece size must be at least " + std::to_string(kMinPieceSize) + " bytes");
  }
  if (options_.lzariMinGain < 0 || options_.lzariMinGain > 100) {
    problems_.Add("LZARI minimum gain must be a percentage from 0 to 100");
  }
  std::error_code ec;
  // The error_code overload makes a missing or unreadable path count as "not a folder" instead of
  // throwing.
  if (!fs::is_directory(options_.gameDir, ec)) {
    problems_.Add("game folder " + options_.gameDir + " is not a folder");
  }
  if (options_.outDir.empty()) problems_.Add("no output folder given");
}

// Walks the folder recursively and records one SourceFile per regular file, then sorts by
// canonical key. That order is what files_, pack member lists and the manifests follow, so output
// does not depend on directory order.
void Publisher::ScanGameDir() {
  const fs::path root(options_.gameDir);
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  const fs::recursive_directory_iterator end;
  // The error_code increment ends the walk at the first error, which is reported once after the
  // loop.
  for (; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    // generic_string gives "/" separators whatever the platform's own.
    const std::string relative = entry.path().lexically_relative(root).generic_string();
    std::error_code status;
    // Folder links are not descended (directory_options::none), so their files would silently go
    // missing; they are refused instead. A link to a file passes is_regular_file, which follows
    // links, and is published with its target's contents.
    if (entry.is_symlink(status) && entry.is_directory(status)) {
      problems_.Add(relative + ": symbolic link to a folder (not followed; copy the files)");
      continue;
    }
    if (entry.is_directory(status)) continue;
    if (!entry.is_regular_file(status)) {
      problems_.Add(relative + ": not a regular file");
      continue;
    }
    const std::string problem = PathProblem(relative);
    if (!problem.empty()) {
      problems_.Add(relative + ": " + problem);
      continue;
    }
    SourceFile file;
    file.relative = relative;
    file.fullPath = entry.path().string();
    file.canonical = CanonicalKey(relative);
    // stat supplies size and the modification time in seconds, which becomes the manifest ctime
    // unless a fixed time is given.
    struct stat info;
    if (stat(file.fullPath.c_str(), &info) != 0) {
      problems_.Add(relative + ": cannot be read");
      continue;
    }
    file.size = static_cast<int64_t>(info.st_size);
    file.mtime = static_cast<int64_t>(info.st_mtime);
    sources_.push_back(std::move(file));
  }
  if (ec) problems_.Add("cannot read the game folder " + options_.gameDir + ": " + ec.message());
  std::sort(sources_.begin(), sources_.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.canonical < b.canonical; });
  // The empty-folder problem is added only when nothing else was reported, so an unreadable folder
  // is not reported twice.
  if (sources_.empty() && problems_.empty()) {
    problems_.Add("the game folder " + options_.gameDir + " holds no files");
  }
}

// Each pattern marks every file it matches as needed first. A pattern that matches nothing is a
// refusal here, while the packs file only warns about one. The cost is patterns times files
// matches.
void Publisher::ApplyNeedFirstList() {
  if (options_.needFirstFile.empty()) return;
  std::string text, error;
  std::vector<PathPattern> patterns;
  if (!ReadText(options_.needFirstFile, &text)) {
    problems_.Add("cannot read the needfirst list " + options_.needFirstFile);
    return;
  }
  if (!ParsePatternList(text, &patterns, &error)) {
    problems_.Add("needfirst list " + options_.needFirstFile + " " + error);
    return;
  }
  for (const auto& pattern : patterns) {
    bool matched = false;
    for (auto& file : sources_) {
      if (pattern.Matches(file.canonical)) {
        file.needFirst = true;
        matched = true;
      }
    }
    if (!matched) {
      problems_.Add("needfirst list " + options_.needFirstFile + " line " +
                    std::to_string(pattern.line()) + ": " + pattern.text() + " matches no file");
    }
  }
}

void Publisher::ApplyPacksFile() {
  if (options_.packsFile.empty()) return;
  std::string text, error;
  if (!ReadText(options_.packsFile, &text)) {
    problems_.Add("cannot read the packs file " + options_.packsFile);
    return;
  }
  if (!ParsePacksFile(text, &rules_, &error)) {
    problems_.Add("packs file " + options_.packsFile + " " + error);
    // Cleared so the collision check and the 7zz check in CheckOutDir do not act on half-parsed
    // rules.
    rules_.clear();
    return;
  }
  std::vector<size_t> members(rules_.size(), 0);
  for (size_t r = 0; r < rules_.size(); ++r) {
    for (const auto& pattern : rules_[r].patterns) {
      bool matched = false;
      for (auto& file : sources_) {
        if (!pattern.Matches(file.canonical)) continue;
        matched = true;
        // The first pack that names a file gets it.
        if (file.pack < 0) {
          file.pack = static_cast<int>(r);
          ++members[r];
        }
      }
      if (!matched) {
        Warn("packs file line " + std::to_string(pattern.line()) + ": " + pattern.text() +
             " matches no file");
      }
    }
  }
  for (size_t r = 0; r < rules_.size(); ++r) {
    if (members[r] == 0) {
      problems_.Add("packs file line " + std::to_string(rules_[r].line) + ": pack \"" +
                    rules_[r].name + "\" gets no file (an earlier pack took them, or none match)");
    }
  }
}

// Refuses names that would clash on the launcher's side. These are names equal after case folding,
// a file where another path needs a folder, names the launcher derives while fetching
// (EngineSideNames), names it reserves in the resource root, and pack piece names. byKey keeps the
// first file of each folded key, and lookups below see that one.
void Publisher::CheckCollisions() {
  std::unordered_map<std::wstring, const SourceFile*> byKey;
  for (const auto& file : sources_) {
    const auto [at, inserted] = byKey.emplace(FoldedKey(file.canonical), &file);
    if (!inserted) {
      problems_.Add(at->second->relative + " and " + file.relative +
                    ": names differ only in case, Windows keeps one file");
    }
  }
  auto find = [&](const std::wstring& canonical) -> const SourceFile* {
    const auto at = byKey.find(FoldedKey(canonical));
    return at == byKey.end() ? nullptr : at->second;
  };
  for (const auto& file : sources_) {
    // Each prefix ending before a slash is a folder the file needs: "a/b/c" checks "a" and "a/b".
    for (size_t slash = file.canonical.find(L'/'); slash != std::wstring::npos;
         slash = file.canonical.find(L'/', slash + 1)) {
      if (const SourceFile* blocker = find(file.canonical.substr(0, slash))) {
        problems_.Add(blocker->relative + " is a file, but " + file.relative +
                      " needs a folder of that name");
      }
    }
    for (const auto& side : EngineSideNames(file.canonical)) {
      if (const SourceFile* clash = find(side)) {
        problems_.Add(clash->relative + ": the launcher uses this name while fetching " +
                      file.relative);
      }
    }
  }
  // Names the launcher keeps in the resource root for itself.
  std::vector<std::pair<std::wstring, std::string>> reserved = {
      {L"newver_t", "the version manifest"},
      {L"oldver.t", "the installed-version table"},
      {CanonicalKey(options_.version + "_packs.t"), "the pack manifest"},
  };
  for (const auto& rule : rules_) {
    reserved.push_back({CanonicalKey(rule.name + ".7z"), "the archive of pack " + rule.name});
  }
  // Loops over a copy because the loop appends to reserved, which would invalidate its iterators.
  // Side names are added for the listed names only, not for side names themselves.
  for (const auto& [name, what] : std::vector(reserved)) {
    for (const auto& side : EngineSideNames(name)) reserved.push_back({side, what});
  }
  for (const auto& [name, what] : reserved) {
    if (const SourceFile* clash = find(name)) {
      problems_.Add(clash->relative + ": the launcher uses this name for " + what);
    }
  }
  for (const auto& rule : rules_) {
    // The folded prefix V_name.7z. matches a file named like any piece of the pack, whatever its
    // number.
    const std::wstring pieces =
        FoldedKey(CanonicalKey(options_.version + "_" + rule.name + ".7z."));
    for (const auto& file : sources_) {
      if (FoldedKey(file.canonical).compare(0, pieces.size(), pieces) == 0) {
        problems_.Add(file.relative + ": the launcher uses this name for a piece of pack " +
                      rule.name);
      }
    }
  }
}

// weakly_canonical resolves ".", ".." and existing links, so the inside-the-game-folder test
// compares real paths. The manifest names set here are used later by StageManifests and Commit.
void Publisher::CheckOutDir() {
  if (options_.outDir.empty()) return;
  std::error_code ec;
  const fs::path out = fs::weakly_canonical(fs::absolute(options_.outDir, ec), ec);
  outDir_ = out.string();
  if (fs::exists(out, ec) && !fs::is_directory(out, ec)) {
    problems_.Add("output " + options_.outDir + " exists and is not a folder");
    return;
  }
  const fs::path game = fs::weakly_canonical(fs::absolute(options_.gameDir, ec), ec);
  const std::string gameText = game.string();
  // Comparing against gameText + "/" keeps "/g2" from counting as inside "/g".
  if (outDir_ == gameText || outDir_.compare(0, gameText.size() + 1, gameText + "/") == 0) {
    problems_.Add("output folder " + options_.outDir + " lies inside the game folder");
  }
  versionManifestName_ = options_.version + "_t.qz";
  packManifestName_ = options_.version + "_packs_t.qz";
  for (const auto& name : {versionManifestName_, packManifestName_}) {
    if (fs::exists(out / name, ec)) {
      if (options_.force) {
        Warn("replacing version " + options_.version + " in " + options_.outDir +
             ": launchers that already have it will not fetch it again");
      } else {
        problems_.Add("version " + options_.version + " is already published in " +
                      options_.outDir + " (" + name +
                      " exists): publish under a new version label, or use --force");
      }
      // One warning or problem is enough even when both manifests exist.
      break;
    }
  }
  // 7zz is needed only when there are packs.
  if (!rules_.empty() && FindProgram(options_.sevenZip).empty()) {
    problems_.Add("7-Zip's 7zz not found (" + options_.sevenZip +
                  "): install the Debian package 7zip or pass --sevenzip PATH");
  }
}

// An object in the output counts as present only when its size matches and its md5 equals idx. idx
// is the md5 of the object's bytes for both stored and LZARI objects. The result, true or false,
// is cached per idx.
bool Publisher::ObjectOnServer(const std::string& idx, int64_t size) {
  const auto known = onServer_.find(idx);
  if (known != onServer_.end()) return known->second;
  const std::string path = outDir_ + "/" + idx + ".my";
  std::string md5;
  // The size test comes first, so a file of the wrong size is never hashed.
  const bool present = FileSize(FromUtf8(path)) == size && Md5OfFile(path, &md5) && md5 == idx;
  onServer_[idx] = present;
  return present;
}

// Accepts a version manifest file or a folder; with no --previous nothing is reused. The version
// label is the manifest's file name less "_t.qz". The earlier pack manifest is optional: when it
// cannot be read or decoded, previousPacks_ stays empty and every pack is archived afresh.
bool Publisher::ReadPrevious(std::string* error) {
  if (options_.previous.empty()) return true;
  std::error_code ec;
  std::string manifest = options_.previous;
  if (fs::is_directory(manifest, ec)) {
    // The newest version manifest of the folder.
    fs::file_time_type newest{};
    std::string found;
    for (const auto& entry : fs::directory_iterator(manifest, ec)) {
      const std::string name = entry.path().filename().string();
      // Wants at least one character before "_t.qz" and skips pack manifests, which share that
      // ending.
      if (name.size() < 6 || name.compare(name.size() - 5, 5, "_t.qz") != 0) continue;
      if (name.size() >= 11 && name.compare(name.size() - 11, 11, "_packs_t.qz") == 0) continue;
      const auto time = entry.last_write_time(ec);
      if (found.empty() || time > newest) {
        newest = time;
        found = entry.path().string();
      }
    }
    if (found.empty()) {
      *error = "--previous " + options_.previous + ": no version manifest (V_t.qz) in it";
      return false;
    }
    manifest = found;
  }
  std::string stream, text;
  if (!ReadFileBytes(FromUtf8(manifest), stream)) {
    *error = "--previous: cannot read " + manifest;
    return false;
  }
  if (LZARI().Decode(stream, text) != LzariResult::kOk) {
    *error = "--previous: " + manifest + " is not a version manifest (it does not decode)";
    return false;
  }
  previousDir_ = fs::path(manifest).parent_path().string();
  const std::string manifestName = fs::path(manifest).filename().string();
  previousVersion_ = manifestName.substr(0, manifestName.size() - 5);  // less "_t.qz"
  // Its packs, when it has any: an unchanged pack keeps its archive.
  std::string packStream, packText;
  if (ReadFileBytes(FromUtf8(previousDir_ + "/" + previousVersion_ + "_packs_t.qz"), packStream) &&
      LZARI().Decode(packStream, packText) == LzariResult::kOk) {
    previousPacks_ = ParsePackManifest(packText, L"");
  }
  for (const TaskPtr& task : ParseVersionManifest(text)) {
    PreviousFile file;
    file.md5 = ToUtf8(task->md5.Text());
    file.idx = ToUtf8(WidenAnsi(task->idx));
    file.size = task->fullSize;
    file.unzipType = task->unzipType;
    // emplace keeps the first record when a path appears more than once.
    previous_.emplace(task->localPath, std::move(file));  // the first record wins
  }
  Print("reusing the objects of " + manifest + " (" + std::to_string(previous_.size()) +
        " files) where the contents are unchanged");
  return true;
}

// Runs on worker threads. It only reads shared state and writes only encode-<index>.tmp, so
// workers never touch the same file. First the source is hashed. Then an earlier object with the
// same md5 is reused when it qualifies. Failing that, LZARI is tried when eligible and kept only
// with enough gain, and otherwise the file is stored with idx equal to its md5.
EncodedFile Publisher::EncodeOne(size_t index) const {
  const SourceFile& source = sources_[index];
  EncodedFile out;
  const bool eligible =
      source.size > 0 && source.size <= kLzariLimit && options_.lzariMinGain < 100 &&
      !HasExtension(source.canonical, kCompressedExtensions, std::size(kCompressedExtensions));
  // Files up to 256 MiB are read once and both hashed and encoded from memory; larger ones are
  // hashed from disk and encoded file to file.
  const bool inMemory = source.size <= kInMemoryLimit;
  std::string bytes;
  if (inMemory) {
    if (!ReadFileBytes(FromUtf8(source.fullPath), bytes)) {
      out.error = "cannot read " + source.fullPath;
      return out;
    }
    out.md5 = Md5Hex(bytes);
  } else if (!Md5OfFile(source.fullPath, &out.md5)) {
    out.error = "cannot read " + source.fullPath;
    return out;
  }

  // Unchanged since the earlier version: its object serves again, as long
  // as it is still there and is what this publish would choose.
  const auto earlier = previous_.find(source.canonical);
  if (earlier != previous_.end() && earlier->second.md5 == out.md5) {
    const PreviousFile& known = earlier->second;
    // An earlier LZARI object is taken only while the file is still eligible now, for example not
    // once the minimum gain is 100; an earlier stored object is always acceptable.
    const bool choice = known.unzipType == kUnzipLzari ? eligible : true;
    const std::string object = previousDir_ + "/" + known.idx + ".my";
    // The earlier object is checked by size only here; its bytes are not hashed again.
    if (choice && (known.unzipType == kUnzipLzari || known.unzipType == kUnzipNone) &&
        FileSize(FromUtf8(object)) == known.size) {
      out.lzari = known.unzipType == kUnzipLzari;
      out.size = known.size;
      out.idx = known.idx;
      out.previous = object;
      return out;
    }
  }

  if (eligible) {
    // Unique per source index, so parallel workers write distinct files.
    const std::string temp = staging_ + "/encode-" + std::to_string(index) + ".tmp";
    std::string packed;
    int64_t packedSize = -1;
    if (inMemory) {
      const LzariResult result = EncodeLzari(bytes, packed);
      if (result != LzariResult::kOk) {
        out.error = "LZARI encoding of " + source.relative + " failed: " + LzariResultText(result);
        return out;
      }
      packedSize = static_cast<int64_t>(packed.size());
    } else {
      const LzariResult result = EncodeLzariFile(FromUtf8(source.fullPath), FromUtf8(temp));
      if (result != LzariResult::kOk) {
        out.error = "LZARI encoding of " + source.relative + " failed: " + LzariResultText(result);
        return out;
      }
      packedSize = FileSize(FromUtf8(temp));
    }
    // Multiplying avoids rounding. Example: a 1000-byte file with a 20% minimum gain keeps LZARI
    // at 800 bytes or fewer, and at 801 it is stored. A packedSize of -1 from a failed FileSize
    // also means stored.
    out.lzari = packedSize >= 0 && packedSize * 100 <= source.size * (100 - options_.lzariMinGain);
    if (out.lzari) {
      out.size = packedSize;
      if (inMemory) {
        out.idx = Md5Hex(packed);
        if (!WriteFileReplacing(FromUtf8(temp), packed)) {
          out.error = "cannot write " + temp;
          return out;
        }
      } else if (!Md5OfFile(temp, &out.idx)) {
        out.error = "cannot read back " + temp;
        return out;
      }
      out.temp = temp;
    } else if (!inMemory) {
      std::error_code ignored;
      fs::remove(temp, ignored);
    }
  }
  if (!out.lzari) {
    out.size = source.size;
    out.idx = out.md5;
  }
  return out;
}

void Publisher::EncodeAll(std::vector<EncodedFile>* out) const {
  out->assign(sources_.size(), EncodedFile{});
  // Zero workers means one per hardware thread; hardware_concurrency may report 0, hence the floor
  // of 1.
  unsigned workers = options_.workers > 0 ? static_cast<unsigned>(options_.workers)
                                          : std::max(1u, std::thread::hardware_concurrency());
  // No more threads than files, and at least one.
  workers = std::min<unsigned>(workers, std::max<size_t>(1, sources_.size()));
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  // Each thread claims the next unclaimed index from the atomic counter, so every file is encoded
  // exactly once. Each result goes into its own slot, so no lock is needed.
  const auto work = [&] {
    for (size_t i = next++; i < sources_.size(); i = next++) {
      (*out)[i] = EncodeOne(i);
      // The progress callback may run on several threads at once, with counts that need not arrive
      // in order.
      if (options_.progress) options_.progress("encoding", ++done, sources_.size());
    }
  };
  std::vector<std::thread> threads;
  // The calling thread works too, so only workers - 1 threads are started.
  for (unsigned i = 1; i < workers; ++i) threads.emplace_back(work);
  work();
  for (auto& thread : threads) thread.join();
}

bool Publisher::StageObjects(std::string* error) {
  if (!ReadPrevious(error)) return false;
  // The expensive part (hashing, encoding) runs on every core; what
  // follows runs in file order, so the output does not depend on timing.
  std::vector<EncodedFile> encoded;
  EncodeAll(&encoded);
  files_.resize(sources_.size());
  bool ok = true;
  for (size_t i = 0; i < sources_.size(); ++i) {
    const SourceFile& source = sources_[i];
    EncodedFile& result = encoded[i];
    std::error_code ignored;
    // After the first failure the loop goes on only to delete the remaining temp files; *error
    // keeps the first message.
    if (!ok || !result.error.empty()) {
      if (ok) *error = result.error;
      ok = false;
      if (!result.temp.empty()) fs::remove(result.temp, ignored);
      continue;
    }
    PublishedFile& file = files_[i];
    file.path = source.canonical;
    // A fixed time replaces every mtime, so the same folder gives the same manifest whenever it is
    // published.
    file.ctime = options_.fixedTime ? *options_.fixedTime : source.mtime;
    file.needFirst = source.needFirst;
    file.originalSize = source.size;
    file.md5 = result.md5;
    file.size = result.size;
    file.idx = result.idx;
    const bool lzari = result.lzari;
    file.unzipType = lzari ? kUnzipLzari : kUnzipNone;

    std::string note;
    // A repeated idx is still a file of the manifest and of the summary, but its object is staged
    // once.
    if (!handledObjects_.insert(file.idx).second) {
      note = "  (same contents as an earlier file)";
    } else if (ObjectOnServer(file.idx, file.size)) {
      note = "  (already on the server)";
      ++summary_.objectsReused;
    } else {
      const std::string target = staging_ + "/" + file.idx + ".my";
      std::error_code ec;
      // The object comes from the earlier version, the encoded temp or the source file, in that
      // order of preference.
      if (!result.previous.empty()) {
        fs::copy_file(result.previous, target, fs::copy_options::overwrite_existing, ec);
        note = "  (from the earlier version)";
      } else if (lzari) {
        // The rename moves the temp to its final name inside staging, so the removal below finds
        // nothing and fails silently.
        fs::rename(result.temp, target, ec);
      } else {
        fs::copy_file(source.fullPath, target, fs::copy_options::overwrite_existing, ec);
      }
      if (ec) {
        *error = "cannot stage " + target + ": " + ec.message();
        ok = false;
        if (!result.temp.empty()) fs::remove(result.temp, ignored);
        continue;
      }
      stagedObjects_.insert(file.idx);
      ++summary_.objectsWritten;
    }
    // Deletes temps left when the object was a duplicate, already in the output or reused from the
    // earlier version.
    if (!result.temp.empty()) fs::remove(result.temp, ignored);

    ++summary_.files;
    summary_.fileBytes += source.size;
    summary_.objectBytes += file.size;
    ++(lzari ? summary_.lzariFiles : summary_.storedFiles);
    if (file.needFirst) {
      ++summary_.needFirstFiles;
      summary_.needFirstBytes += file.size;
    }
    std::string line = "object " + file.idx + ".my  ";
    line += lzari ? "lzari " + std::to_string(source.size) + " -> " + std::to_string(file.size)
                  : "stored " + std::to_string(source.size);
    line += "  " + source.relative;
    if (file.needFirst) line += "  [needfirst]";
    Print(line + note);
  }
  return ok;
}

// Adds the listed files to the archive with 7zz. "a" appends to an existing archive, so StagePack
// calls it once for plain files and once for executables with different filters into the same .7z.
// The list holds paths relative to the game folder, which becomes the working directory, so those
// are the names stored.
bool Publisher::RunSevenZip(const std::string& archive, const std::string& list, bool executables,
                            std::string* error) {
  ProcessCommand command;
  command.argv = {options_.sevenZip, "a", "-t7z"};
  if (executables) {
    command.argv.insert(command.argv.end(), {"-m0=BCJ", "-m1=LZMA2"});
  } else {
    // -mf=off keeps 7zz from choosing filters on its own, so plain files get LZMA2 alone.
    command.argv.insert(command.argv.end(), {"-m0=LZMA2", "-mf=off"});
  }
  // Fixed level and thread count (LZMA2's block split depends on it), no
  // times and no attributes: the same files give the same archive.
  command.argv.insert(command.argv.end(),
                      {"-mx=5", "-mmt=2", "-mtm=off", "-mtc=off", "-mta=off", "-mtr=off", "-spd",
                       "-scsUTF-8", "-sse", "-bd", "-y", archive, "@" + list});
  // -spd takes names literally rather than as wildcards, -scsUTF-8 reads the list as UTF-8, and
  // -sse stops when a file cannot be opened.
  command.workDir = options_.gameDir;
  command.outputPath = staging_ + "/7zz.log";
  // 7zz reads and stores non-ASCII names correctly only in a UTF-8 locale.
  command.env = {"LC_ALL=C.UTF-8"};
  std::error_code ignored;
  // Removed first so the tail shown on failure holds only this run's output.
  fs::remove(command.outputPath, ignored);
  std::string runError;
  const int status = RunProcess(command, &runError);
  // A negative status is reported with RunProcess's own error text instead of an exit status.
  if (status == 0) return true;
  std::string output;
  ReadText(command.outputPath, &output);
  *error = "7zz failed (" + (status < 0 ? runError : "exit status " + std::to_string(status)) +
           ") making " + archive + ":\n" + Tail(output, 8);
  return false;
}

bool Publisher::CheckArchive(const std::string& archive,
                             const std::vector<const SourceFile*>& members, std::string* error) {
  // Read back with the launcher's reader: every file once, nothing else.
  auto input = OpenArchiveFile(FromUtf8(archive));
  // An open or read failure of the archive gives a single message naming it.
  ArchiveReader reader;
  if (!input || reader.Open(*input) != ArchiveStatus::kOk) {
    *error = "the archive 7zz made cannot be read: " + archive;
    return false;
  }
  // Keyed by wide path; directory entries are ignored. Each member must appear with its exact
  // size.
  std::map<std::wstring, uint64_t> items;
  for (uint32_t i = 0; i < reader.ItemCount(); ++i) {
    const ArchiveItem& item = reader.Item(i);
    if (!item.is_dir) items[item.path] = item.size;
  }
  for (const SourceFile* member : members) {
    const auto found = items.find(FromUtf8(member->relative));
    if (found == items.end() || found->second != static_cast<uint64_t>(member->size)) {
      *error = "7zz did not store " + member->relative + " as expected in " + archive;
      return false;
    }
  }
  // Every member was found, so a larger map means extra items.
  if (items.size() != members.size()) {
    *error = "7zz stored unexpected items in " + archive;
    return false;
  }
  return true;
}

// Copies the archive into pieces of pieceSize bytes, the last one shorter, and records each
// piece's name, size and md5 in the pack. Names are V_pack.7z.NNN, counted from 001.
bool Publisher::SplitArchive(const std::string& archive, const std::string& packName,
                             PublishedPack* pack, std::string* error) {
  const int64_t total = FileSize(FromUtf8(archive));
  std::FILE* in = std::fopen(archive.c_str(), "rb");
  if (total <= 0 || !in) {
    if (in) std::fclose(in);
    *error = "cannot read " + archive;
    return false;
  }
  pack->allsize = total;
  // Rounds up: 2500 bytes at 1024 per piece give 3 pieces, of 1024, 1024 and 452 bytes.
  const int64_t count = (total + options_.pieceSize - 1) / options_.pieceSize;
  // At least three digits, more when the count needs them: 1000 pieces number 0001 to 1000.
  // ReusePreviousPack uses the same rule so reused pieces get the same names.
  const size_t digits = std::max<size_t>(3, std::to_string(count).size());
  std::vector<char> buffer(1 << 20);
  bool ok = true;
  for (int64_t index = 0; ok && index < count; ++index) {
    PublishedPiece piece;
    piece.file = options_.version + "_" + packName + ".7z." + Padded(index + 1, digits);
    const std::string path = staging_ + "/" + piece.file;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
      *error = "cannot create " + path;
      ok = false;
      break;
    }
    // Recorded as soon as the file exists, so Commit moves it and RemoveStaging's cleanup covers
    // it.
    stagedPieces_.push_back(piece.file);
    Md5Stream md5;
    // Bytes still owed to this piece; the archive is read sequentially, so pieces come out in
    // order.
    int64_t left = std::min(options_.pieceSize, total - index * options_.pieceSize);
    piece.size = left;
    while (ok && left > 0) {
      const size_t want = static_cast<size_t>(std::min<int64_t>(left, buffer.size()));
      const size_t got = std::fread(buffer.data(), 1, want, in);
      if (got != want || std::fwrite(buffer.data(), 1, got, out) != got) {
        *error = "cannot copy " + archive + " into " + path;
        ok = false;
      }
      md5.Update(buffer.data(), got);
      left -= static_cast<int64_t>(got);
    }
    if (std::fclose(out) != 0 && ok) {
      *error = "cannot write " + path;
      ok = false;
    }
    piece.md5 = md5.FinishHex();
    pack->pieces.push_back(std::move(piece));
  }
  std::fclose(in);
  return ok;
}

// The earlier version's archive of this pack serves again when it holds the
// same files with the same contents in the same order, split at the same
// size: 7zz makes the same bytes from the same input. Its pieces are copied
// under this version's names and checked against their recorded md5.
bool Publisher::ReusePreviousPack(size_t rule, PublishedPack* pack) {
  // Only the last earlier pack with this finishname is considered.
  const PackRule& packRule = rules_[rule];
  const std::wstring finishname = FromUtf8(packRule.name + ".7z");
  PackPtr earlier;
  for (const PackPtr& candidate : previousPacks_.packs) {
    if (candidate->finishname == finishname) earlier = candidate;
  }
  const auto members = previousPacks_.files.find(finishname);
  // Reuse needs the earlier pack, its member list and at least one piece.
  if (!earlier || members == previousPacks_.files.end() || earlier->pieces.empty()) return false;
  if (members->second.size() != pack->files.size()) return false;
  // Members must match in order, path, original size and md5; pack->files is filled by StagePack
  // before this call.
  for (size_t k = 0; k < pack->files.size(); ++k) {
    const PublishedFile& file = files_[pack->files[k]];
    const TaskPtr& known = members->second[k];
    if (known->localPath != file.path || known->fullSize != file.originalSize ||
        ToUtf8(known->md5.Text()) != file.md5) {
      return false;
    }
  }
  int64_t total = 0;
  for (size_t k = 0; k < earlier->pieces.size(); ++k) {
    const int64_t size = earlier->pieces[k]->fullSize;
    // Every piece but the last must be exactly the current piece size, and none may be empty, so
    // the layout is the one SplitArchive would make now.
    if (size <= 0 || (k + 1 < earlier->pieces.size() && size != options_.pieceSize)) return false;
    total += size;
  }
  // The pieces must add up to the recorded archive size, and the last may not exceed a piece.
  if (total != earlier->allsize || earlier->pieces.back()->fullSize > options_.pieceSize) {
    return false;
  }
  const size_t digits = std::max<size_t>(3, std::to_string(earlier->pieces.size()).size());
  std::vector<PublishedPiece> pieces;
  // Entries from this index on belong to this call, so undo removes only them.
  const size_t stagedBefore = stagedPieces_.size();
  const auto undo = [&] {
    std::error_code ignored;
    for (size_t k = stagedBefore; k < stagedPieces_.size(); ++k) {
      fs::remove(staging_ + "/" + stagedPieces_[k], ignored);
    }
    stagedPieces_.resize(stagedBefore);
    return false;  // the caller archives the pack afresh
  };
  for (size_t k = 0; k < earlier->pieces.size(); ++k) {
    const std::string suffix = "_" + packRule.name + ".7z." + Padded(k + 1, digits);
    const std::string from = previousDir_ + "/" + previousVersion_ + suffix;
    PublishedPiece piece;
    piece.file = options_.version + suffix;
    piece.size = earlier->pieces[k]->fullSize;
    const std::string to = staging_ + "/" + piece.file;
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    stagedPieces_.push_back(piece.file);
    // Each copy is checked for size and re-hashed against the recorded md5; any mismatch undoes
    // every piece copied so far.
    if (ec || FileSize(FromUtf8(to)) != piece.size || !Md5OfFile(to, &piece.md5) ||
        !Md5Matches(earlier->pieces[k]->md5.Text(), piece.md5)) {
      return undo();
    }
    pieces.push_back(std::move(piece));
  }
  pack->allsize = total;
  pack->pieces = std::move(pieces);
  return true;
}

// Gathers the rule's files and either reuses the earlier version's pieces or archives them afresh.
// A fresh archive is built with 7zz, read back, split into pieces and then deleted. On failure the
// temporary archive and list are left to RemoveStaging.
bool Publisher::StagePack(size_t rule, PublishedPack* pack, std::string* error) {
  const PackRule& packRule = rules_[rule];
  pack->finishname = packRule.name + ".7z";
  pack->first = packRule.first;
  std::vector<const SourceFile*> members;
  std::string plainList, exeList;
  int64_t bytes = 0;
  // Members come in sources_ order, so pack->files is ascending and matches the order
  // ReusePreviousPack compares.
  for (size_t i = 0; i < sources_.size(); ++i) {
    const SourceFile& source = sources_[i];
    if (source.pack != static_cast<int>(rule)) continue;
    members.push_back(&source);
    pack->files.push_back(i);
    // The pack's ctime is the newest ctime among its members.
    pack->ctime = std::max(pack->ctime, files_[i].ctime);
    bytes += source.size;
    const bool executable =
        HasExtension(source.canonical, kExecutableExtensions, std::size(kExecutableExtensions));
    (executable ? exeList : plainList) += source.relative + "\n";
  }
  // Reuse is tried only when the earlier version had packs.
  const bool reused = !previousPacks_.packs.empty() && ReusePreviousPack(rule, pack);
  if (!reused) {
    const std::string archive = staging_ + "/pack-" + packRule.name + ".7z";
    const std::string listPath = staging_ + "/pack-" + packRule.name + ".lst";
    // Executables are archived in a second 7zz run with the x86 branch filter; an empty list skips
    // its run.
    for (const auto& [list, executables] :
         {std::pair(plainList, false), std::pair(exeList, true)}) {
      if (list.empty()) continue;
      if (!WriteWhole(listPath, list)) {
        *error = "cannot write " + listPath;
        return false;
      }
      if (!RunSevenZip(archive, listPath, executables, error)) return false;
    }
    // Checked before splitting, so a bad archive never becomes pieces.
    if (!CheckArchive(archive, members, error)) return false;
    if (!SplitArchive(archive, packRule.name, pack, error)) return false;
    std::error_code ignored;
    fs::remove(archive, ignored);
    fs::remove(listPath, ignored);
  }

  ++summary_.packs;
  summary_.pieces += static_cast<int>(pack->pieces.size());
  summary_.packBytes += pack->allsize;
  if (pack->first) {
    ++summary_.firstPacks;
    summary_.firstPackBytes += pack->allsize;
  }
  Print("pack   " + pack->finishname + (pack->first ? "  first" : "  rest") + "  " +
        std::to_string(members.size()) + " files, " + std::to_string(bytes) + " -> " +
        std::to_string(pack->allsize) + " bytes in " + std::to_string(pack->pieces.size()) +
        " pieces" + (reused ? "  (the earlier version's archive)" : ""));
  for (const auto& piece : pack->pieces) {
    Print("piece  " + piece.file + "  " + std::to_string(piece.size));
  }
  return true;
}

bool Publisher::StageManifests(std::string* error) {
  // Both manifest texts are built from files_ and packs_ and checked against them before anything
  // is written; a failed check is reported as internal.
  const std::string versionText = VersionManifestText(files_);
  const std::string packText = PackManifestText(packs_, files_);
  std::string problem = CheckVersionManifest(versionText, files_);
  if (problem.empty()) problem = CheckPackManifest(packText, packs_, files_);
  if (!problem.empty()) {
    *error = "internal check failed: " + problem;
    return false;
  }
  // The pack manifest is staged before the version manifest; both are LZARI-encoded, as
  // ReadPrevious expects to decode them.
  const std::pair<const std::string*, const std::string*> manifests[] = {
      {&packManifestName_, &packText}, {&versionManifestName_, &versionText}};
  for (const auto& [name, text] : manifests) {
    std::string encoded;
    const LzariResult result = EncodeLzari(*text, encoded);
    if (result != LzariResult::kOk || !WriteWhole(staging_ + "/" + *name, encoded)) {
      *error = "cannot write " + staging_ + "/" + *name;
      return false;
    }
  }
  return true;
}

bool Publisher::Commit(std::string* error) {
  // Objects and pieces first, the version manifest last: a launcher that
  // finds the manifest finds everything it names.
  std::vector<std::string> names;
  // stagedObjects_ is a set, so objects move in idx order. Only objects staged in this run move;
  // reused ones are already there.
  for (const auto& idx : stagedObjects_) names.push_back(idx + ".my");
  names.insert(names.end(), stagedPieces_.begin(), stagedPieces_.end());
  names.push_back(packManifestName_);
  names.push_back(versionManifestName_);
  for (const auto& name : names) {
    std::error_code ec;
    // Staging lies inside outDir_, so each move renames within the same folder tree.
    fs::rename(staging_ + "/" + name, outDir_ + "/" + name, ec);
    if (ec) {
      *error = "cannot move " + name + " into " + outDir_ + ": " + ec.message();
      return false;
    }
  }
  Print("manifest " + packManifestName_ + "  (pack manifest, " + std::to_string(packs_.size()) +
        " packs)");
  Print("manifest " + versionManifestName_ + "  (version manifest, " +
        std::to_string(files_.size()) + " files)");
  return true;
}

void Publisher::RemoveStaging() {
  std::error_code ignored;
  // Removes whatever remains in staging; after a full Commit only temporaries and 7zz.log are
  // left.
  if (!staging_.empty()) fs::remove_all(staging_, ignored);
  // Removing a folder fails when it is not empty, so the output folder goes only when this run
  // made it and nothing was moved into it.
  if (createdOutDir_) fs::remove(outDir_, ignored);  // only when still empty
}

// Lists what would be published, with source sizes, since nothing is hashed or encoded.
void Publisher::DryRun() {
  int64_t bytes = 0;
  int64_t firstBytes = 0;
  int first = 0;
  for (const auto& file : sources_) {
    std::string line = "would publish  " + std::to_string(file.size) + "  " + file.relative;
    if (file.needFirst) line += "  [needfirst]";
    if (file.pack >= 0) line += "  [pack " + rules_[file.pack].name + "]";
    if (print_) print_(line);
    bytes += file.size;
    if (file.needFirst) {
      ++first;
      firstBytes += file.size;
    }
  }
  if (print_)
    print_("dry run: " + std::to_string(sources_.size()) + " files, " + std::to_string(bytes) +
           " bytes; needed first: " + std::to_string(first) + " files, " +
           std::to_string(firstBytes) + " bytes; nothing written to " + outDir_);
}

// Plans, refuses on any problem, warns about pack layout, then stages, commits and cleans up. Pack
// warnings never stop the run.
PublishResult Publisher::Run(std::string* error) {
  CheckOptions();
  if (problems_.empty()) {
    ScanGameDir();
    ApplyNeedFirstList();
    ApplyPacksFile();
    CheckCollisions();
    CheckOutDir();
  }
  if (!problems_.empty()) {
    *error = problems_.Text();
    return PublishResult::kRefused;
  }

  if (rules_.empty()) {
    Warn(
        "no packs: a launcher's first start fetches the needed files one by one instead of "
        "a first pack");
  } else if (std::none_of(rules_.begin(), rules_.end(),
                          [](const PackRule& r) { return r.first; })) {
    Warn(
        "no first pack: a launcher's first start fetches the needed files one by one and "
        "none of the packs");
  } else {
    std::vector<std::string> outside;
    for (const auto& file : sources_) {
      if (file.needFirst && (file.pack < 0 || !rules_[file.pack].first)) {
        outside.push_back(file.relative);
      }
    }
    if (!outside.empty()) {
      Warn(std::to_string(outside.size()) +
           " needfirst files are in no first pack (a first start fetches them only when the "
           "client asks), e.g. " +
           outside.front());
    }
  }

  if (options_.dryRun) {
    DryRun();
    return PublishResult::kOk;
  }

  std::error_code ec;
  // Recorded before creation, so RemoveStaging removes only a folder this run made.
  createdOutDir_ = !fs::exists(outDir_, ec);
  fs::create_directories(outDir_, ec);
  if (ec) {
    *error = "cannot create " + outDir_ + ": " + ec.message();
    return PublishResult::kFailed;
  }
  // One staging folder per version label, inside the output.
  staging_ = outDir_ + "/.publish-staging-" + options_.version;
  // A leftover folder of this name is wiped first, so stale temps cannot be committed.
  fs::remove_all(staging_, ec);  // left by an interrupted run
  fs::create_directories(staging_, ec);
  if (ec) {
    *error = "cannot create " + staging_ + ": " + ec.message();
    RemoveStaging();
    return PublishResult::kFailed;
  }

  bool ok = StageObjects(error);
  // Packs are staged in rule order after all objects, since StagePack reads files_; the progress
  // count is the number of packs done so far.
  for (size_t rule = 0; ok && rule < rules_.size(); ++rule) {
    if (options_.progress) options_.progress("packing", rule, rules_.size());
    packs_.emplace_back();
    ok = StagePack(rule, &packs_.back(), error);
  }
  ok = ok && StageManifests(error) && Commit(error);
  RemoveStaging();
  return ok ? PublishResult::kOk : PublishResult::kFailed;
}

}  // namespace

// Returns an empty string when the label is usable, otherwise the reason. The label becomes part
// of file names such as V_t.qz and piece names. Example: "1.2.0-beta" passes, while "v 1" fails on
// the space and any non-ASCII byte fails the same way.
std::string VersionLabelProblem(const std::string& version) {
  if (version.empty()) return "empty";
  if (version.size() > 64) return "longer than 64 characters";
  // A leading dot would make the published file names hidden on POSIX systems.
  if (version.front() == '.') return "starts with \".\"";
  // The pack manifest takes any line holding this word for a section title.
  if (version.find("TARGETTITLE") != std::string::npos) return "contains TARGETTITLE";
  for (char c : version) {
    const bool fine = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-';
    if (!fine) return "use letters, digits, \".\", \"_\" and \"-\" only";
  }
  return {};
}

// A null summary or error is replaced by a local one, so the Publisher always has somewhere to
// write.
PublishResult Publish(const PublishOptions& options, const PublishPrinter& print,
                      PublishSummary* summary, std::string* error) {
  PublishSummary local;
  Publisher publisher(options, print, summary ? *summary : local);
  std::string ignored;
  return publisher.Run(error ? error : &ignored);
}

}  // namespace lumora::publish
