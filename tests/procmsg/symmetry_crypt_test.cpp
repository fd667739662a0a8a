/*
 * Tests CSymmetryCrypt and the single-block TEA functions. It covers the key material, single
 * blocks against reference values, the chained mode with a predictable padding source, length
 * arithmetic, round trips, malformed bodies, capacity reporting, argument checks, the flag byte
 * and random input. Seal and Open wrap Encrypt and Decrypt with the shared key material. ChainRaw
 * repeats the chaining by hand, so tests can encipher plain streams an encoder would never
 * produce.
 */
#include "symmetry_crypt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace lumora {
namespace {

// Each pair of hex digits becomes one byte, so "0a1b" gives 0x0a, 0x1b. A trailing odd digit is
// dropped: "abc" gives only 0xab.
std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The padding source the reference vectors were computed with: 0x5A, then
// +37 each call, modulo 256.
uint8_t CountingRandom(void* context) {
  // Starting from 0x5A, successive calls give 0x5A, 0x7F, 0xA4 and 0xC9, with the sum wrapping
  // modulo 256.
  auto* next = static_cast<uint8_t*>(context);
  const uint8_t value = *next;
  *next = static_cast<uint8_t>(*next + 37);
  return value;
}

// The output is sized with CipherLength, then shrunk to the length Encrypt reports.
std::vector<uint8_t> Seal(CSymmetryCrypt& cipher, const std::vector<uint8_t>& plain) {
  uint32_t length = cipher.CipherLength(static_cast<uint32_t>(plain.size()));
  std::vector<uint8_t> out(length);
  EXPECT_TRUE(cipher.Encrypt(plain.data(), static_cast<uint32_t>(plain.size()), kCipherKeyMaterial,
                             out.data(), &length));
  out.resize(length);
  return out;
}

// The capacity equals the body size and the buffer is prefilled with 0xCC. The output is cut to
// the reported length only on success.
bool Open(CSymmetryCrypt& cipher, const std::vector<uint8_t>& body, std::vector<uint8_t>& plain) {
  plain.assign(body.size(), 0xCC);
  uint32_t length = static_cast<uint32_t>(plain.size());
  const bool ok = cipher.Decrypt(body.data(), static_cast<uint32_t>(body.size()),
                                 kCipherKeyMaterial, plain.data(), &length);
  if (ok) plain.resize(length);
  return ok;
}

// Enciphers an arbitrary plain stream in the chained mode, so tests can
// build bodies a well-behaved sender never makes.
std::vector<uint8_t> ChainRaw(const std::vector<uint8_t>& stream) {
  // For each 8-byte block, the plain block is XORed with the previous cipher block, enciphered,
  // then XORed with the previous mixed block. Both state blocks start at zero. Callers pass whole
  // blocks; both streams used below are 16 bytes.
  uint8_t previous_plain[8] = {}, previous_cipher[8] = {};
  std::vector<uint8_t> out(stream.size());
  for (size_t offset = 0; offset < stream.size(); offset += 8) {
    uint8_t mixed[8], enciphered[8];
    for (int i = 0; i < 8; ++i) mixed[i] = stream[offset + i] ^ previous_cipher[i];
    TeaEncipherBlock(mixed, kCipherKeyMaterial, enciphered);
    for (int i = 0; i < 8; ++i) out[offset + i] = enciphered[i] ^ previous_plain[i];
    std::memcpy(previous_plain, mixed, 8);
    std::memcpy(previous_cipher, &out[offset], 8);
  }
  return out;
}

TEST(SymmetryCryptTest, KeyMaterialIsTheTwentyCharacterTextZeroPadded) {
  EXPECT_EQ(0, std::memcmp(kCipherKeyMaterial, "KOVELTRANIMPASDUROGE", 20));
  // Every byte after the 20-character text, up to kCipherKeyMaterialSize, must be zero.
  for (size_t i = 20; i < kCipherKeyMaterialSize; ++i) EXPECT_EQ(0, kCipherKeyMaterial[i]);
}

// Reference values from a separate implementation written from the
// algorithm's description (16 rounds, big-endian words, key
// "KOVELTRANIMPASDU"): tea_reference_vectors.py prints them.
TEST(SymmetryCryptTest, BlockMatchesReferenceVectors) {
  struct Case {
    const char* plain;
    const char* cipher;
  } const cases[] = {
      {"0000000000000000", "22a1ab5557f2c40a"},
      {"0102030405060708", "76a1c7e9dc164e69"},
      {"ffffffffffffffff", "c51a4fc386ec7dd7"},
  };
  // Each case also deciphers the result back, so one test checks both directions.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    const auto plain = Hex(c.plain);
    uint8_t out[8], back[8];
    TeaEncipherBlock(plain.data(), kCipherKeyMaterial, out);
    EXPECT_EQ(Hex(c.cipher), std::vector<uint8_t>(out, out + 8));
    TeaDecipherBlock(out, kCipherKeyMaterial, back);
    EXPECT_EQ(plain, std::vector<uint8_t>(back, back + 8));
  }
}

TEST(SymmetryCryptTest, ChainedModeMatchesReferenceVectors) {
  struct Case {
    std::string plain;
    const char* cipher;
  } const cases[] = {
      {"", "33b8b78c0ffb549f64a39c4a89a75144"},
      {"abcdef", "06628b495f9b4082d211afe1341b0474"},
      {"abcdefg", "43303b75655d508715a840be0a149069a50eda4263129a5c"},
      {"HELLO ZAPNET", "babb526c8e2accdb6c1f4d2bb87097b5b4cd8c60beffc134"},
      {"The quick brown fox jumps over 33",
       "4c995ad379be137a0092ac36328705ece0a344b09a723faa496c8f676ccc058ca4fc03321e0e68376b812abb9c"
       "ed6155"},
  };
  // A fresh seed for each case makes the padding bytes reproducible. Reading back with a
  // default-constructed cipher shows that opening does not depend on the padding source.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    uint8_t seed = 0x5A;
    CSymmetryCrypt cipher(CountingRandom, &seed);
    const auto body = Seal(cipher, Bytes(c.plain));
    EXPECT_EQ(Hex(c.cipher), body);

    CSymmetryCrypt reader;
    std::vector<uint8_t> plain;
    ASSERT_TRUE(Open(reader, Hex(c.cipher), plain));
    EXPECT_EQ(Bytes(c.plain), plain);
  }
}

// The table fits the rule "plain length plus 10, rounded up to a multiple of 8": 7 gives 17 and
// then 24, and 0 to 6 all give 16. MaxPlainLength inverts this rule and clamps at zero, so an
// 8-byte body gives 0.
TEST(SymmetryCryptTest, CipherLengthPadsToWholeBlocks) {
  struct Case {
    uint32_t plain, cipher;
  } const cases[] = {
      {0, 16}, {1, 16}, {6, 16}, {7, 24}, {12, 24}, {14, 24}, {15, 32}, {1048566, 1048576},
  };
  CSymmetryCrypt cipher;
  for (const auto& c : cases) {
    EXPECT_EQ(c.cipher, cipher.CipherLength(c.plain)) << c.plain;
    EXPECT_GE(MaxPlainLength(c.cipher), c.plain) << c.plain;
    EXPECT_EQ(c.cipher, cipher.CipherLength(MaxPlainLength(c.cipher))) << c.plain;
  }
  EXPECT_EQ(1048566u, MaxPlainLength(1048576));
  EXPECT_EQ(0u, MaxPlainLength(8));
}

// Covers every length from 0 to 199 with the default padding source. Each body must have exactly
// CipherLength bytes and whole 8-byte blocks.
TEST(SymmetryCryptTest, RoundTripsEveryLengthWithRuntimePadding) {
  std::mt19937 random(7);
  CSymmetryCrypt cipher;
  for (uint32_t length = 0; length < 200; ++length) {
    std::vector<uint8_t> plain(length);
    for (auto& b : plain) b = static_cast<uint8_t>(random());
    const auto body = Seal(cipher, plain);
    ASSERT_EQ(cipher.CipherLength(length), body.size());
    ASSERT_EQ(0u, body.size() % 8);
    std::vector<uint8_t> back;
    ASSERT_TRUE(Open(cipher, body, back)) << length;
    EXPECT_EQ(plain, back);
  }
}

TEST(SymmetryCryptTest, DecryptRejectsMalformedBodies) {
  CSymmetryCrypt cipher;
  const auto good = Seal(cipher, Bytes("HELLO ZAPNET"));

  // Flipping one bit of the last cipher byte changes the last deciphered block, so the body is
  // expected to be rejected.
  auto last_block_flipped = good;
  last_block_flipped.back() ^= 0x01;
  auto truncated = good;
  // 20 is not a multiple of 8.
  truncated.resize(20);
  // A plain stream whose flag byte announces pad 7 in a 16-byte body: the
  // plaintext length would be -1.
  std::vector<uint8_t> negative_stream(16, 0);
  negative_stream[0] = 0x07;
  // Correct structure, but the trailer holds a non-zero byte.
  std::vector<uint8_t> dirty_trailer_stream = {0x00, 0x11, 0x22, 'a', 'b', 'c', 'd', 'e',
                                               'f',  0,    0,    0,   0,   0,   0,   1};

  struct Case {
    const char* name;
    std::vector<uint8_t> body;
  } const cases[] = {
      {"empty", {}},
      {"one block", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
      {"not a multiple of 8", truncated},
      {"last block damaged", last_block_flipped},
      {"negative length", ChainRaw(negative_stream)},
      {"trailer not zero", ChainRaw(dirty_trailer_stream)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out(64);
    uint32_t length = 64;
    // For the empty case a non-null pointer is passed, so that rejection comes from the length and
    // not from a null check.
    EXPECT_FALSE(cipher.Decrypt(c.body.empty() ? out.data() : c.body.data(),
                                static_cast<uint32_t>(c.body.size()), kCipherKeyMaterial,
                                out.data(), &length));
  }

  // The same dirty-trailer stream with a clean trailer is accepted: the
  // rejection above is the trailer's doing.
  dirty_trailer_stream.back() = 0;
  std::vector<uint8_t> plain;
  ASSERT_TRUE(Open(cipher, ChainRaw(dirty_trailer_stream), plain));
  EXPECT_EQ(Bytes("abcdef"), plain);
}

// With capacity 11 for 12 plain bytes, the call fails and writes the needed 12 into length.
// Retrying with 12 succeeds.
TEST(SymmetryCryptTest, DecryptReportsTheLengthWhenTheCapacityIsShort) {
  CSymmetryCrypt cipher;
  const auto body = Seal(cipher, Bytes("HELLO ZAPNET"));
  std::vector<uint8_t> out(12);
  uint32_t length = 11;
  EXPECT_FALSE(cipher.Decrypt(body.data(), static_cast<uint32_t>(body.size()), kCipherKeyMaterial,
                              out.data(), &length));
  EXPECT_EQ(12u, length);
  length = 12;
  EXPECT_TRUE(cipher.Decrypt(body.data(), static_cast<uint32_t>(body.size()), kCipherKeyMaterial,
                             out.data(), &length));
  EXPECT_EQ(Bytes("HELLO ZAPNET"), out);
}

// 7 plain bytes need 7 + 10 = 17, rounded to 24, so capacity 23 fails and reports 24. Each null
// argument that follows must also give false.
TEST(SymmetryCryptTest, EncryptChecksPointersAndCapacity) {
  CSymmetryCrypt cipher;
  uint8_t plain[7] = {1, 2, 3, 4, 5, 6, 7};
  uint8_t out[24];
  uint32_t length = 23;
  EXPECT_FALSE(cipher.Encrypt(plain, 7, kCipherKeyMaterial, out, &length));
  EXPECT_EQ(24u, length);
  EXPECT_FALSE(cipher.Encrypt(nullptr, 7, kCipherKeyMaterial, out, &length));
  EXPECT_FALSE(cipher.Encrypt(plain, 7, nullptr, out, &length));
  EXPECT_FALSE(cipher.Encrypt(plain, 7, kCipherKeyMaterial, nullptr, &length));
  EXPECT_FALSE(cipher.Encrypt(plain, 7, kCipherKeyMaterial, out, nullptr));
  EXPECT_FALSE(cipher.Decrypt(nullptr, 24, kCipherKeyMaterial, out, &length));
  EXPECT_FALSE(cipher.Decrypt(out, 24, nullptr, out, &length));
}

// The padding source always returns 0xFF, so only the low three bits carry the pad. Length 0 gives
// body 16 and pad 6, so 0xFE. Length 7 gives body 24 and pad 7, so 0xFF. Length 12 gives body 24
// and pad 2, so 0xFA.
TEST(SymmetryCryptTest, FlagByteCarriesThePadInItsLowBits) {
  for (uint32_t length : {0u, 1u, 5u, 6u, 7u, 12u}) {
    uint8_t seed = 0xFF;  // random bytes all ones above the pad
    CSymmetryCrypt cipher([](void* context) { return *static_cast<uint8_t*>(context); }, &seed);
    const auto body = Seal(cipher, std::vector<uint8_t>(length, 'x'));
    uint8_t first[8];
    TeaDecipherBlock(body.data(), kCipherKeyMaterial, first);
    const uint32_t pad = static_cast<uint32_t>(body.size()) - length - 10;
    EXPECT_EQ(0xF8u | pad, first[0]) << length;
  }
}

// Random bodies never crash the decipher or write past the capacity (the
// sanitizer build watches the buffer).
TEST(SymmetryCryptTest, DecryptSurvivesRandomBodies) {
  // 20000 rounds, each with a 0 to 79 byte body and a 0 to 79 byte capacity. dummy stands in for
  // empty vectors so no null pointer is passed. Whenever decryption succeeds, the reported length
  // must fit the capacity.
  std::mt19937 random(11);
  CSymmetryCrypt cipher;
  for (int round = 0; round < 20000; ++round) {
    const size_t size = random() % 80;
    std::vector<uint8_t> body(size);
    for (auto& b : body) b = static_cast<uint8_t>(random());
    const uint32_t capacity = random() % 80;
    std::vector<uint8_t> out(capacity);
    uint32_t length = capacity;
    uint8_t dummy[1] = {};
    if (cipher.Decrypt(body.empty() ? dummy : body.data(), static_cast<uint32_t>(size),
                       kCipherKeyMaterial, out.empty() ? dummy : out.data(), &length)) {
      EXPECT_LE(length, capacity);
    }
  }
}

}  // namespace
}  // namespace lumora
