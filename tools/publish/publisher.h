// Publishing a version: from a folder of game files, everything the
// launcher downloads from the content server.
//
// Output in the content folder OUT (V = the version label):
//   V_t.qz                 the version manifest, LZARI-compressed
//   V_packs_t.qz           the pack manifest, LZARI-compressed
//   <idx>.my               one object per distinct file content; idx is the
//                          MD5 of the object's bytes (shared across versions)
//   V_<pack>.7z.001 ...    the pieces of each pack archive (7z)
//
// Everything is checked before anything is written: an input the manifests
// cannot carry is refused with every problem listed and OUT untouched. The
// files are made in a staging folder inside OUT and moved into place at the
// end, the version manifest last, so a launcher never sees half a version.
// The same input gives the same bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lumora::publish {

constexpr int64_t kDefaultPieceSize = 4 * 1024 * 1024;
constexpr int kDefaultLzariMinGain = 10;

struct PublishOptions {
  std::string version;  // label: letters, digits, ".", "_", "-"
  std::string gameDir;  // UTF-8 paths
  std::string outDir;
  std::string packsFile;      // empty: no packs
  std::string needFirstFile;  // empty: nothing is needed first
  int64_t pieceSize = kDefaultPieceSize;
  std::optional<int64_t> fixedTime;  // ctime of every file; default: its mtime
  // A file is sent LZARI-compressed when that saves at least this many
  // percent; 100 sends every file as it is.
  int lzariMinGain = kDefaultLzariMinGain;
  std::string sevenZip = "7zz";
  bool force = false;  // replace a version already in OUT
  // Check everything, print each file that would be published (size, first,
  // pack) and write nothing.
  bool dryRun = false;
  // Threads that hash and encode the files; 0: one per core. The output is
  // the same whatever the number.
  int workers = 0;
  // A content folder (or a version manifest "V_t.qz" in one) published
  // before: a file whose md5 is unchanged takes its object from there
  // instead of being encoded again. A folder with several versions gives
  // the newest manifest.
  std::string previous;
  // How far the long steps are ("encoding" files, "packing" packs): called
  // from the encoding threads too, so it must be safe to call from several
  // threads at once.
  std::function<void(const std::string& step, size_t done, size_t total)> progress;
};

struct PublishSummary {
  int files = 0;
  int64_t fileBytes = 0;
  int lzariFiles = 0;
  int storedFiles = 0;
  int64_t objectBytes = 0;  // what fetching every file costs
  int needFirstFiles = 0;
  int64_t needFirstBytes = 0;  // of their objects
  int objectsWritten = 0;
  int objectsReused = 0;  // already in OUT with the same contents
  int packs = 0;
  int firstPacks = 0;
  int pieces = 0;
  int64_t packBytes = 0;
  int64_t firstPackBytes = 0;
};

enum class PublishResult {
  kOk,
  kRefused,  // the input cannot be published; nothing was written
  kFailed,   // writing failed; what was staged has been removed
};

// One line of progress or a warning ("warning: ..."), without newline.
using PublishPrinter = std::function<void(const std::string& line)>;

// Publishes `options.gameDir` into `options.outDir`. On kRefused and
// kFailed `error` holds the reasons, one per line.
PublishResult Publish(const PublishOptions& options, const PublishPrinter& print,
                      PublishSummary* summary, std::string* error);

// Why a version label cannot be used; empty when it can.
std::string VersionLabelProblem(const std::string& version);

}  // namespace lumora::publish
