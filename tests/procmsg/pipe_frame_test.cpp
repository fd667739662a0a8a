/*
 * Unit tests for the pipe frame codec: a 12-byte header holding a little-endian length and zeroed
 * reserved bytes, bodies sealed and opened with CSymmetryCrypt, and the greeting check. The
 * table-driven tests loop over their cases and stream each case's value into the failure message,
 * so a failing row can be told apart. The frame tests build a frame, decode its header, open the
 * body and compare the result with the original, which ties BuildFrame, DecodeFrameHeader and
 * ReceivedBlock together.
 */
#include "pipe_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace lumora {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Puts raw_length into the first four bytes, lowest byte first, and fills the reserved bytes with
// reserved_fill. Example: 24 with fill 0x5C gives 18 00 00 00 followed by eight 5C bytes.
std::vector<uint8_t> Header(uint32_t raw_length, uint8_t reserved_fill = 0) {
  std::vector<uint8_t> header(kFrameHeaderSize, reserved_fill);
  for (int i = 0; i < 4; ++i) header[i] = static_cast<uint8_t>(raw_length >> (8 * i));
  return header;
}

TEST(PipeFrameTest, HeaderIsLittleEndianLengthAndEightZeroBytes) {
  FrameHeader header;
  std::memset(header, 0xAA, sizeof header);
  EncodeFrameHeader(0x00102418, header);
  const uint8_t expected[kFrameHeaderSize] = {0x18, 0x24, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(expected, header, kFrameHeaderSize));
}

// The length is read as signed, so 0x80000000 and above count as negative rather than too long.
// The 1048576-byte limit is inclusive: 1048576 passes and 1048577 does not.
TEST(PipeFrameTest, DecodeChecksTheSignedLength) {
  struct Case {
    uint32_t raw;
    FrameHeaderCheck check;
  } const cases[] = {
      {0, FrameHeaderCheck::kOk},
      {24, FrameHeaderCheck::kOk},
      {1048576, FrameHeaderCheck::kOk},
      {1048577, FrameHeaderCheck::kTooLong},
      {0x7FFFFFFF, FrameHeaderCheck::kTooLong},
      {0x80000000, FrameHeaderCheck::kNegative},
      {0xFFFFFFFF, FrameHeaderCheck::kNegative},
  };
  for (const auto& c : cases) {
    // Decoding should ignore the reserved bytes, so they are filled with 0x5C instead of zero.
    const auto header = Header(c.raw, 0x5C);  // reserved bytes are ignored
    const DecodedFrameHeader decoded = DecodeFrameHeader(header.data());
    EXPECT_EQ(c.check, decoded.check) << c.raw;
    if (c.check == FrameHeaderCheck::kOk) {
      EXPECT_EQ(c.raw, decoded.body_length);
    }
  }
}

// The body sizes in the cases fit the plaintext plus 10 bytes, rounded up to a multiple of 8. So 0
// to 6 plain bytes give 16, and 7 gives 17, which rounds up to 24.
TEST(PipeFrameTest, FrameOfEachSizeCarriesItsCiphertextLength) {
  struct Case {
    uint32_t plain, body;
  } const cases[] = {{0, 16}, {6, 16}, {7, 24}, {12, 24}, {kMaxFramePlain, kMaxFrameBody}};
  CSymmetryCrypt cipher;
  for (const auto& c : cases) {
    const std::vector<uint8_t> plain(c.plain, 'p');
    const auto frame = BuildFrame(cipher, plain.data(), c.plain);
    ASSERT_EQ(kFrameHeaderSize + c.body, frame.size()) << c.plain;
    const DecodedFrameHeader decoded = DecodeFrameHeader(frame.data());
    EXPECT_EQ(FrameHeaderCheck::kOk, decoded.check);
    EXPECT_EQ(c.body, decoded.body_length);

    auto block = ReceivedBlock::Open(cipher, frame.data() + kFrameHeaderSize, c.body);
    ASSERT_TRUE(block) << c.plain;
    EXPECT_EQ(c.plain, block->Length());
    // The opened block carries its own header, and that header records the plaintext length rather
    // than the ciphertext length.
    EXPECT_EQ(c.plain, DecodeFrameHeader(block->Header()).body_length);
    EXPECT_EQ(std::string(plain.begin(), plain.end()),
              std::string(reinterpret_cast<const char*>(block->Data()), c.plain));
    EXPECT_EQ(0, block->Data()[c.plain]) << "a zero byte follows the plaintext";
  }
}

// Sealing with a null pointer works only for length 0, which still gives a 16-byte body. A null
// pointer with a nonzero length gives an empty vector.
TEST(PipeFrameTest, EmptyMessageNeedsNoPointer) {
  CSymmetryCrypt cipher;
  EXPECT_EQ(16u, SealFrameBody(cipher, nullptr, 0).size());
  EXPECT_TRUE(SealFrameBody(cipher, nullptr, 5).empty());
}

// A body cut to 8 or 20 bytes, or one with a bit flipped near its end, must fail to open. A null
// pointer with length 16 must fail as well.
TEST(PipeFrameTest, BodiesThatDoNotDecipherGiveNoBlock) {
  CSymmetryCrypt cipher;
  auto body = SealFrameBody(cipher, Bytes("payload").data(), 7);
  auto damaged = body;
  damaged[damaged.size() - 3] ^= 0x40;
  struct Case {
    const char* name;
    std::vector<uint8_t> body;
  } const cases[] = {
      {"eight bytes", std::vector<uint8_t>(body.begin(), body.begin() + 8)},
      {"twenty bytes", std::vector<uint8_t>(body.begin(), body.begin() + 20)},
      {"damaged trailer", damaged},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ReceivedBlock::Open(cipher, c.body.data(), static_cast<uint32_t>(c.body.size())))
        << c.name;
  }
  EXPECT_FALSE(ReceivedBlock::Open(cipher, nullptr, 16));
}

// The plaintext is compared as a C string up to its first zero byte, so trailing bytes after a
// zero still match. A 260-byte plaintext with no terminator and a 261-byte one are both rejected.
TEST(PipeFrameTest, GreetingIsComparedAsAString) {
  struct Case {
    std::string plain;
    bool accepted;
  } const cases[] = {
      {"HELLO ZAPNET", true},         {std::string("HELLO ZAPNET\0trailing", 21), true},
      {"HELLO ZAPNE", false},         {"HELLO ZAPNET!", false},
      {"hello zapnet", false},        {"", false},
      {std::string(260, 'H'), false},  // fills the buffer with no terminator
      {std::string(261, 'H'), false},  // does not fit at all
  };
  CSymmetryCrypt cipher;
  for (const auto& c : cases) {
    const auto body = SealFrameBody(cipher, reinterpret_cast<const uint8_t*>(c.plain.data()),
                                    static_cast<uint32_t>(c.plain.size()));
    EXPECT_EQ(c.accepted, IsGreeting(cipher, body.data(), static_cast<uint32_t>(body.size())))
        << c.plain.substr(0, 20);
  }
  // Twenty-four zero bytes are not a sealed body, so the greeting check must refuse them.
  const auto prefix = std::vector<uint8_t>(24, 0);
  EXPECT_FALSE(IsGreeting(cipher, prefix.data(), 24));
}

}  // namespace
}  // namespace lumora
