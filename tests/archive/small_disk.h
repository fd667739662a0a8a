// A small disk for tests of full-disk handling: a tmpfs mounted for the
// test natively (needs root), or under Windows (wine) the folder that
// tests/archive/with_small_disk.sh mounted and passed in
// LUMORA_TEST_SMALL_DISK. Fill() takes all its space but `left` bytes;
// Free() gives it back.
#pragma once

#include <string>

#include "test_support.h"

namespace lumora::test {

class SmallDisk {
 public:
  SmallDisk();
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // Why there is no disk (the test skips); empty when there is one.
  const std::string& Error() const { return error_; }
  // The disk's folder, ending with a separator.
  const std::wstring& Path() const { return path_; }
  bool Fill(size_t left);
  void Free();

 private:
  TempDir dir_;
  std::wstring path_;
  std::string error_;
  bool mounted_ = false;
};

}  // namespace lumora::test
