#include "file_md5.h"

#include <cstdio>
#include <vector>

#include "file_io.h"

extern "C" {
#include "Md5.h"
}

namespace lumora {

bool FileMd5Hex(const std::wstring& path, std::string* hex) {
  FilePtr file = OpenFile(path, "rb");
  if (!file) return false;
  CMd5 md5;
  Md5_Init(&md5);
  std::vector<Byte> buffer(256 * 1024);
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
    Md5_Update(&md5, buffer.data(), got);
  }
  if (std::ferror(file.get())) return false;
  Byte digest[MD5_DIGEST_SIZE];
  Md5_Final(&md5, digest);
  static const char kHex[] = "0123456789abcdef";
  hex->clear();
  for (const Byte b : digest) {
    hex->push_back(kHex[b >> 4]);
    hex->push_back(kHex[b & 15]);
  }
  return true;
}

bool Md5Matches(const std::wstring& listed, const std::string& hex) {
  if (listed.size() != hex.size()) return false;
  for (size_t i = 0; i < hex.size(); ++i) {
    wchar_t c = listed[i];
    if (c >= L'A' && c <= L'F') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != static_cast<wchar_t>(hex[i])) return false;
  }
  return true;
}

}  // namespace lumora
