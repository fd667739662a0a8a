// The application message carried inside every helper-library pipe message
// between a platform host and the game side: 32-bit type, 32-bit payload
// length, payload (integers little-endian).
//
// Pure functions; both the host and the game-side client use them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

enum PlatformMessageType : uint32_t {
  SC_BOSS_KEY = 3,                 // host -> game: 32-bit flag, non-zero show
  SC_BRING_TO_TOP = 4,             // host -> game: no payload
  SC_HALL_PARAM = 6,               // host -> game: text
  SC_HALL_VERSION = 10,            // host -> game: 32-bit version number
  CS_REQUEST_NEWCONN = 11,         // game -> host: no payload
  SC_RESPONSE_NEWCONN = 11,        // host -> game: the fresh connection parameter
  SC_RESPONSE_NEWCONN_RUFUSE = 12  // host -> game: no payload
};

constexpr uint32_t kPlatformHeaderSize = 8;
// A receiver copies the payload into a buffer of this size.
constexpr uint32_t kPlatformPayloadCapacity = 65536;
// A connection parameter travels in a 128-byte buffer with its terminator.
constexpr uint32_t kMaxConnectionParameter = 127;

struct PlatformMessage {
  uint32_t type = 0;
  std::string payload;  // bytes, may hold zeros
};

std::vector<uint8_t> EncodePlatformMessage(uint32_t type, const void* payload, uint32_t length);
std::vector<uint8_t> EncodePlatformMessage(uint32_t type, const std::string& payload);
// A message whose payload is one 32-bit little-endian number.
std::vector<uint8_t> EncodePlatformNumber(uint32_t type, uint32_t value);

enum class PlatformParse {
  kOk,
  kTruncated,  // fewer than 8 bytes, or fewer payload bytes than announced
  kTooLong,    // the payload would not fit the receiver's buffer
};

// Parses one message. Bytes after the announced payload are ignored.
PlatformParse ParsePlatformMessage(const uint8_t* data, uint32_t length, PlatformMessage& out);

// The payload read as a zero-terminated string.
std::string PayloadText(const PlatformMessage& message);
// The payload's first four bytes as a little-endian number; nullopt when
// shorter.
std::optional<uint32_t> PayloadNumber(const PlatformMessage& message);

// The connection parameter of an SC_RESPONSE_NEWCONN message, read as text;
// nullopt when it is empty or longer than kMaxConnectionParameter (a
// truncated name would lead to a different pipe).
std::optional<std::string> ConnectionParameter(const PlatformMessage& message);

// "SC_BOSS_KEY", "CS_REQUEST_NEWCONN/SC_RESPONSE_NEWCONN", ... or "type N".
std::string PlatformTypeName(uint32_t type);

}  // namespace lumora
