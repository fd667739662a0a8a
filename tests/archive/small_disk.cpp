/*
 * Gives full-disk tests a small disk that can be filled: natively a fresh 8 MB tmpfs mounted over
 * a temporary folder, on Windows the folder named by LUMORA_TEST_SMALL_DISK. When neither is
 * available, the constructor only records the reason in error_ and the test skips. Fill leaves
 * exactly `left` bytes free, Free gives the space back, and the destructor also empties or
 * unmounts the disk.
 */
#include "small_disk.h"

#ifndef _WIN32
#include <sys/mount.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "file_io.h"
#include "text.h"

namespace lumora::test {

SmallDisk::SmallDisk() {
#ifdef _WIN32
  const char* given = std::getenv("LUMORA_TEST_SMALL_DISK");
  if (!given || !*given) {
    error_ = "no small disk: run through tests/archive/with_small_disk.sh";
    return;
  }
  path_ = FromUtf8(given);
  // Path() promises a trailing separator, so one is added if the variable lacks it.
  if (path_.back() != L'\\') path_ += L'\\';
#else
  const std::string native = ToUtf8(dir_.Path());
  if (mount("tmpfs", native.c_str(), "tmpfs", 0, "size=8m") != 0) {
    error_ = std::string("cannot mount a tmpfs (needs root): ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
  path_ = dir_.Path();
#endif
}

SmallDisk::~SmallDisk() {
  Free();
#ifdef _WIN32
  // One disk serves every test of the program: leave it empty for the next,
  // as a fresh tmpfs is natively.
  if (!path_.empty()) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored)) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }
#else
  // MNT_DETACH lets the unmount go ahead even while something still holds the mount busy.
  if (mounted_) umount2(ToUtf8(dir_.Path()).c_str(), MNT_DETACH);
#endif
}

bool SmallDisk::Fill(size_t left) {
  // The reserve keeps `left` bytes out of the filler's reach.
  const std::vector<char> block(64 * 1024, 'f');
  FilePtr reserve = OpenFile(path_ + L"reserve.fill", "wb");
  if (!reserve) return false;
  // The reserve is rounded up to whole 64 KiB blocks: 1 << 20 writes 16 blocks, while 100000
  // writes 2 blocks (131072 bytes).
  for (size_t put = 0; put < left; put += block.size()) {
    if (std::fwrite(block.data(), 1, block.size(), reserve.get()) != block.size()) return false;
  }
  if (std::fclose(reserve.release()) != 0) return false;
  FilePtr filler = OpenFile(path_ + L"filler.fill", "wb");
  if (!filler) return false;
  // Unbuffered, so each fwrite reaches the disk at once and the first short write shows the disk
  // is full.
  std::setvbuf(filler.get(), nullptr, _IONBF, 0);
  while (std::fwrite(block.data(), 1, block.size(), filler.get()) == block.size()) {
  }
  filler.reset();
  return RemoveFile(path_ + L"reserve.fill");
}

void SmallDisk::Free() {
  RemoveFile(path_ + L"filler.fill");
  RemoveFile(path_ + L"reserve.fill");
}

}  // namespace lumora::test
