/*
 * Exercises ArchiveReader against the 7z fixtures built for the tests. Each compression method and
 * filter must list and extract the whole source tree with matching names, times and attributes.
 * Separate cases cover out-of-order and repeated extraction, nameless items, password requests,
 * damaged stored and solid data, open failures, sink aborts, bad indices and input errors.
 * MemorySink collects output and flags any break in the BeginItem, Write, EndItem order or a
 * progress value that falls. FailingInput wraps a real input to fail reads in a byte range.
 */
#include "archive_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive_fixtures.h"
#include "text.h"

namespace lumora {
namespace {

using test::Fixture;
using test::SourceTree;

// One item as the sink saw it; ended marks that EndItem arrived, so a later Write or EndItem on it
// counts as a protocol break.
struct Extracted {
  uint32_t index = 0;
  std::string data;
  ItemResult result = ItemResult::kOk;
  bool ended = false;
};

// Keeps everything in memory and checks the call protocol as it goes.
class MemorySink : public ExtractSink {
 public:
  std::vector<Extracted> items;
  int password_requests = 0;
  // How many items had begun when the password was asked, so a test can tell the request came
  // before the encrypted item.
  size_t begins_before_password = 0;
  bool allow_password = false;
  // SIZE_MAX means never refuse; otherwise Write returns false once the running total reaches
  // this. Example: 1000 refuses the write that brings the total to 1000 or more.
  size_t abort_after_bytes = SIZE_MAX;
  uint64_t last_progress = 0;
  bool protocol_broken = false;

  bool OnPasswordNeeded() override {
    ++password_requests;
    begins_before_password = items.size();
    return allow_password;
  }
  // A new item while the previous one still lacks EndItem breaks the protocol.
  bool BeginItem(uint32_t index) override {
    if (!items.empty() && !items.back().ended) protocol_broken = true;
    items.emplace_back();
    items.back().index = index;
    return true;
  }
  bool Write(const void* data, size_t size) override {
    if (items.empty() || items.back().ended) protocol_broken = true;
    items.back().data.append(static_cast<const char*>(data), size);
    written_ += size;
    return written_ < abort_after_bytes;
  }
  bool EndItem(ItemResult result) override {
    if (items.empty() || items.back().ended) protocol_broken = true;
    items.back().result = result;
    items.back().ended = true;
    return true;
  }
  // Progress must never decrease; the final value is later compared with the total bytes
  // extracted.
  bool OnProgress(uint64_t done) override {
    if (done < last_progress) protocol_broken = true;
    last_progress = done;
    return true;
  }

 private:
  // Counts bytes across all items, not per item, so abort_after_bytes applies to the whole
  // extraction.
  size_t written_ = 0;
};

// input_ is declared before reader_, so it is created before reader_ opens it and is destroyed
// after reader_. A missing file gives kReadError without calling Open.
class OpenArchive {
 public:
  explicit OpenArchive(const std::string& name) : input_(OpenArchiveFile(Fixture(name))) {
    status_ = input_ ? reader_.Open(*input_) : ArchiveStatus::kReadError;
  }
  ArchiveStatus status() const { return status_; }
  ArchiveReader& reader() { return reader_; }

 private:
  std::unique_ptr<ArchiveInput> input_;
  ArchiveReader reader_;
  ArchiveStatus status_;
};

std::string Utf8(const std::wstring& text) { return ToUtf8(text); }

// Every method and filter the reader handles, each packing the whole tree.
class MethodTest : public testing::TestWithParam<const char*> {};

// The item count equals the tree's entries, files and folders alike, and every item carries the
// fixture time; only readonly.txt has the read-only bit.
TEST_P(MethodTest, ListsAndExtractsTheWholeTree) {
  SKIP_WITHOUT_FIXTURES();
  OpenArchive archive(GetParam());
  ASSERT_EQ(archive.status(), ArchiveStatus::kOk);
  ArchiveReader& reader = archive.reader();

  const test::Tree& source = SourceTree();
  ASSERT_EQ(reader.ItemCount(), source.size());
  for (uint32_t i = 0; i < reader.ItemCount(); ++i) {
    const ArchiveItem& item = reader.Item(i);
    const std::string path = Utf8(item.path);
    ASSERT_TRUE(item.has_path);
    ASSERT_EQ(source.count(path), 1u) << path;
    EXPECT_EQ(item.is_dir, !source.at(path).has_value()) << path;
    EXPECT_TRUE(item.mtime_defined) << path;
    EXPECT_EQ(item.mtime, test::kFixtureMtime) << path;
    EXPECT_TRUE(item.attrib_defined) << path;
    EXPECT_EQ((item.attrib & 1) != 0, path == "readonly.txt") << path;  // read-only
    EXPECT_FALSE(item.encrypted);
  }

  MemorySink sink;
  // Null indices with a count of ItemCount extract every item in index order, which the loop below
  // checks item by item.
  ASSERT_EQ(reader.Extract(nullptr, reader.ItemCount(), sink), ArchiveStatus::kOk);
  EXPECT_FALSE(sink.protocol_broken);
  ASSERT_EQ(sink.items.size(), reader.ItemCount());
  uint64_t total = 0;
  for (uint32_t i = 0; i < sink.items.size(); ++i) {
    const Extracted& got = sink.items[i];
    EXPECT_EQ(got.index, i);
    const std::string path = Utf8(reader.Item(i).path);
    EXPECT_EQ(got.result, ItemResult::kOk) << path;
    // Folders map to no contents in the tree, so they must extract as empty data.
    EXPECT_EQ(got.data, source.at(path).value_or("")) << path;
    total += got.data.size();
  }
  // The last progress value equals the bytes written, and TotalSize over all items must report the
  // same sum.
  EXPECT_EQ(sink.last_progress, total);
  EXPECT_EQ(reader.TotalSize(nullptr, reader.ItemCount()), total);
}

INSTANTIATE_TEST_SUITE_P(Archives, MethodTest,
                         testing::Values("solid_bcj_lzma2", "lzma", "lzma_small_window",
                                         "bcj_lzma2_small_window", "lzma2_blocks", "bcj2", "ppmd",
                                         "delta", "arm64", "copy", "nonsolid"));

// Items asked for out of order make the reader go back to a block's start;
// every one must still come out whole.
TEST(ArchiveReaderTest, ExtractsItemsInAnyOrder) {
  SKIP_WITHOUT_FIXTURES();
  for (const char* name : {"lzma_small_window", "bcj_lzma2_small_window", "bcj2", "copy"}) {
    SCOPED_TRACE(name);
    OpenArchive archive(name);
    ASSERT_EQ(archive.status(), ArchiveStatus::kOk);
    ArchiveReader& reader = archive.reader();
    std::vector<uint32_t> order;
    // Counting down with i-- > 0 visits ItemCount - 1 to 0 without unsigned wrap, collecting files
    // in reverse order.
    for (uint32_t i = reader.ItemCount(); i-- > 0;) {
      if (!reader.Item(i).is_dir) order.push_back(i);
    }
    order.push_back(order.front());  // the same item twice
    MemorySink sink;
    ASSERT_EQ(reader.Extract(order.data(), static_cast<uint32_t>(order.size()), sink),
              ArchiveStatus::kOk);
    ASSERT_EQ(sink.items.size(), order.size());
    for (size_t k = 0; k < order.size(); ++k) {
      const std::string path = Utf8(reader.Item(order[k]).path);
      EXPECT_EQ(sink.items[k].index, order[k]);
      EXPECT_EQ(sink.items[k].data, SourceTree().at(path).value()) << path;
    }
  }
}

// An item stored without a name reports has_path false and an empty path, yet still extracts
// readme.txt's contents.
TEST(ArchiveReaderTest, ItemWithoutNameHasNoPath) {
  SKIP_WITHOUT_FIXTURES();
  OpenArchive archive("nameless");
  ASSERT_EQ(archive.status(), ArchiveStatus::kOk);
  ASSERT_EQ(archive.reader().ItemCount(), 1u);
  EXPECT_FALSE(archive.reader().Item(0).has_path);
  EXPECT_TRUE(archive.reader().Item(0).path.empty());
  MemorySink sink;
  ASSERT_EQ(archive.reader().Extract(nullptr, 1, sink), ArchiveStatus::kOk);
  ASSERT_EQ(sink.items.size(), 1u);
  EXPECT_EQ(sink.items[0].data, SourceTree().at("readme.txt").value());
}

TEST(ArchiveReaderTest, EncryptedItemsAskForPasswordOnceAndCannotBeDecoded) {
  SKIP_WITHOUT_FIXTURES();
  OpenArchive archive("password");
  ASSERT_EQ(archive.status(), ArchiveStatus::kOk);  // the names are readable
  ArchiveReader& reader = archive.reader();
  // ItemCount serves as "none found" until the first encrypted item is seen.
  uint32_t first_encrypted = reader.ItemCount();
  for (uint32_t i = 0; i < reader.ItemCount(); ++i) {
    const ArchiveItem& item = reader.Item(i);
    EXPECT_EQ(item.encrypted, item.size != 0) << Utf8(item.path);
    if (item.encrypted && first_encrypted == reader.ItemCount()) first_encrypted = i;
  }
  ASSERT_LT(first_encrypted, reader.ItemCount());

  MemorySink refusing;
  // Refusing the password aborts the whole extraction after exactly one request; only the items
  // before the first encrypted one were begun.
  EXPECT_EQ(reader.Extract(nullptr, reader.ItemCount(), refusing), ArchiveStatus::kAborted);
  EXPECT_EQ(refusing.password_requests, 1);
  EXPECT_EQ(refusing.begins_before_password, first_encrypted);  // asked before the item starts
  EXPECT_EQ(refusing.items.size(), first_encrypted);

  MemorySink accepting;
  accepting.allow_password = true;
  EXPECT_EQ(reader.Extract(nullptr, reader.ItemCount(), accepting), ArchiveStatus::kOk);
  EXPECT_EQ(accepting.password_requests, 1);
  for (const Extracted& got : accepting.items) {
    const bool encrypted = reader.Item(got.index).encrypted;
    // With the password allowed, encrypted items end as kUnsupportedMethod and no data is written;
    // the others are the zero-size items, so they are empty too.
    EXPECT_EQ(got.result, encrypted ? ItemResult::kUnsupportedMethod : ItemResult::kOk);
    EXPECT_TRUE(got.data.empty());
  }
}

// In a stored archive, one damaged file fails only its own checksum while the rest extract intact
// and Extract still returns kOk.
TEST(ArchiveReaderTest, DamagedStoredItemFailsItsChecksumAlone) {
  SKIP_WITHOUT_FIXTURES();
  OpenArchive archive("copy_damaged");
  ASSERT_EQ(archive.status(), ArchiveStatus::kOk);
  ArchiveReader& reader = archive.reader();
  MemorySink sink;
  ASSERT_EQ(reader.Extract(nullptr, reader.ItemCount(), sink), ArchiveStatus::kOk);
  int bad = 0;
  for (const Extracted& got : sink.items) {
    const std::string path = Utf8(reader.Item(got.index).path);
    if (got.result == ItemResult::kCrcError) {
      ++bad;
      EXPECT_NE(got.data, SourceTree().at(path).value()) << path;
    } else {
      EXPECT_EQ(got.result, ItemResult::kOk) << path;
      EXPECT_EQ(got.data, SourceTree().at(path).value_or("")) << path;
    }
  }
  EXPECT_EQ(bad, 1);
}

TEST(ArchiveReaderTest, DamagedSolidBlockFailsFromTheDamageOn) {
  SKIP_WITHOUT_FIXTURES();
  OpenArchive archive("lzma_damaged");
  ASSERT_EQ(archive.status(), ArchiveStatus::kOk);
  ArchiveReader& reader = archive.reader();
  MemorySink sink;
  ASSERT_EQ(reader.Extract(nullptr, reader.ItemCount(), sink), ArchiveStatus::kOk);
  bool failing = false;
  for (const Extracted& got : sink.items) {
    const ArchiveItem& item = reader.Item(got.index);
    // Zero-size items need no decoding, so they are left out of the check.
    if (item.size == 0) continue;
    if (got.result != ItemResult::kOk) failing = true;
    if (failing) {
      // Once the decoder fails, every later item of the block fails too.
      EXPECT_NE(got.result, ItemResult::kOk) << Utf8(item.path);
    } else {
      EXPECT_EQ(got.data, SourceTree().at(Utf8(item.path)).value());
    }
  }
  EXPECT_TRUE(failing);
}

TEST(ArchiveReaderTest, OpenFailuresAreTold) {
  SKIP_WITHOUT_FIXTURES();
  const struct {
    const char* name;
    ArchiveStatus status;
  } cases[] = {
      {"not_archive", ArchiveStatus::kNotArchive},
      {"truncated", ArchiveStatus::kBadArchive},
      {"password_headers", ArchiveStatus::kBadArchive},  // encrypted names
  };
  for (const auto& c : cases) {
    OpenArchive archive(c.name);
    EXPECT_EQ(archive.status(), c.status) << c.name;
    // A failed open leaves the reader with no items.
    EXPECT_EQ(archive.reader().ItemCount(), 0u) << c.name;
  }
  // A file that does not exist yields no input object at all.
  EXPECT_EQ(OpenArchiveFile(test::FixtureDir() + L"missing.7z"), nullptr);
}

TEST(ArchiveReaderTest, SinkCanStopExtraction) {
  SKIP_WITHOUT_FIXTURES();
  OpenArchive archive("solid_bcj_lzma2");
  ASSERT_EQ(archive.status(), ArchiveStatus::kOk);
  MemorySink sink;
  // The refusal falls inside the first items, so extraction stops early with kAborted and no
  // EndItem follows the refused Write.
  sink.abort_after_bytes = 1000;
  EXPECT_EQ(archive.reader().Extract(nullptr, archive.reader().ItemCount(), sink),
            ArchiveStatus::kAborted);
  ASSERT_FALSE(sink.items.empty());
  EXPECT_FALSE(sink.items.back().ended);  // no calls after the refusal
}

TEST(ArchiveReaderTest, RejectsIndexBeyondTheItems) {
  SKIP_WITHOUT_FIXTURES();
  OpenArchive archive("lzma");
  ASSERT_EQ(archive.status(), ArchiveStatus::kOk);
  // Index ItemCount is one past the last item; it is rejected before any item begins, even the
  // valid index 0 listed first.
  const uint32_t indices[] = {0, archive.reader().ItemCount()};
  MemorySink sink;
  EXPECT_EQ(archive.reader().Extract(indices, 2, sink), ArchiveStatus::kBadIndex);
  EXPECT_TRUE(sink.items.empty());
}

// An input that fails reads touching the bytes [fail_from, fail_to).
class FailingInput : public ArchiveInput {
 public:
  FailingInput(std::unique_ptr<ArchiveInput> inner, uint64_t fail_from, uint64_t fail_to)
      : inner_(std::move(inner)), fail_from_(fail_from), fail_to_(fail_to) {}
  bool Read(void* data, size_t size, size_t* processed) noexcept override {
    // A read fails when [position, position + size) overlaps [fail_from, fail_to), and the
    // position does not move. Example: range 100 to 200, position 50, size 60: 50 < 200 and 110 >
    // 100, so it fails.
    if (position_ < fail_to_ && position_ + size > fail_from_) return false;
    const bool ok = inner_->Read(data, size, processed);
    position_ += *processed;
    return ok;
  }
  bool Seek(int64_t offset, int origin, uint64_t* position) noexcept override {
    const bool ok = inner_->Seek(offset, origin, position);
    // Seeks pass through, and the tracked position follows what the inner input reports.
    position_ = *position;
    return ok;
  }

 private:
  std::unique_ptr<ArchiveInput> inner_;
  uint64_t fail_from_;
  uint64_t fail_to_;
  uint64_t position_ = 0;
};

TEST(ArchiveReaderTest, InputErrorsStopWithReadError) {
  SKIP_WITHOUT_FIXTURES();
  // Headers sit at the end of the file: an input failing in the middle
  // opens, then fails while the data is decoded.
  const auto size = static_cast<uint64_t>(FileSize(Fixture("lzma")));
  // Reads in the second quarter of the file fail, which the decoder reaches only after the headers
  // at the end have opened.
  FailingInput input(OpenArchiveFile(Fixture("lzma")), size / 4, size / 2);
  ArchiveReader reader;
  ASSERT_EQ(reader.Open(input), ArchiveStatus::kOk);
  MemorySink sink;
  EXPECT_EQ(reader.Extract(nullptr, reader.ItemCount(), sink), ArchiveStatus::kReadError);

  // A range to UINT64_MAX fails every read, so Open itself reports kReadError.
  FailingInput failing_at_once(OpenArchiveFile(Fixture("lzma")), 0, UINT64_MAX);
  ArchiveReader other;
  EXPECT_EQ(other.Open(failing_at_once), ArchiveStatus::kReadError);
}

}  // namespace
}  // namespace lumora
