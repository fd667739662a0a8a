/*
 * Unit tests for the platform message codec: a 4-byte little-endian type, then a 4-byte
 * little-endian payload length, then the payload. The tests cover encoding, parsing that checks
 * the announced length against both the bytes given and the payload capacity, and the helpers that
 * read text, a number or the connection parameter from a parsed payload.
 */
#include "platform_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumora {
namespace {

TEST(PlatformMessageTest, EncodesTypeLengthPayloadLittleEndian) {
  const auto bytes = EncodePlatformMessage(SC_HALL_PARAM, std::string("ab"));
  // SC_HALL_PARAM encodes as type 6, then length 2, then the two payload bytes.
  const std::vector<uint8_t> expected = {6, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'};
  EXPECT_EQ(expected, bytes);
  const std::vector<uint8_t> request = {11, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(request, EncodePlatformMessage(CS_REQUEST_NEWCONN, nullptr, 0));
  // EncodePlatformNumber stores the value as a 4-byte little-endian payload, so the length field
  // reads 4.
  const std::vector<uint8_t> boss = {3, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(boss, EncodePlatformNumber(SC_BOSS_KEY, 1));
}

// A message with fewer than 8 bytes, or with fewer payload bytes than announced, is kTruncated.
// Extra bytes past the announced length are ignored. A length of 0x00010001 (65537) with no
// payload is kTooLong, not kTruncated, so capacity is checked before availability.
TEST(PlatformMessageTest, ParsesAndChecksTheAnnouncedLength) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    PlatformParse result;
  } const cases[] = {
      {"header only", {12, 0, 0, 0, 0, 0, 0, 0}, PlatformParse::kOk},
      {"short header", {12, 0, 0, 0, 0, 0, 0}, PlatformParse::kTruncated},
      {"payload missing", {6, 0, 0, 0, 3, 0, 0, 0, 'a', 'b'}, PlatformParse::kTruncated},
      {"extra bytes ignored", {6, 0, 0, 0, 1, 0, 0, 0, 'a', 'b'}, PlatformParse::kOk},
      {"longer than the buffer", {6, 0, 0, 0, 0x01, 0x00, 0x01, 0x00}, PlatformParse::kTooLong},
      {"huge length", {6, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, PlatformParse::kTooLong},
  };
  for (const auto& c : cases) {
    PlatformMessage message;
    EXPECT_EQ(c.result,
              ParsePlatformMessage(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), message))
        << c.name;
  }
  PlatformMessage message;
  // A null buffer counts as truncated even when its stated size covers a header.
  EXPECT_EQ(PlatformParse::kTruncated, ParsePlatformMessage(nullptr, 8, message));
}

// The capacity bound is inclusive: exactly kPlatformPayloadCapacity bytes parse, and one more byte
// is kTooLong.
TEST(PlatformMessageTest, PayloadOfExactlyTheBufferSizeIsAccepted) {
  const std::string payload(kPlatformPayloadCapacity, 'x');
  const auto bytes = EncodePlatformMessage(SC_HALL_PARAM, payload);
  PlatformMessage message;
  ASSERT_EQ(PlatformParse::kOk,
            ParsePlatformMessage(bytes.data(), static_cast<uint32_t>(bytes.size()), message));
  EXPECT_EQ(payload, message.payload);

  const auto longer = EncodePlatformMessage(SC_HALL_PARAM, payload + "y");
  EXPECT_EQ(PlatformParse::kTooLong,
            ParsePlatformMessage(longer.data(), static_cast<uint32_t>(longer.size()), message));
}

TEST(PlatformMessageTest, ReadsTextAndNumbers) {
  PlatformMessage message;
  // PayloadText stops at the first zero byte. The 10-byte payload still yields a number, while the
  // 3-byte "abc" yields none.
  message.payload = std::string("param\0junk", 10);
  EXPECT_EQ("param", PayloadText(message));
  EXPECT_FALSE(PayloadNumber(message) == std::nullopt);

  const auto version = EncodePlatformNumber(SC_HALL_VERSION, 20160307);
  ASSERT_EQ(PlatformParse::kOk, ParsePlatformMessage(version.data(), 12, message));
  EXPECT_EQ(20160307u, PayloadNumber(message));
  message.payload = "abc";
  EXPECT_EQ(std::nullopt, PayloadNumber(message));
}

// The parameter is accepted only when it is non-empty, does not start with a zero byte and is at
// most 127 bytes long; 128 bytes is rejected.
TEST(PlatformMessageTest, ConnectionParameterMustFitItsBuffer) {
  struct Case {
    std::string payload;
    bool accepted;
  } const cases[] = {
      {"_p_12345", true}, {std::string(127, 'a'), true},    {std::string(128, 'a'), false},
      {"", false},        {std::string("\0abc", 4), false},
  };
  for (const auto& c : cases) {
    PlatformMessage message{SC_RESPONSE_NEWCONN, c.payload};
    const auto parameter = ConnectionParameter(message);
    EXPECT_EQ(c.accepted, parameter.has_value()) << c.payload.size();
    if (c.accepted) {
      EXPECT_EQ(c.payload, *parameter);
    }
  }
}

}  // namespace
}  // namespace lumora
