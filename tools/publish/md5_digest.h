// MD5 as lower-case hex text: the "md5" values of the manifests and the
// names of the content-addressed objects.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace lumora::publish {

// Hashes data fed in pieces; FinishHex ends it.
class Md5Stream {
 public:
  Md5Stream();
  ~Md5Stream();
  Md5Stream(const Md5Stream&) = delete;
  Md5Stream& operator=(const Md5Stream&) = delete;

  void Update(const void* data, size_t size);
  std::string FinishHex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::string Md5Hex(std::string_view data);

// MD5 of a whole file (UTF-8 path); false when it cannot be read.
[[nodiscard]] bool Md5OfFile(const std::string& path, std::string* hex);

}  // namespace lumora::publish
