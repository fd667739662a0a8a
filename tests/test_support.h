// Small helpers shared by the tests: a scratch folder removed at the end.
#pragma once

#include <string>

namespace lumora::test {

// A fresh, empty folder under the system's temporary folder; removed with
// everything in it when the object goes away. Path() ends with a separator.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::wstring& Path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + name; }

 private:
  std::wstring path_;
};

// Reads a whole file as bytes; empty when missing.
std::string ReadAll(const std::wstring& path);
// Writes bytes, creating or truncating.
void WriteAll(const std::wstring& path, const std::string& bytes);

}  // namespace lumora::test
