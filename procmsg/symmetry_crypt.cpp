/*
 * Implements the frame body cipher: TEA block functions over big-endian words, and CSymmetryCrypt,
 * which builds a plain stream of a flag byte, pad plus two random bytes, the plaintext and seven
 * zeros, then enciphers it eight bytes at a time. Each block is XORed with the previous cipher
 * block before TEA, and the result is XORed with the previous pre-cipher block. Decrypt walks the
 * same chain backwards, reading the pad count from the first block and checking the zero trailer.
 */
#include "symmetry_crypt.h"

#include <cstdlib>
#include <cstring>

namespace lumora {

// Elements past the twenty listed are zero by aggregate initialisation; the block functions read
// only the first 16 bytes of any key.
const uint8_t kCipherKeyMaterial[kCipherKeyMaterialSize] = {'K', 'O', 'V', 'E', 'L', 'T', 'R',
                                                            'A', 'N', 'I', 'M', 'P', 'A', 'S',
                                                            'D', 'U', 'R', 'O', 'G', 'E'};

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;
constexpr int kRounds = 16;
constexpr uint32_t kDecipherSum = kDelta * kRounds;  // 0xE3779B90 modulo 2^32
// One flag byte, two salt bytes and the zero trailer around every plaintext.
constexpr uint32_t kOverhead = 1 + 2 + 7;
constexpr uint32_t kTrailer = 7;

uint32_t LoadBig(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void StoreBig(uint32_t v, uint8_t* p) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

void Xor8(const uint8_t* a, const uint8_t* b, uint8_t* out) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(a[i] ^ b[i]);
}

// Pads so that plaintext plus the ten overhead bytes is a multiple of 8. Example: length 5 gives
// 15 % 8 = 7, so the pad is 1 and the total is 16; length 6 gives 16 % 8 = 0, so there is no pad.
uint32_t PadFor(uint32_t plain_length) {
  uint32_t pad = (plain_length + kOverhead) % 8;
  return pad == 0 ? 0 : 8 - pad;
}

}  // namespace

void TeaEncipherBlock(const uint8_t in[8], const uint8_t key[16], uint8_t out[8]) {
  uint32_t y = LoadBig(in), z = LoadBig(in + 4);
  const uint32_t k0 = LoadBig(key), k1 = LoadBig(key + 4), k2 = LoadBig(key + 8),
                 k3 = LoadBig(key + 12);
  uint32_t sum = 0;
  for (int i = 0; i < kRounds; ++i) {
    sum += kDelta;
    y += ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
    z += ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
  }
  StoreBig(y, out);
  StoreBig(z, out + 4);
}

void TeaDecipherBlock(const uint8_t in[8], const uint8_t key[16], uint8_t out[8]) {
  uint32_t y = LoadBig(in), z = LoadBig(in + 4);
  const uint32_t k0 = LoadBig(key), k1 = LoadBig(key + 4), k2 = LoadBig(key + 8),
                 k3 = LoadBig(key + 12);
  uint32_t sum = kDecipherSum;
  for (int i = 0; i < kRounds; ++i) {
    z -= ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
    y -= ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
    sum -= kDelta;
  }
  StoreBig(y, out);
  StoreBig(z, out + 4);
}

// Example: 16 gives 6, and 23 rounds down to 16 and also gives 6; a plaintext of L - 10 bytes has
// pad 0, so its ciphertext is exactly L.
uint32_t MaxPlainLength(uint32_t cipher_length) {
  if (cipher_length < kMinCipherLength) return 0;
  // Ciphertexts are whole blocks and the smallest pad is 0.
  return (cipher_length & ~7u) - kOverhead;
}

uint32_t CSymmetryCrypt::CipherLength(uint32_t plain_length) const {
  return plain_length + kOverhead + PadFor(plain_length);
}

uint8_t CSymmetryCrypt::NextRandom() {
  if (random_) return random_(context_);
  return static_cast<uint8_t>(std::rand());
}

bool CSymmetryCrypt::Encrypt(const uint8_t* plain, uint32_t length, const uint8_t* key,
                             uint8_t* out, uint32_t* out_length) {
  if ((!plain && length > 0) || !key || !out || !out_length) return false;
  // Lengths near 4 GiB would wrap; no frame comes close.
  if (length > 0xFFFFFFFFu - kOverhead - 8) return false;
  const uint32_t pad = PadFor(length);
  const uint32_t total = length + kOverhead + pad;
  // The short-buffer case writes nothing, so the caller can retry with the stored length.
  if (*out_length < total) {
    *out_length = total;
    return false;
  }

  uint8_t previous_plain[8] = {};   // the pre-cipher block before the current one
  uint8_t previous_cipher[8] = {};  // the cipher block before the current one
  uint8_t block[8];
  uint32_t filled = 0;
  uint32_t written = 0;
  // Feeds one byte of the plain stream; every eighth one emits a block.
  auto put = [&](uint8_t byte) {
    block[filled++] = byte;
    if (filled < 8) return;
    uint8_t mixed[8];
    uint8_t enciphered[8];
    // Both previous blocks start zero, so the first block comes out as plain TEA of the first
    // eight stream bytes.
    Xor8(block, previous_cipher, mixed);
    TeaEncipherBlock(mixed, key, enciphered);
    Xor8(enciphered, previous_plain, out + written);
    std::memcpy(previous_plain, mixed, 8);
    std::memcpy(previous_cipher, out + written, 8);
    written += 8;
    filled = 0;
  };

  // The low three bits carry the pad (0 to 7) so Decrypt can find where the plaintext starts.
  put(static_cast<uint8_t>((NextRandom() & 0xF8) | pad));
  for (uint32_t i = 0; i < pad + 2; ++i) put(NextRandom());
  for (uint32_t i = 0; i < length; ++i) put(plain[i]);
  for (uint32_t i = 0; i < kTrailer; ++i) put(0);
  *out_length = written;
  return true;
}

bool CSymmetryCrypt::Decrypt(const uint8_t* cipher, uint32_t length, const uint8_t* key,
                             uint8_t* out, uint32_t* out_length) {
  if (!cipher || !key || !out || !out_length) return false;
  if (length % 8 != 0 || length < kMinCipherLength) return false;

  uint8_t plain_block[8];  // X(i-1): the deciphered, not yet unchained block
  // The first block was enciphered without chaining, so deciphering it alone yields the flag byte.
  TeaDecipherBlock(cipher, key, plain_block);
  const uint32_t pad = plain_block[0] & 7u;
  // With length 16 and pad 7 the stream would need 17 bytes; refusing here keeps plain_length from
  // wrapping.
  if (length < pad + kOverhead) return false;
  const uint32_t plain_length = length - pad - kOverhead;
  const uint32_t capacity = *out_length;
  *out_length = plain_length;
  if (plain_length > capacity) return false;

  // After these skip bytes come plain_length plaintext bytes, then exactly the seven trailer
  // bytes, which must all be zero.
  const uint32_t skip = 1 + pad + 2;
  uint32_t position = 0;  // index in the plain stream
  uint32_t delivered = 0;
  auto take = [&](const uint8_t* bytes) -> bool {
    for (int i = 0; i < 8; ++i, ++position) {
      if (position < skip) continue;
      if (delivered < plain_length) {
        out[delivered++] = bytes[i];
      } else if (bytes[i] != 0) {
        // On a trailer mismatch, out already holds the plaintext delivered so far.
        return false;
      }
    }
    return true;
  };

  uint8_t zero[8] = {};
  uint8_t stream[8];
  Xor8(plain_block, zero, stream);
  if (!take(stream)) return false;
  for (uint32_t offset = 8; offset < length; offset += 8) {
    uint8_t mixed[8];
    // Cipher XOR previous mixed block gives the TEA output, deciphering that gives this mixed
    // block, and XOR with the previous cipher block restores the stream bytes.
    Xor8(cipher + offset, plain_block, mixed);
    TeaDecipherBlock(mixed, key, plain_block);
    Xor8(plain_block, cipher + offset - 8, stream);
    if (!take(stream)) return false;
  }
  return true;
}

}  // namespace lumora
