/*
 * Computes MD5 digests with the bundled C MD5 routines and compares them with manifest text.
 * Md5Hasher hides the CMd5 context behind a State held by unique_ptr, so callers never include the
 * C header. A hasher takes Update or UpdateFromFile calls in stream order and then one FinishHex.
 * FileMd5Hex reads the file size first, then hashes exactly that many bytes.
 */
#include "file_md5.h"

#include <cstdio>
#include <vector>

#include "file_io.h"

extern "C" {
#include "Md5.h"
}

namespace lumora {

struct Md5Hasher::State {
  CMd5 md5;
};

Md5Hasher::Md5Hasher() : state_(std::make_unique<State>()) { Md5_Init(&state_->md5); }
Md5Hasher::~Md5Hasher() = default;

void Md5Hasher::Update(const void* data, size_t size) {
  Md5_Update(&state_->md5, static_cast<const Byte*>(data), size);
}

bool Md5Hasher::UpdateFromFile(const std::wstring& path, int64_t size) {
  FilePtr file = OpenFile(path, "rb");
  if (!file) return false;
  std::vector<Byte> buffer(256 * 1024);
  while (size > 0) {
    const size_t want =
        size < static_cast<int64_t>(buffer.size()) ? static_cast<size_t>(size) : buffer.size();
    const size_t got = std::fread(buffer.data(), 1, want, file.get());
    // A zero read means the file ended early or failed, so fewer than `size` bytes were hashed and
    // the call fails.
    if (got == 0) return false;
    Update(buffer.data(), got);
    size -= static_cast<int64_t>(got);
  }
  return true;
}

std::string Md5Hasher::FinishHex() {
  Byte digest[MD5_DIGEST_SIZE];
  Md5_Final(&state_->md5, digest);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const Byte b : digest) {
    hex.push_back(kHex[b >> 4]);
    hex.push_back(kHex[b & 15]);
  }
  return hex;
}

bool FileMd5Hex(const std::wstring& path, std::string* hex) {
  const int64_t size = FileSize(path);
  Md5Hasher hasher;
  if (size < 0 || !hasher.UpdateFromFile(path, size)) return false;
  *hex = hasher.FinishHex();
  return true;
}

bool Md5Matches(const std::wstring& listed, const std::string& hex) {
  if (listed.size() != hex.size()) return false;
  for (size_t i = 0; i < hex.size(); ++i) {
    wchar_t c = listed[i];
    // Only `listed` is folded to lower case, because `hex` comes from FinishHex already in lower
    // case; "AB12" matches "ab12".
    if (c >= L'A' && c <= L'F') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != static_cast<wchar_t>(hex[i])) return false;
  }
  return true;
}

}  // namespace lumora
