// The 7z archives made by make_archive_fixtures.sh at build time, and the
// file tree they were packed from.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "file_io.h"
#include "test_support.h"
#include "text.h"

namespace lumora::test {

inline std::filesystem::path NativePath(const std::wstring& path) {
  return std::filesystem::u8path(ToUtf8(path));
}

// Where the build put the fixtures (compile definition of the test target).
inline std::wstring FixtureDir() { return FromUtf8(LUMORA_ARCHIVE_FIXTURES) + L"/"; }
inline std::wstring Fixture(const std::string& name) { return FixtureDir() + Widen(name) + L".7z"; }
inline bool FixturesPresent() { return FileExists(FixtureDir() + L"stamp"); }

#define SKIP_WITHOUT_FIXTURES() \
  if (!::lumora::test::FixturesPresent()) GTEST_SKIP() << "7zz was not found at build time"

// Every file and folder under a folder: relative path ("/" separated,
// UTF-8) to contents, or to nothing for a folder.
using Tree = std::map<std::string, std::optional<std::string>>;

inline Tree ReadTree(const std::wstring& dir) {
  namespace fs = std::filesystem;
  Tree tree;
  // UTF-8 both ways: natively the C locale cannot convert wide names.
  const fs::path root = fs::u8path(ToUtf8(dir));
  if (!fs::exists(root)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).generic_u8string();
    if (entry.is_directory()) {
      tree[name] = std::nullopt;
    } else {
      tree[name] = ReadAll(FromUtf8(entry.path().u8string()));
    }
  }
  return tree;
}

// What every archive packed from the whole tree must extract to.
inline const Tree& SourceTree() {
  static const Tree tree = ReadTree(FixtureDir() + L"tree");
  return tree;
}

// 2021-03-04 05:06:07 UTC, the time every packed file carries, as FILETIME.
constexpr uint64_t kFixtureMtime = (1614834367ull * 10000000ull) + 116444736000000000ull;

}  // namespace lumora::test
