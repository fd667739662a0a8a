/*
 * Builds the version manifest and pack manifest texts from the publisher's decisions, then checks
 * them by reading them back with the launcher's parsers and comparing every field. Paths are
 * written through NarrowAnsi, and the other text fields are appended as given. Both check
 * functions compare by position, so they must receive the same vectors the text was built from.
 * Each returns the first difference as a message, or empty when everything agrees.
 */
#include "publish_manifests.h"

#include "canonical_path.h"
#include "manifest.h"
#include "text.h"

namespace lumora::publish {
namespace {

std::string PathText(const std::wstring& path) { return NarrowAnsi(path); }

std::string Mismatch(const std::wstring& path, const char* field) {
  return std::string("the launcher would read ") + field + " of " + ToUtf8(path) + " differently";
}

}  // namespace

std::string VersionManifestText(const std::vector<PublishedFile>& files) {
  std::string text;
  for (const auto& file : files) {
    // Example line: "file=ui/a.png,ctime=5,md5=<hex>,needfirst=1,unziptype=0,size=120,idx=<name>".
    text += "file=" + PathText(file.path);
    text += ",ctime=" + std::to_string(file.ctime);
    text += ",md5=" + file.md5;
    // needFirst is written as "1" or "0", never as "true" or "false".
    text += std::string(",needfirst=") + (file.needFirst ? "1" : "0");
    text += ",unziptype=" + std::to_string(file.unzipType);
    text += ",size=" + std::to_string(file.size);
    text += ",idx=" + file.idx;
    text += '\n';
  }
  return text;
}

std::string PackManifestText(const std::vector<PublishedPack>& packs,
                             const std::vector<PublishedFile>& files) {
  // One section lists the pieces of all packs before any file list appears. A pack with no pieces
  // writes no line in this section.
  std::string text = "TARGETTITLE=packs\n";
  for (const auto& pack : packs) {
    for (const auto& piece : pack.pieces) {
      text += "finishname=" + pack.finishname;
      text += ",file=" + piece.file;
      text += ",size=" + std::to_string(piece.size);
      text += ",md5=" + piece.md5;
      text += ",ctime=" + std::to_string(pack.ctime);
      text += ",allsize=" + std::to_string(pack.allsize);
      text += std::string(",first=") + (pack.first ? "1" : "0");
      text += '\n';
    }
  }
  for (const auto& pack : packs) {
    text += "TARGETTITLE=" + pack.finishname + "\n";
    // Each index must be below files.size(), because files[index] is read without a check.
    for (size_t index : pack.files) {
      const PublishedFile& file = files[index];
      text += "file=" + PathText(file.path);
      // This is originalSize, the file's own size, not the downloaded object's size that the
      // version manifest records.
      text += ",size=" + std::to_string(file.originalSize);
      text += ",md5=" + file.md5;
      text += ",ctime=" + std::to_string(file.ctime);
      text += '\n';
    }
  }
  return text;
}

std::string CheckVersionManifest(const std::string& text, const std::vector<PublishedFile>& files) {
  std::vector<RejectedRecord> rejected;
  const auto tasks =
      ParseVersionManifest(text, [&](const RejectedRecord& record) { rejected.push_back(record); });
  if (!rejected.empty()) {
    return "the launcher would reject " + ToUtf8(rejected.front().item) + ": " +
           rejected.front().cause;
  }
  // The counts are compared before the loop, so tasks[i] exists for each i below.
  if (tasks.size() != files.size()) {
    return "the launcher would read " + std::to_string(tasks.size()) + " records instead of " +
           std::to_string(files.size());
  }
  for (size_t i = 0; i < files.size(); ++i) {
    const DownloadTask& task = *tasks[i];
    const PublishedFile& file = files[i];
    if (task.localPath != file.path) return Mismatch(file.path, "the path");
    if (task.ctime != file.ctime) return Mismatch(file.path, "ctime");
    if (task.md5 != Widen(file.md5)) return Mismatch(file.path, "md5");
    if (task.needFirst != file.needFirst) return Mismatch(file.path, "needfirst");
    if (task.unzipType != file.unzipType) return Mismatch(file.path, "unziptype");
    if (task.fullSize != file.size) return Mismatch(file.path, "size");
    // The parsed idx is widened from ANSI, while the published idx is widened with Widen, so the
    // two agree only when both readings give the same characters.
    if (WidenAnsi(task.idx) != Widen(file.idx)) return Mismatch(file.path, "idx");
    const std::wstring url = TaskServerUrl(task, L"");
    // The object address from an empty server base must equal both idx + ".my" and its canonical
    // form, so an idx that CanonicalPath would change is refused.
    if (url != CanonicalPath(Widen(file.idx) + L".my") || url != Widen(file.idx) + L".my") {
      return Mismatch(file.path, "the object address");
    }
  }
  return {};
}

std::string CheckPackManifest(const std::string& text, const std::vector<PublishedPack>& packs,
                              const std::vector<PublishedFile>& files) {
  const PackManifest read = ParsePackManifest(text, L"");
  // Any orphan line or rejected line yields one general message, without naming the line.
  if (read.orphanLines != 0 || !read.rejected.empty()) {
    return "the launcher would reject lines of the pack manifest";
  }
  if (read.packs.size() != packs.size()) return "the launcher would read a different pack count";
  for (size_t p = 0; p < packs.size(); ++p) {
    const PublishedPack& pack = packs[p];
    const ResourcePack& got = *read.packs[p];
    const std::wstring name = Widen(pack.finishname);
    if (got.finishname != name || got.first != pack.first || got.allsize != pack.allsize ||
        got.pieces.size() != pack.pieces.size()) {
      return "the launcher would read pack " + pack.finishname + " differently";
    }
    for (size_t i = 0; i < pack.pieces.size(); ++i) {
      const DownloadTask& piece = *got.pieces[i];
      const PublishedPiece& want = pack.pieces[i];
      if (piece.serverUrl != Widen(want.file) || piece.fullSize != want.size ||
          piece.md5 != Widen(want.md5) || piece.PackName() != name) {
        return "the launcher would read piece " + want.file + " differently";
      }
    }
    const auto listed = read.files.find(name);
    // A pack missing from the parsed file lists counts as having zero entries, so it passes only
    // when pack.files is empty.
    const size_t count = listed == read.files.end() ? 0 : listed->second.size();
    if (count != pack.files.size()) {
      return "the launcher would read the file list of " + pack.finishname + " differently";
    }
    // The loop runs only when count > 0, which means listed is a found entry inside it.
    for (size_t i = 0; i < count; ++i) {
      const DownloadTask& entry = *listed->second[i];
      const PublishedFile& file = files[pack.files[i]];
      if (entry.localPath != file.path || entry.md5 != Widen(file.md5) ||
          entry.ctime != file.ctime) {
        return Mismatch(file.path, "the pack entry");
      }
    }
  }
  return {};
}

}  // namespace lumora::publish
