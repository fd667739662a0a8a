// MD5 of installed files, checked against the manifests' "md5" values when
// the "verifymd5" setting asks for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace lumora {

// MD5 of data fed in pieces (a transfer hashes each block as it stores it,
// so the check costs no second pass over the file).
class Md5Hasher {
 public:
  Md5Hasher();
  ~Md5Hasher();
  Md5Hasher(const Md5Hasher&) = delete;
  Md5Hasher& operator=(const Md5Hasher&) = delete;

  void Update(const void* data, size_t size);
  // Feeds the first `size` bytes of the file at `path`; false when they
  // cannot all be read.
  [[nodiscard]] bool UpdateFromFile(const std::wstring& path, int64_t size);
  // Lower-case hex; ends the hash.
  std::string FinishHex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// MD5 of the whole file at `path` as lower-case hex; false when it cannot
// be read.
[[nodiscard]] bool FileMd5Hex(const std::wstring& path, std::string* hex);

// Whether the manifest's md5 text names `hex` (case does not matter).
bool Md5Matches(const std::wstring& listed, const std::string& hex);

}  // namespace lumora
