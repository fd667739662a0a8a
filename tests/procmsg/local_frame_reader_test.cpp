/*
 * Tests LocalFrameReader, which rebuilds frames of a four-byte big-endian length followed by the
 * body from a non-blocking byte source. ScriptedSocket stands in for that source: Arrive queues
 * bytes, and Receive hands them out up to the asked length, then answers kWouldBlock, or 0 once
 * Close was called, or kFailed after Fail. Each Pump call drives the reader over what has arrived
 * and passes every complete body to a callback whose result says whether to keep reading. The
 * fixture records the bodies, so tests compare them with what was framed.
 */
#include "local_frame_reader.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

namespace lumora {
namespace {

// A socket as the read notifications see it: each segment is what has
// arrived by one notification; when it is used up the socket would block.
class ScriptedSocket final : public ByteSource {
 public:
  void Arrive(const std::vector<uint8_t>& bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  }
  void Arrive(const std::string& bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  }
  void Close() { closed_ = true; }
  void Fail() { failed_ = true; }
  size_t Unread() const { return pending_.size(); }

  // Failure wins over everything, and the 0 for a close comes only after the queued bytes are
  // drained, so data sent before Close is still read.
  int Receive(uint8_t* buffer, uint32_t length) override {
    if (failed_) return kFailed;
    if (pending_.empty()) return closed_ ? 0 : kWouldBlock;
    uint32_t count = 0;
    while (count < length && !pending_.empty()) {
      buffer[count++] = pending_.front();
      pending_.pop_front();
    }
    return static_cast<int>(count);
  }

 private:
  std::deque<uint8_t> pending_;
  bool closed_ = false;
  bool failed_ = false;
};

// Frames a string body with the encoder under test, so tests feed the reader exactly what a sender
// would produce.
std::vector<uint8_t> Frame(const std::string& body) {
  return EncodeLocalFrame(reinterpret_cast<const uint8_t*>(body.data()),
                          static_cast<uint32_t>(body.size()));
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class LocalFrameReaderTest : public ::testing::Test {
 protected:
  FramePump Pump() {
    return reader_.Pump(socket_, [this](const uint8_t* body, uint32_t length) {
      // The reader must keep a zero byte right after each body, so body[length] is readable on
      // every delivery.
      EXPECT_EQ(0, body[length]) << "a zero byte follows the body";
      received_.emplace_back(reinterpret_cast<const char*>(body), length);
      // Returning false tells the reader to stop at once with kStopped.
      return keep_going_;
    });
  }

  ScriptedSocket socket_;
  LocalFrameReader reader_;
  std::vector<std::string> received_;
  bool keep_going_ = true;
};

TEST_F(LocalFrameReaderTest, HeaderIsBigEndianLength) {
  auto frame = EncodeLocalFrame(reinterpret_cast<const uint8_t*>("x"), 1);
  // A body of 1 gives the header 0,0,0,1, and an empty body gives the header alone.
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 1, 'x'}), frame);
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), EncodeLocalFrame(nullptr, 0));
}

TEST_F(LocalFrameReaderTest, TwoFramesInOneReadAreBothDeliveredInOrder) {
  socket_.Arrive(Join({Frame("first"), Frame("second")}));
  EXPECT_EQ(FramePump::kWaiting, Pump());
  EXPECT_EQ((std::vector<std::string>{"first", "second"}), received_);
}

TEST_F(LocalFrameReaderTest, SplitPiecesAreDeliveredOnceComplete) {
  // The frame is 17 bytes (4 of header, 13 of body). Each case cuts it at the offsets listed, and
  // the last Arrive supplies the rest, so nothing is delivered until the final byte comes.
  const auto frame = Frame("split message");
  struct Case {
    const char* name;
    std::vector<size_t> cuts;  // offsets at which a notification ends
  } const cases[] = {
      {"header then body", {4}},
      {"header split in two", {2}},
      {"header split byte by byte", {1, 2, 3}},
      {"body split in three", {6, 10}},
      {"everything byte by byte", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    received_.clear();
    size_t start = 0;
    for (size_t cut : c.cuts) {
      socket_.Arrive(std::vector<uint8_t>(frame.begin() + start, frame.begin() + cut));
      EXPECT_EQ(FramePump::kWaiting, Pump());
      EXPECT_TRUE(received_.empty());
      start = cut;
    }
    socket_.Arrive(std::vector<uint8_t>(frame.begin() + start, frame.end()));
    EXPECT_EQ(FramePump::kWaiting, Pump());
    EXPECT_EQ(std::vector<std::string>{"split message"}, received_);
    // Once the frame is done the reader is back between frames.
    EXPECT_FALSE(reader_.InFrame());
  }
}

TEST_F(LocalFrameReaderTest, EmptyFrameIsDeliveredAsAnEmptyMessage) {
  socket_.Arrive(Join({Frame(""), Frame("after")}));
  EXPECT_EQ(FramePump::kWaiting, Pump());
  EXPECT_EQ((std::vector<std::string>{"", "after"}), received_);
}

TEST_F(LocalFrameReaderTest, BodyLongerThanTheBufferIsRefused) {
  // A body of exactly kMaxLocalFrameBody is accepted, and one byte more gives kTooLong with
  // nothing delivered.
  socket_.Arrive(Frame(std::string(kMaxLocalFrameBody, 'a')));
  EXPECT_EQ(FramePump::kWaiting, Pump());
  ASSERT_EQ(1u, received_.size());
  EXPECT_EQ(kMaxLocalFrameBody, received_[0].size());

  received_.clear();
  socket_.Arrive(Frame(std::string(kMaxLocalFrameBody + 1, 'b')));
  EXPECT_EQ(FramePump::kTooLong, Pump());
  EXPECT_TRUE(received_.empty());

  reader_.Reset();
  // A header of 0xFFFFFFFF is refused from the header alone, on a reader cleared by Reset.
  const std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0xFF};
  ScriptedSocket other;
  other.Arrive(huge);
  EXPECT_EQ(FramePump::kTooLong,
            reader_.Pump(other, [](const uint8_t*, uint32_t) { return true; }));
}

TEST_F(LocalFrameReaderTest, ReportsCloseAndFailure) {
  // The header announces 9 body bytes but only 2 arrive before the peer closes.
  socket_.Arrive(std::vector<uint8_t>{0, 0, 0, 9, 'p', 'a'});
  socket_.Close();
  EXPECT_EQ(FramePump::kWaiting, Pump());  // a short read ends the notification
  EXPECT_EQ(FramePump::kPeerClosed, Pump());
  EXPECT_TRUE(received_.empty()) << "a partial frame is never delivered";

  ScriptedSocket failing;
  failing.Fail();
  reader_.Reset();
  EXPECT_EQ(FramePump::kFailed,
            reader_.Pump(failing, [](const uint8_t*, uint32_t) { return true; }));
}

TEST_F(LocalFrameReaderTest, StopsWhenTheHandlerDropsTheClient) {
  socket_.Arrive(Join({Frame("one"), Frame("two")}));
  keep_going_ = false;
  EXPECT_EQ(FramePump::kStopped, Pump());
  EXPECT_EQ(std::vector<std::string>{"one"}, received_);
  // Only the first frame's bytes were taken from the socket, so the second stays whole for a later
  // reader.
  EXPECT_EQ(Frame("two").size(), socket_.Unread());
}

TEST_F(LocalFrameReaderTest, ResetForgetsAPartialFrame) {
  // Header says 5 but only 'x','y' arrive; Reset must drop them so "fresh" is parsed from its own
  // header.
  socket_.Arrive(std::vector<uint8_t>{0, 0, 0, 5, 'x', 'y'});
  EXPECT_EQ(FramePump::kWaiting, Pump());
  EXPECT_TRUE(reader_.InFrame());
  reader_.Reset();
  socket_.Arrive(Frame("fresh"));
  EXPECT_EQ(FramePump::kWaiting, Pump());
  EXPECT_EQ(std::vector<std::string>{"fresh"}, received_);
}

// Any way of cutting a stream of frames into notifications delivers the
// same frames.
TEST_F(LocalFrameReaderTest, RandomSegmentationDeliversTheSameFrames) {
  // Seed 3 makes each run the same. There are 200 bodies of 0–299 random bytes, zeros included,
  // sent in pieces of 1–700 bytes, so cuts fall inside headers, inside bodies and across several
  // frames.
  std::mt19937 random(3);
  std::vector<std::string> sent;
  std::vector<uint8_t> stream;
  for (int i = 0; i < 200; ++i) {
    std::string body(random() % 300, '\0');
    for (auto& c : body) c = static_cast<char>(random());
    sent.push_back(body);
    const auto frame = Frame(body);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  size_t offset = 0;
  while (offset < stream.size()) {
    const size_t piece = std::min<size_t>(1 + random() % 700, stream.size() - offset);
    socket_.Arrive(std::vector<uint8_t>(stream.begin() + offset, stream.begin() + offset + piece));
    offset += piece;
    // Each notification must end waiting, never closed, failed or too long.
    ASSERT_EQ(FramePump::kWaiting, Pump());
  }
  EXPECT_EQ(sent, received_);
}

}  // namespace
}  // namespace lumora
