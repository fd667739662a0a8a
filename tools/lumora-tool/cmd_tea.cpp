// lumora-tool tea encrypt|decrypt [--text] HEX|TEXT: the helper library's
// pipe body cipher with its built-in key, for reading and making captured
// pipe bodies. Output is one line of lower-case hex (or the plaintext with
// --text on decrypt).
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "pipe_frame.h"
#include "symmetry_crypt.h"
#include "tool_args.h"

namespace lumora::tool {
namespace {

// Returns exit status 2 for any wrong argument shape.
int Usage() {
  std::fprintf(stderr,
               "usage: lumora-tool tea encrypt [--text] HEX|TEXT\n"
               "       lumora-tool tea decrypt [--text] HEX\n");
  return 2;
}

// Returns -1 for anything that is not a hex digit; upper and lower case are both accepted.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accepts pairs of hex digits, with spaces, tabs and colons between bytes
// as dump tools print them.
std::optional<std::vector<uint8_t>> ParseHex(const std::string& text) {
  std::vector<uint8_t> bytes;
  // high holds the first digit of a pair, or -1 between bytes. A separator inside a pair, as in "a
  // b", fails, as does an odd number of digits. An empty input gives no bytes.
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == ':') {
      if (high >= 0) return std::nullopt;
      continue;
    }
    const int value = HexValue(c);
    if (value < 0) return std::nullopt;
    if (high < 0) {
      high = value;
    } else {
      bytes.push_back(static_cast<uint8_t>(high * 16 + value));
      high = -1;
    }
  }
  if (high >= 0) return std::nullopt;
  return bytes;
}

// Writes two lower-case digits per byte, high nibble first, so 0x3F becomes "3f".
std::string ToHex(const uint8_t* data, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

}  // namespace

int RunTea(const Args& args) {
  // Takes two or three arguments: the mode first and the input last, with --text the only thing
  // allowed between them.
  if (args.size() < 2 || args.size() > 3) return Usage();
  const std::string& mode = args[0];
  const bool text = args.size() == 3 && args[1] == "--text";
  if (args.size() == 3 && !text) return Usage();
  const std::string& input = args.back();
  CSymmetryCrypt cipher;

  if (mode == "encrypt") {
    std::vector<uint8_t> plain;
    if (text) {
      // With --text, the argument's bytes are used as they are, without hex parsing.
      plain.assign(input.begin(), input.end());
    } else {
      auto parsed = ParseHex(input);
      if (!parsed) return Fail("tea: not a hex string: " + input);
      plain = std::move(*parsed);
    }
    // The size limit is checked before the length is cast to uint32_t.
    if (plain.size() > kMaxFramePlain) return Fail("tea: plaintext longer than a frame allows");
    const std::vector<uint8_t> body =
        SealFrameBody(cipher, plain.data(), static_cast<uint32_t>(plain.size()));
    PrintText(ToHex(body.data(), body.size()) + "\n");
    return 0;
  }
  if (mode == "decrypt") {
    auto body = ParseHex(input);
    if (!body) return Fail("tea: not a hex string: " + input);
    // A body whose size is not a multiple of 8, or is below kMinCipherLength, is refused before
    // Decrypt is called.
    if (body->size() % 8 != 0 || body->size() < kMinCipherLength) {
      return Fail("tea: a body is a multiple of 8 bytes and at least 16 (got " +
                  std::to_string(body->size()) + ")");
    }
    std::vector<uint8_t> plain(body->size());
    // length goes in as the buffer's capacity, which is the body's size, and Decrypt sets it to
    // the plain length that the output below uses.
    uint32_t length = static_cast<uint32_t>(plain.size());
    if (!cipher.Decrypt(body->data(), static_cast<uint32_t>(body->size()), kCipherKeyMaterial,
                        plain.data(), &length)) {
      return Fail("tea: the body does not decipher (wrong key, damaged or not a body)");
    }
    if (text) {
      // Text output prints the plain bytes as they are, then a newline.
      PrintText(std::string(plain.begin(), plain.begin() + length) + "\n");
    } else {
      PrintText(ToHex(plain.data(), length) + "\n");
    }
    return 0;
  }
  return Usage();
}

}  // namespace lumora::tool
