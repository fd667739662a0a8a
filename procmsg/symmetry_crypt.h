// The body cipher of the helper library's pipe frames: TEA with 16 rounds,
// big-endian words, in a chained mode with a random prefix and seven zero
// bytes of trailer that the receiver checks.
//
// Portable and free of global state except the C runtime's rand(), the
// default source of the (not security-relevant) padding bytes. An instance
// may be used by one thread at a time; the pipe ends give each thread its
// own or serialise through their owner.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumora {

// The key material both pipe ends use: 20 ASCII characters zero-padded to
// 128 bytes; the cipher reads only the first 16.
constexpr std::size_t kCipherKeyMaterialSize = 128;
extern const uint8_t kCipherKeyMaterial[kCipherKeyMaterialSize];

// Fewest bytes any ciphertext has (an empty plaintext: 1 + 6 + 2 + 0 + 7).
constexpr uint32_t kMinCipherLength = 16;

// Abstract cipher of a pipe end; the operations in this order.
class CEncryptBase {
 public:
  // Ciphertext length for a plaintext of plain_length bytes.
  virtual uint32_t CipherLength(uint32_t plain_length) const = 0;

  // Enciphers plain[0, length) with the key material into out. *out_length
  // holds the capacity of out on entry and the ciphertext length on return.
  // Returns false, writing nothing, when plain (with length > 0), key, out
  // or out_length is missing, or when the capacity is short (then
  // *out_length is set to the length needed).
  virtual bool Encrypt(const uint8_t* plain, uint32_t length, const uint8_t* key, uint8_t* out,
                       uint32_t* out_length) = 0;

  // Deciphers cipher[0, length) into out. *out_length holds the capacity of
  // out on entry and, once the header block is read, the plaintext length.
  // Returns false when a pointer is missing, when length is not a multiple
  // of 8 or below 16, when the plaintext would not fit the capacity, or when
  // the zero trailer does not check.
  virtual bool Decrypt(const uint8_t* cipher, uint32_t length, const uint8_t* key, uint8_t* out,
                       uint32_t* out_length) = 0;

  virtual ~CEncryptBase() = default;
};

class CSymmetryCrypt final : public CEncryptBase {
 public:
  // Source of the padding bytes; rand() unless a test fixes them.
  using RandomByte = uint8_t (*)(void* context);

  CSymmetryCrypt() = default;
  CSymmetryCrypt(RandomByte random, void* context) : random_(random), context_(context) {}

  uint32_t CipherLength(uint32_t plain_length) const override;
  bool Encrypt(const uint8_t* plain, uint32_t length, const uint8_t* key, uint8_t* out,
               uint32_t* out_length) override;
  bool Decrypt(const uint8_t* cipher, uint32_t length, const uint8_t* key, uint8_t* out,
               uint32_t* out_length) override;

 private:
  uint8_t NextRandom();

  RandomByte random_ = nullptr;
  void* context_ = nullptr;
};

// The 64-bit block primitives (16 rounds, words read and written
// big-endian); exposed for the tests' fixed vectors.
void TeaEncipherBlock(const uint8_t in[8], const uint8_t key[16], uint8_t out[8]);
void TeaDecipherBlock(const uint8_t in[8], const uint8_t key[16], uint8_t out[8]);

// Largest plaintext whose ciphertext does not exceed cipher_length.
uint32_t MaxPlainLength(uint32_t cipher_length);

}  // namespace lumora
