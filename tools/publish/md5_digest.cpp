/*
 * Wraps the C MD5 routines in Md5Stream, which keeps the CMd5 context in a heap-allocated State so
 * the header needs no C include. Md5Hex and Md5OfFile are one-shot helpers that each feed a single
 * stream.
 */
#include "md5_digest.h"

#include <cstdio>
#include <vector>

extern "C" {
#include "Md5.h"
}

namespace lumora::publish {

struct Md5Stream::State {
  CMd5 md5;
};

Md5Stream::Md5Stream() : state_(std::make_unique<State>()) { Md5_Init(&state_->md5); }
Md5Stream::~Md5Stream() = default;

void Md5Stream::Update(const void* data, size_t size) {
  Md5_Update(&state_->md5, static_cast<const Byte*>(data), size);
}

std::string Md5Stream::FinishHex() {
  Byte digest[MD5_DIGEST_SIZE];
  Md5_Final(&state_->md5, digest);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (Byte b : digest) {
    // The high nibble is written first, so the byte 0x3a becomes "3a". The 16 digest bytes give 32
    // lower-case characters.
    hex.push_back(kHex[b >> 4]);
    hex.push_back(kHex[b & 15]);
  }
  return hex;
}

std::string Md5Hex(std::string_view data) {
  Md5Stream stream;
  stream.Update(data.data(), data.size());
  return stream.FinishHex();
}

bool Md5OfFile(const std::string& path, std::string* hex) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  Md5Stream stream;
  std::vector<char> buffer(1 << 20);
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
    stream.Update(buffer.data(), got);
  }
  // fread returns 0 both at end of file and on error. ferror tells the two apart, so a read that
  // fails partway returns false and leaves *hex unchanged.
  const bool ok = !std::ferror(file);
  std::fclose(file);
  if (!ok) return false;
  *hex = stream.FinishHex();
  return true;
}

}  // namespace lumora::publish
