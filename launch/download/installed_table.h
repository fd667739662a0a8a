// The installed-version table in memory (the engine's map_OldVer): canonical
// path -> md5 and ctime of the file on disk, nothing else. A catalogue of
// 300,000 files keeps one entry per file, so an entry is kept small: the
// path is held as compact 8-bit key text and the md5 as its 16 bytes.
//
// Not thread-safe: the engine guards it with its own lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "md5_value.h"

namespace lumora {

// One installed file as callers see it.
struct InstalledFile {
  std::wstring localPath;
  std::wstring md5;
  int64_t ctime = 0;
};

class InstalledTable {
 public:
  struct Entry {
    Md5Value md5;
    int64_t ctime = 0;
  };

  // Adds the path unless it is there (the first entry of a path wins).
  void Insert(std::wstring_view path, Md5Value md5, int64_t ctime);
  // Adds the path, or replaces the md5 and ctime of its entry.
  void Record(std::wstring_view path, Md5Value md5, int64_t ctime);
  // Takes every entry of `other` whose path is not here yet.
  void Merge(InstalledTable&& other);
  // Null when the path has no entry; valid until the table changes.
  const Entry* Find(std::wstring_view path) const;

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }
  void reserve(size_t count) { entries_.reserve(count); }

  // Calls visit(path, entry) for every entry, in no particular order.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (const auto& [key, entry] : entries_) visit(PathFromKey(key), entry);
  }

  // The key text: every character of the path in the 1 to 7 byte form of
  // UTF-8's original scheme, one character at a time, so any wide text
  // (even a lone surrogate on Windows) has one key and comes back whole.
  static std::string KeyFromPath(std::wstring_view path);
  static std::wstring PathFromKey(std::string_view key);

 private:
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace lumora
