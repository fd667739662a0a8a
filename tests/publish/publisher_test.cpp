// The publisher: what it writes must be exactly what the launcher's readers
// read (manifests decoded with LZARI and parsed by the launcher's parsers,
// objects decoded, pack pieces joined and unpacked by the launcher's
// extraction), it must be deterministic, and it must refuse what the
// manifests cannot carry without writing anything.
#include "publisher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "canonical_path.h"
#include "extract_archive.h"
#include "file_io.h"
#include "lzari.h"
#include "manifest.h"
#include "md5_digest.h"
#include "pack_integration.h"
#include "test_support.h"
#include "text.h"

namespace lumora {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::TempDir;
using test::WriteAll;

// Mixes the seed, then runs xorshift steps and keeps each state's low byte, so a given seed always
// yields the same bytes; this near-random content barely compresses, so the publisher should store
// it plain.
std::string Noise(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

// Cycles the suffix through 0 to 10, so the text repeats heavily and compresses well; for example,
// Lines("zh", 2) gives "zh 0\nzh 1\n".
std::string Lines(const std::string& word, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += word + " " + std::to_string(i % 11) + "\n";
  return text;
}

// Relative UTF-8 path -> contents.
using Game = std::map<std::string, std::string>;

// Mixed-case folders, an empty file, a non-ASCII path and two files with identical contents cover
// canonical paths, zero-size objects and object sharing in one game.
Game SampleGame() {
  return {
      {"Bin/Client.exe", Noise(3000, 1) + Lines("code", 500)},
      {"data/ui/Start.png", Noise(4000, 2)},
      {"data/text/story.txt", Lines("story", 800)},
      {"data/text/empty.txt", ""},
      {"data/\xe4\xb8\xad\xe6\x96\x87/\xe5\x90\x8d\xe5\xad\x97.txt",
       Lines("zh", 50)},                             // 中文/名字.txt
      {"data/copy/story.txt", Lines("story", 800)},  // same contents as another file
      {"maps/m1.map", Noise(9000, 3)},
  };
}

// Each line names a pack, says whether it is first or rest, then lists the folders it takes; "bin"
// catches "Bin/Client.exe", so folder matching ignores case, as the membership table in the first
// test expects.
constexpr char kPacks[] = "base first bin data/ui\nmaps rest maps\n";
constexpr char kNeedFirst[] = "# needed first\nbin/client.exe\ndata/text/*.txt\n";

class PublisherTest : public ::testing::Test {
 protected:
  void WriteGame(const Game& game) {
    for (const auto& [path, bytes] : game) {
      const std::wstring full = gameDir / FromUtf8(path);
      CreateDirectories(DirectoryPart(full));
      WriteAll(full, bytes);
    }
  }

  // Rewrites both input files on every call, so a test that changed them still starts from the
  // standard ones.
  publish::PublishOptions Options(const std::wstring& out, const std::string& version = "300") {
    WriteAll(inputs / L"packs.txt", kPacks);
    WriteAll(inputs / L"needfirst.txt", kNeedFirst);
    publish::PublishOptions options;
    options.version = version;
    options.gameDir = ToUtf8(gameDir.Path());
    options.outDir = ToUtf8(out);
    options.packsFile = ToUtf8(inputs / L"packs.txt");
    options.needFirstFile = ToUtf8(inputs / L"needfirst.txt");
    // A 2048-byte piece size is small enough that every pack splits into more than one piece,
    // which the first test requires.
    options.pieceSize = 2048;
    // A fixed time pins each file's ctime, so two publishes of the same game can be
    // byte-identical.
    options.fixedTime = 1234567890;
    return options;
  }

  publish::PublishResult Run(const publish::PublishOptions& options,
                             publish::PublishSummary* summary = nullptr) {
    // Cleared first so that a message from an earlier run cannot satisfy a later check on the
    // error text.
    error.clear();
    return publish::Publish(options, nullptr, summary, &error);
  }

  static std::string Decoded(const std::wstring& path) {
    std::string out;
    // EXPECT rather than ASSERT because the helper returns a value; on a decode failure the test
    // goes on with whatever was decoded.
    EXPECT_EQ(LZARI().Decode(ReadAll(path), out), LzariResult::kOk) << ToUtf8(path);
    return out;
  }

  TempDir gameDir;
  TempDir inputs;
  TempDir out;
  std::string error;
};

TEST_F(PublisherTest, TheLauncherReadsBackWhatWasMeant) {
  const Game game = SampleGame();
  WriteGame(game);
  publish::PublishSummary summary;
  ASSERT_EQ(Run(Options(out.Path()), &summary), publish::PublishResult::kOk) << error;

  // The version manifest, under the name the launcher fetches.
  const std::wstring cdn = L"http://cdn.example/res/";
  const auto tasks = ParseVersionManifest(Decoded(out / L"300_t.qz"));
  // One task per game file, the duplicate-content file included.
  ASSERT_EQ(tasks.size(), game.size());
  std::map<std::wstring, TaskPtr> byPath;
  for (const TaskPtr& task : tasks) byPath[task->localPath] = task;
  int lzari = 0;
  for (const auto& [path, bytes] : game) {
    SCOPED_TRACE(path);
    // The manifest keys paths in canonical lower case, so "Bin/Client.exe" must be looked up as
    // "bin/client.exe".
    const std::wstring key = CanonicalPath(FromUtf8(path));
    ASSERT_EQ(byPath.count(key), 1u);
    const DownloadTask& task = *byPath[key];
    EXPECT_EQ(ToUtf8(task.md5.Text()), publish::Md5Hex(bytes));
    EXPECT_EQ(task.ctime, 1234567890);
    // Only the client executable and the files directly under data/text are flagged needed-first,
    // following kNeedFirst.
    EXPECT_EQ(task.needFirst, key == L"bin/client.exe" || key.rfind(L"data/text/", 0) == 0);
    // Each object is served from the CDN root under its index plus ".my", and the same name is
    // read from the output folder.
    EXPECT_EQ(TaskServerUrl(task, cdn), cdn + WidenAnsi(task.idx) + L".my");
    const std::string object = ReadAll(out / (WidenAnsi(task.idx) + L".my"));
    // fullSize is the size of the stored object, compressed or not, not the size of the original
    // file.
    EXPECT_EQ(static_cast<int64_t>(object.size()), task.fullSize);
    if (task.unzipType == kUnzipLzari) {
      ++lzari;
      std::string decoded;
      ASSERT_EQ(LZARI().Decode(object, decoded), LzariResult::kOk);
      EXPECT_EQ(decoded, bytes);
    } else {
      EXPECT_EQ(task.unzipType, kUnzipNone);
      EXPECT_EQ(object, bytes);
    }
  }
  // Text-heavy files should be stored with LZARI and noise stored plain, so at least three tasks
  // decoding through LZARI shows the choice depends on content.
  EXPECT_GE(lzari, 3) << "text compresses, noise does not";
  EXPECT_EQ(byPath[L"data/ui/start.png"]->unzipType, kUnzipNone);
  // The empty file still gets a task and an object, of zero bytes.
  EXPECT_EQ(byPath[L"data/text/empty.txt"]->fullSize, 0);
  // Identical contents share one object index, so the copy costs nothing extra on the CDN.
  EXPECT_EQ(byPath[L"data/copy/story.txt"]->idx, byPath[L"data/text/story.txt"]->idx);

  // The pack manifest: pieces that join into archives holding the files.
  const PackManifest packs = ParsePackManifest(Decoded(out / L"300_packs_t.qz"), cdn);
  EXPECT_EQ(packs.orphanLines, 0);
  ASSERT_EQ(packs.packs.size(), 2u);
  const std::map<std::wstring, std::vector<std::string>> members = {
      {L"base.7z", {"Bin/Client.exe", "data/ui/Start.png"}}, {L"maps.7z", {"maps/m1.map"}}};
  for (const PackPtr& pack : packs.packs) {
    SCOPED_TRACE(ToUtf8(pack->finishname));
    ASSERT_EQ(members.count(pack->finishname), 1u);
    // Only the pack declared "first" in kPacks carries the first flag.
    EXPECT_EQ(pack->first, pack->finishname == L"base.7z");
    TempDir root;
    int64_t joined = 0;
    for (const TaskPtr& piece : pack->pieces) {
      const std::string bytes = ReadAll(out / piece->localPath);
      // Pieces are named relative to the CDN root, so their URL is the root plus the local path.
      EXPECT_EQ(piece->serverUrl, cdn + piece->localPath);
      EXPECT_EQ(static_cast<int64_t>(bytes.size()), piece->fullSize);
      EXPECT_EQ(ToUtf8(piece->md5.Text()), publish::Md5Hex(bytes));
      WriteAll(root / piece->localPath, bytes);
      joined += piece->fullSize;
    }
    EXPECT_GT(pack->pieces.size(), 1u) << "small pieces make several";
    // The pieces together must add up to the pack's stated total size, or joining would not yield
    // the whole archive.
    EXPECT_EQ(joined, pack->allsize);
    std::wstring failed;
    // Joins the pieces into the archive and then extracts it with the launcher's own code, so the
    // test checks exactly what a player's machine would unpack.
    ASSERT_EQ(JoinPackPieces(root.Path(), *pack, RemoveFile, &failed), JoinResult::kOk);
    ASSERT_EQ(ExtractArchive(root.Path(), nullptr, nullptr, PackArchivePath(root.Path(), *pack)),
              kExtractOk);
    const auto& listed = packs.files.at(pack->finishname);
    ASSERT_EQ(listed.size(), members.at(pack->finishname).size());
    for (const std::string& member : members.at(pack->finishname)) {
      EXPECT_EQ(ReadAll(root / FromUtf8(member)), game.at(member)) << member;
      const std::wstring key = CanonicalPath(FromUtf8(member));
      bool found = false;
      for (const TaskPtr& file : listed) {
        if (file->localPath != key) continue;
        found = true;
        // The pack's file table must agree with the version manifest, or files installed from the
        // pack would look out of date.
        EXPECT_EQ(file->md5, byPath[key]->md5) << "the installed table must match the version";
        EXPECT_EQ(file->ctime, 1234567890);
        EXPECT_EQ(file->fullSize, static_cast<int64_t>(game.at(member).size()));
      }
      EXPECT_TRUE(found) << member;
    }
  }
  EXPECT_EQ(summary.files, static_cast<int>(game.size()));
  EXPECT_EQ(summary.packs, 2);
  EXPECT_EQ(summary.firstPacks, 1);
  // After a successful publish no staging folder for the version is left behind.
  EXPECT_FALSE(fs::exists(fs::path(ToUtf8(out.Path())) / ".publish-staging-300"));
}

TEST_F(PublisherTest, ExecutablesArePackedWithTheBranchFilter) {
  WriteGame(SampleGame());
  ASSERT_EQ(Run(Options(out.Path())), publish::PublishResult::kOk) << error;
  TempDir root;
  const PackManifest packs = ParsePackManifest(Decoded(out / L"300_packs_t.qz"), L"");
  for (const PackPtr& pack : packs.packs) {
    if (pack->finishname != L"base.7z") continue;
    for (const TaskPtr& piece : pack->pieces)
      WriteAll(root / piece->localPath, ReadAll(out / piece->localPath));
    std::wstring failed;
    ASSERT_EQ(JoinPackPieces(root.Path(), *pack, RemoveFile, &failed), JoinResult::kOk);
  }
  // Joins only base.7z, then lists it with the external 7zz tool in technical mode to read each
  // entry's compression method.
  const std::string command = "7zz l -slt '" + ToUtf8(root / L"base.7z") + "' 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string listing;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    listing.append(buffer, got);
  pclose(pipe);
  // The executable's block: BCJ then LZMA2; the picture's: LZMA2 alone.
  const size_t exe = listing.find("Path = Bin/Client.exe");
  const size_t png = listing.find("Path = data/ui/Start.png");
  ASSERT_NE(exe, std::string::npos) << listing;
  ASSERT_NE(png, std::string::npos) << listing;
  // Takes the first "Method = " line after an entry's Path line, which is that entry's method.
  const auto method = [&listing](size_t at) {
    const size_t line = listing.find("Method = ", at);
    return listing.substr(line, listing.find('\n', line) - line);
  };
  // The executable is packed with the BCJ branch filter; the picture is not.
  EXPECT_NE(method(exe).find("BCJ"), std::string::npos) << method(exe);
  EXPECT_EQ(method(png).find("BCJ"), std::string::npos) << method(png);
}

// Reads only the top level of the folder, mapping each file name to its bytes, so two outputs can
// be compared as a whole.
std::map<std::string, std::string> FolderBytes(const std::wstring& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(ToUtf8(dir))) {
    files[entry.path().filename().string()] = ReadAll(FromUtf8(entry.path().string()));
  }
  return files;
}

// One worker or many, from scratch or from an earlier version: the same
// game gives the same bytes.
TEST_F(PublisherTest, WorkersAndAnEarlierVersionNeverChangeTheOutput) {
  WriteGame(SampleGame());
  TempDir one, many, earlier, fresh;
  auto options = Options(one.Path());
  // One worker and seven workers must give identical folders, so scheduling must not affect names,
  // ordering or contents.
  options.workers = 1;
  ASSERT_EQ(Run(options), publish::PublishResult::kOk) << error;
  options = Options(many.Path());
  options.workers = 7;
  ASSERT_EQ(Run(options), publish::PublishResult::kOk) << error;
  EXPECT_EQ(FolderBytes(one.Path()), FolderBytes(many.Path()));

  // Version 300 published elsewhere; 301 changes one file and reuses 300's
  // objects into a new folder: exactly what publishing 301 afresh gives.
  ASSERT_EQ(Run(Options(earlier.Path())), publish::PublishResult::kOk) << error;
  WriteAll(gameDir / L"data/text/story.txt", Lines("story, revised", 800));
  options = Options(fresh.Path(), "301");
  ASSERT_EQ(Run(options), publish::PublishResult::kOk) << error;
  TempDir incremental;
  options = Options(incremental.Path(), "301");
  // Pointing previous at 300's folder lets 301 reuse unchanged objects from there, yet the result
  // must equal the fresh publish byte for byte.
  options.previous = ToUtf8(earlier.Path());
  std::vector<std::string> lines;
  std::string err;
  ASSERT_EQ(publish::Publish(
                options, [&](const std::string& line) { lines.push_back(line); }, nullptr, &err),
            publish::PublishResult::kOk)
      << err;
  EXPECT_EQ(FolderBytes(incremental.Path()), FolderBytes(fresh.Path()));
  size_t reused = 0;
  for (const std::string& line : lines) {
    // Each progress line for a reused object ends with this marker, so counting the markers shows
    // reuse really happened.
    if (line.find("(from the earlier version)") != std::string::npos) ++reused;
  }
  EXPECT_GT(reused, 0u);
  for (const std::string& line : lines) {
    // The changed file must never be reported as reused.
    if (line.find("data/text/story.txt") != std::string::npos) {
      EXPECT_EQ(line.find("(from the earlier version)"), std::string::npos) << line;
    }
  }
  // Neither pack holds the changed file: both archives are the earlier ones.
  const auto packLine = [](const std::vector<std::string>& printed, const std::string& name) {
    for (const std::string& line : printed) {
      if (line.compare(0, 7 + name.size(), "pack   " + name) == 0) return line;
    }
    return std::string();
  };
  EXPECT_NE(packLine(lines, "base.7z").find("(the earlier version's archive)"), std::string::npos);
  EXPECT_NE(packLine(lines, "maps.7z").find("(the earlier version's archive)"), std::string::npos);

  // 302 changes a file inside the maps pack: that archive is made afresh,
  // the base one reused, and the bytes are still those of a fresh publish.
  WriteAll(gameDir / L"maps/m1.map", Noise(9000, 4));
  TempDir fresh2, incremental2;
  ASSERT_EQ(Run(Options(fresh2.Path(), "302")), publish::PublishResult::kOk) << error;
  options = Options(incremental2.Path(), "302");
  // Chains from the incremental 301 output, so reuse also works from a folder that was itself
  // built by reuse.
  options.previous = ToUtf8(incremental.Path());
  lines.clear();
  ASSERT_EQ(publish::Publish(
                options, [&](const std::string& line) { lines.push_back(line); }, nullptr, &err),
            publish::PublishResult::kOk)
      << err;
  EXPECT_EQ(FolderBytes(incremental2.Path()), FolderBytes(fresh2.Path()));
  EXPECT_NE(packLine(lines, "base.7z").find("(the earlier version's archive)"), std::string::npos);
  // Only the pack holding the changed map is rebuilt.
  EXPECT_EQ(packLine(lines, "maps.7z").find("(the earlier version's archive)"), std::string::npos);

  // A folder without a version manifest is refused, nothing written.
  TempDir empty, untouched;
  options = Options(untouched.Path(), "302");
  // A previous folder without a version manifest fails outright, with kFailed rather than
  // kRefused, and the output folder stays empty.
  options.previous = ToUtf8(empty.Path());
  EXPECT_EQ(Run(options), publish::PublishResult::kFailed);
  EXPECT_NE(error.find("no version manifest"), std::string::npos) << error;
  EXPECT_TRUE(FolderBytes(untouched.Path()).empty());
}

TEST_F(PublisherTest, TheSameInputGivesTheSameBytesAndUnchangedObjectsAreReused) {
  WriteGame(SampleGame());
  TempDir second;
  ASSERT_EQ(Run(Options(out.Path())), publish::PublishResult::kOk) << error;
  ASSERT_EQ(Run(Options(second.Path())), publish::PublishResult::kOk) << error;
  std::map<std::string, std::string> first, again;
  for (const auto& entry : fs::directory_iterator(ToUtf8(out.Path()))) {
    first[entry.path().filename().string()] = ReadAll(FromUtf8(entry.path().string()));
  }
  for (const auto& entry : fs::directory_iterator(ToUtf8(second.Path()))) {
    again[entry.path().filename().string()] = ReadAll(FromUtf8(entry.path().string()));
  }
  // Two publishes of the same input into different folders must give the same set of names and
  // bytes.
  EXPECT_EQ(first, again);

  // The next version changes one file: only its object is new.
  WriteAll(gameDir / L"data/text/story.txt", Lines("story, revised", 800));
  publish::PublishSummary summary;
  // Publishing 301 into the same folder finds six of the seven files' objects already there; only
  // the revised story needs a new one.
  ASSERT_EQ(Run(Options(out.Path(), "301"), &summary), publish::PublishResult::kOk) << error;
  EXPECT_EQ(summary.objectsWritten, 1);
  EXPECT_EQ(summary.objectsReused, static_cast<int>(SampleGame().size()) - 1);

  // Publishing a label again needs --force.
  EXPECT_EQ(Run(Options(out.Path(), "301")), publish::PublishResult::kRefused);
  EXPECT_NE(error.find("already published"), std::string::npos) << error;
  auto forced = Options(out.Path(), "301");
  forced.force = true;
  EXPECT_EQ(Run(forced), publish::PublishResult::kOk) << error;
}

TEST_F(PublisherTest, RefusesWhatTheManifestsCannotCarryAndWritesNothing) {
  // Each case adds at most one file or changes one input, so a refusal can be traced to that
  // single difference.
  struct Case {
    const char* name;
    std::string extraFile;  // added to the game ("" for none)
    std::string version;
    std::string needFirst;
    std::string packs;
    // Only part of the message is given, so its wording can change around the key phrase.
    const char* expected;  // part of the error text
  } cases[] = {
      {"comma", "data/a,b.txt", "300", kNeedFirst, kPacks, "\",\""},
      {"case collision", "bin/CLIENT.EXE", "300", kNeedFirst, kPacks, "only in case"},
      {"version manifest name", "newver_t", "300", kNeedFirst, kPacks, "version manifest"},
      {"installed table name", "OldVer.t", "300", kNeedFirst, kPacks, "installed-version"},
      {"partial download name", "maps/m1.map.tmp", "300", kNeedFirst, kPacks, "while fetching"},
      {"pack archive name", "base.7z", "300", kNeedFirst, kPacks, "archive of pack base"},
      {"bad version", "", "3/0", kNeedFirst, kPacks, "version"},
      {"version with the section word", "", "TARGETTITLE", kNeedFirst, kPacks, "TARGETTITLE"},
      {"needfirst matches nothing", "", "300", "nothing/here.txt\n", kPacks, "matches no file"},
      {"needfirst climbs out", "", "300", "../x\n", kPacks, "line 1"},
      {"pack gets no file", "", "300", kNeedFirst, "base first bin\nmore rest bin\n",
       "gets no file"},
      {"windows name", "data/aux.txt", "300", kNeedFirst, kPacks, "device name"},
      {"needfirst names a character windows refuses", "", "300", "data/a<b.txt\n", kPacks,
       "refuses"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new game folder per case keeps one case's extra file out of the next case.
    TempDir game;
    for (const auto& [path, bytes] : SampleGame()) {
      CreateDirectories(DirectoryPart(game / FromUtf8(path)));
      WriteAll(game / FromUtf8(path), bytes);
    }
    if (!c.extraFile.empty()) {
      CreateDirectories(DirectoryPart(game / FromUtf8(c.extraFile)));
      // The extra file's contents do not matter; only its name triggers the refusal.
      WriteAll(game / FromUtf8(c.extraFile), "x");
    }
    WriteAll(inputs / L"packs.txt", c.packs);
    WriteAll(inputs / L"needfirst.txt", c.needFirst);
    publish::PublishOptions options;
    options.version = c.version;
    options.gameDir = ToUtf8(game.Path());
    // A subfolder that does not yet exist, so any attempt to create output shows up as the folder
    // existing.
    options.outDir = ToUtf8(out / L"cdn");
    options.packsFile = ToUtf8(inputs / L"packs.txt");
    options.needFirstFile = ToUtf8(inputs / L"needfirst.txt");
    EXPECT_EQ(Run(options), publish::PublishResult::kRefused);
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    // A refusal must come before anything is written, not even the output folder itself.
    EXPECT_FALSE(fs::exists(ToUtf8(out / L"cdn"))) << "nothing may be written";
  }

  // The output folder inside the game folder would publish itself.
  WriteGame(SampleGame());
  // An output folder inside the game folder would take in its own output as game files on the next
  // run, so it is refused.
  auto inside = Options(gameDir / L"cdn");
  EXPECT_EQ(Run(inside), publish::PublishResult::kRefused);
  EXPECT_NE(error.find("inside the game folder"), std::string::npos) << error;
}

}  // namespace
}  // namespace lumora

namespace lumora {
namespace {

TEST(PublisherDryRun, ListsEveryFileWithItsSizeAndWritesNothing) {
  TempDir game;
  TempDir inputs;
  TempDir parent;
  CreateDirectories(game / L"bin");
  CreateDirectories(game / L"data");
  WriteAll(game / L"bin/client.exe", std::string(100, 'x'));
  WriteAll(game / L"data/a.txt", "abc");
  WriteAll(inputs / L"needfirst.txt", "bin/client.exe\n");
  publish::PublishOptions options;
  options.version = "5";
  options.gameDir = ToUtf8(game.Path());
  options.outDir = ToUtf8(parent / L"cdn");
  // No packs file is given; a dry run still lists every file.
  options.needFirstFile = ToUtf8(inputs / L"needfirst.txt");
  options.dryRun = true;
  std::vector<std::string> lines;
  std::string error;
  ASSERT_EQ(publish::Publish(
                options, [&](const std::string& line) { lines.push_back(line); }, nullptr, &error),
            publish::PublishResult::kOk)
      << error;
  const auto has = [&](const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  };
  // Each line reads "would publish", size and path, separated by two spaces, with " [needfirst]"
  // appended for needed-first files.
  EXPECT_TRUE(has("would publish  100  bin/client.exe  [needfirst]"));
  EXPECT_TRUE(has("would publish  3  data/a.txt"));
  // A dry run creates nothing, not even the output folder.
  EXPECT_FALSE(FileExists(parent / L"cdn"));  // not even the folder

  // A dry run still refuses what a real run refuses.
  WriteAll(game / L"data/A.TXT", "other");
  EXPECT_EQ(publish::Publish(options, nullptr, nullptr, &error), publish::PublishResult::kRefused);
}

}  // namespace
}  // namespace lumora
