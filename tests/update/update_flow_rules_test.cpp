// The update flow's rules (which flow, which mode, which packs), the scene
// list and the joining of pack pieces: natively and under wine.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "file_io.h"
#include "idle_queue.h"
#include "pack_integration.h"
#include "test_support.h"
#include "text.h"
#include "update_flow.h"

namespace lumora {
namespace {

using test::ReadAll;
using test::TempDir;
using test::WriteAll;

// Deterministic filler that differs per seed, so a join in the wrong order shows up. For example,
// i = 0 with seed 20 gives byte 140.
std::string Bytes(size_t size, unsigned seed) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 31 + seed * 7) ^ (i >> 5));
  return out;
}

// The quick flow is chosen only when the launch did not fail and the two versions match exactly;
// two empty versions still give the normal flow.
TEST(UpdateFlowRules, FlowChoice) {
  struct Case {
    bool failed;
    const wchar_t* version;
    const wchar_t* recent;
    FlowKind kind;
  } cases[] = {
      {false, L"2210", L"2210", FlowKind::kQuick}, {false, L"2210", L"2209", FlowKind::kNormal},
      {false, L"", L"", FlowKind::kNormal},      // no version: always fetch
      {false, L"V1", L"v1", FlowKind::kNormal},  // case-sensitive
      {true, L"2210", L"2210", FlowKind::kNormal},
  };
  for (const Case& c : cases) {
    UpdateRequest request;
    request.clientLaunchFailed = c.failed;
    request.version = c.version;
    request.recentVersion = c.recent;
    EXPECT_EQ(ChooseFlow(request), c.kind) << ToUtf8(c.version) << " " << ToUtf8(c.recent);
  }
}

// The total is truncated to whole kilobytes before comparing with max megabytes. 17 MB + 1023
// bytes is 17408 KB, which is not over 17 × 1024, while +1024 is 17409 KB, which is over. With max
// 0, 1024 bytes gives 1 KB, over 0, but 1023 gives 0 KB. closePackDownload forces false.
TEST(UpdateFlowRules, FirstPackModeBySize) {
  const int64_t mb = 1024 * 1024;
  struct Case {
    int64_t total;
    int64_t max;
    bool closed;
    bool firstPack;
  } cases[] = {
      {17 * mb, 17, false, false},
      {17 * mb + 1023, 17, false, false},  // counted in whole kilobytes
      {17 * mb + 1024, 17, false, true},
      {17 * mb + 1024, 17, true, false},  // closepackdownload
      {1024, 0, false, true},
      {1023, 0, false, false},
      {0, 0, false, false},
  };
  for (const Case& c : cases) {
    UpdateRequest request;
    request.maxUpdateSizeMb = c.max;
    request.closePackDownload = c.closed;
    EXPECT_EQ(UseFirstPackMode(c.total, request), c.firstPack) << c.total << " " << c.max;
  }
  // The size in megabytes is not rounded: 17 MB + 1 KB gives 17 + 1/1024, about 17.000977.
  EXPECT_DOUBLE_EQ(UpdateSizeMb(17 * mb + 1024), 17.0 + 1.0 / 1024);
}

// In every case here a first pack is kept. A later pack is kept only outside first-pack mode, on a
// first start of a new account.
TEST(UpdateFlowRules, PacksKept) {
  struct Case {
    bool first, firstPackMode, firstStart, newAccount, kept;
  } cases[] = {
      {true, true, true, true, true},     {false, true, true, true, false},
      {false, false, true, true, true},   {false, false, true, false, false},
      {false, false, false, true, false}, {true, false, false, false, true},
  };
  for (const Case& c : cases) {
    UpdateRequest request;
    request.firstStart = c.firstStart;
    request.isNewAccount = c.newAccount;
    EXPECT_EQ(KeepPack(c.first, c.firstPackMode, request), c.kept)
        << c.first << c.firstPackMode << c.firstStart << c.newAccount;
  }
}

// Blank lines, rem lines and lines with no file key are skipped; a key must be exactly "file", so
// nofile=1 is ignored. The value ends at a comma or space, is lower-cased and gets forward
// slashes. Both line endings work, and the last line needs none.
TEST(UpdateFlowRules, SceneList) {
  const auto paths = ParseSceneList(
      "rem header\r\n"
      "file=Data\\Scene\\A.txt,size=3\r\n"
      "\r\n"
      "  size=4,file=b.txt  \n"
      "file=c.txt rem trailing comment\n"
      "nofile=1\n"
      "file=D/E.TXT");
  EXPECT_EQ(paths, (std::vector<std::wstring>{L"data/scene/a.txt", L"b.txt", L"d/e.txt"}));
}

TEST(UpdateFlowRules, JoiningPieces) {
  TempDir root;
  ResourcePack pack;
  pack.finishname = L"sub/p.7z";
  std::string whole;
  for (int i = 0; i < 3; ++i) {
    auto piece = std::make_shared<DownloadTask>();
    piece->localPath = L"p.7z.00" + std::to_wstring(i + 1);
    const std::string bytes = Bytes(1000 + 700 * i, 20 + i);
    WriteAll(root / piece->localPath, bytes);
    whole += bytes;
    pack.pieces.push_back(piece);
  }
  std::vector<std::wstring> deleted;
  // A delete counts as done when the file was removed or was already absent.
  const auto deleteFile = [&](const std::wstring& path) {
    deleted.push_back(path);
    return RemoveFile(path) || !FileExists(path);
  };
  std::wstring failed;

  // A missing piece touches nothing.
  RemoveFile(root / L"p.7z.002");
  // A missing piece is reported with its full path in failed; nothing is deleted, not even the
  // first piece.
  EXPECT_EQ(JoinPackPieces(root.Path(), pack, deleteFile, &failed), JoinResult::kPieceMissing);
  EXPECT_EQ(failed, root / L"p.7z.002");
  EXPECT_TRUE(FileExists(root / L"p.7z.001"));
  EXPECT_TRUE(deleted.empty());

  // Restores piece 2 with the same size and seed as the loop (1700, 21), so whole still matches.
  WriteAll(root / L"p.7z.002", Bytes(1700, 21));
  WriteAll(root / L"sub/p.7z", "stale archive");
  // On success the stale target is removed through the callback before writing. The result is the
  // pieces in list order, and the pieces themselves go without passing through the callback.
  ASSERT_EQ(JoinPackPieces(root.Path(), pack, deleteFile, &failed), JoinResult::kOk);
  EXPECT_EQ(ReadAll(root / L"sub/p.7z"), whole);
  EXPECT_EQ(deleted, std::vector<std::wstring>{root / L"sub/p.7z"});
  for (const TaskPtr& piece : pack.pieces) EXPECT_FALSE(FileExists(root / piece->localPath));

  ResourcePack empty;
  EXPECT_EQ(JoinPackPieces(root.Path(), empty, deleteFile, &failed), JoinResult::kNoPieces);

  // A stop between blocks ends the join; the pieces not yet appended stay.
  for (const TaskPtr& piece : pack.pieces) WriteAll(root / piece->localPath, "piece");
  // A stop callback that returns true ends the join, leaving the pieces not yet appended.
  EXPECT_EQ(JoinPackPieces(root.Path(), pack, deleteFile, &failed, [] { return true; }),
            JoinResult::kStopped);
  EXPECT_TRUE(FileExists(root / L"p.7z.002"));
  EXPECT_TRUE(FileExists(root / L"p.7z.003"));
}

}  // namespace
}  // namespace lumora
