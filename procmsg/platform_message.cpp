/*
 * Builds and reads the header-plus-payload message. Encoding writes the type and the length one
 * byte at a time, little-endian, so the bytes do not depend on the host's byte order. Parsing
 * checks the announced length against the receiver's capacity and against the bytes at hand before
 * it copies anything. The payload helpers then read the result as text, as a number or as a
 * connection parameter.
 */
#include "platform_message.h"

#include <cstring>

namespace lumora {
namespace {

void PutLittle(uint32_t value, uint8_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLittle(const uint8_t* in) {
  return uint32_t{in[0]} | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16) |
         (uint32_t{in[3]} << 24);
}

}  // namespace

std::vector<uint8_t> EncodePlatformMessage(uint32_t type, const void* payload, uint32_t length) {
  // A null payload gives a header-only message whose length field is 0, whatever length says.
  std::vector<uint8_t> out(kPlatformHeaderSize + (payload ? length : 0));
  PutLittle(type, out.data());
  PutLittle(payload ? length : 0, out.data() + 4);
  if (payload && length > 0) std::memcpy(out.data() + kPlatformHeaderSize, payload, length);
  return out;
}

std::vector<uint8_t> EncodePlatformMessage(uint32_t type, const std::string& payload) {
  return EncodePlatformMessage(type, payload.data(), static_cast<uint32_t>(payload.size()));
}

std::vector<uint8_t> EncodePlatformNumber(uint32_t type, uint32_t value) {
  uint8_t bytes[4];
  PutLittle(value, bytes);
  return EncodePlatformMessage(type, bytes, 4);
}

PlatformParse ParsePlatformMessage(const uint8_t* data, uint32_t length, PlatformMessage& out) {
  if (!data || length < kPlatformHeaderSize) return PlatformParse::kTruncated;
  const uint32_t payload_length = GetLittle(data + 4);
  // This check comes first, so a huge announced length is reported as kTooLong, not kTruncated;
  // length - 8 below cannot underflow because length >= 8 was checked above.
  if (payload_length > kPlatformPayloadCapacity) return PlatformParse::kTooLong;
  if (payload_length > length - kPlatformHeaderSize) return PlatformParse::kTruncated;
  out.type = GetLittle(data);
  out.payload.assign(reinterpret_cast<const char*>(data) + kPlatformHeaderSize, payload_length);
  return PlatformParse::kOk;
}

std::string PayloadText(const PlatformMessage& message) {
  // c_str stops at the first zero byte: "ab\0cd" gives "ab", and a payload with no zero is
  // returned whole.
  return std::string(message.payload.c_str());
}

std::optional<uint32_t> PayloadNumber(const PlatformMessage& message) {
  if (message.payload.size() < 4) return std::nullopt;
  return GetLittle(reinterpret_cast<const uint8_t*>(message.payload.data()));
}

std::optional<std::string> ConnectionParameter(const PlatformMessage& message) {
  std::string text = PayloadText(message);
  if (text.empty() || text.size() > kMaxConnectionParameter) return std::nullopt;
  return text;
}

std::string PlatformTypeName(uint32_t type) {
  switch (type) {
    case SC_BOSS_KEY:
      return "SC_BOSS_KEY";
    case SC_BRING_TO_TOP:
      return "SC_BRING_TO_TOP";
    case SC_HALL_PARAM:
      return "SC_HALL_PARAM";
    case SC_HALL_VERSION:
      return "SC_HALL_VERSION";
    case CS_REQUEST_NEWCONN:
      // Both names share the value 11, so this one case covers them.
      return "CS_REQUEST_NEWCONN/SC_RESPONSE_NEWCONN";
    case SC_RESPONSE_NEWCONN_RUFUSE:
      return "SC_RESPONSE_NEWCONN_RUFUSE";
    default:
      return "type " + std::to_string(type);
  }
}

}  // namespace lumora
