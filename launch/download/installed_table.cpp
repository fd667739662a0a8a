/*
 * Stores the installed-file table as an unordered_map from an 8-bit key text to md5 and ctime.
 * Every lookup and update first turns the wide path into its key with KeyFromPath, and ForEach
 * turns keys back with PathFromKey, so the two encodings must stay exact inverses.
 */
#include "installed_table.h"

#include <type_traits>
#include <utility>

namespace lumora {

std::string InstalledTable::KeyFromPath(std::wstring_view path) {
  std::string key;
  key.reserve(path.size());
  for (const wchar_t c : path) {
    // Paths are almost all ASCII: one byte each.
    const uint64_t value = static_cast<std::make_unsigned_t<wchar_t>>(c);
    if (value < 0x80) {
      key += static_cast<char>(value);
      continue;
    }
    // Lead byte: as many high bits as bytes in all, then the top bits of
    // the value; each continuation byte carries six more bits.
    int trail = 1;
    while (trail < 6 && value >= (uint64_t{1} << (6 * trail + 6 - trail))) ++trail;
    const unsigned leadMark = (0xFF00u >> (trail + 1)) & 0xFFu;
    key += static_cast<char>(leadMark | static_cast<unsigned>(value >> (6 * trail)));
    for (int i = trail - 1; i >= 0; --i) {
      key += static_cast<char>(0x80u | static_cast<unsigned>((value >> (6 * i)) & 0x3Fu));
    }
  }
  return key;
}

std::wstring InstalledTable::PathFromKey(std::string_view key) {
  std::wstring path;
  path.reserve(key.size());
  size_t i = 0;
  while (i < key.size()) {
    const unsigned lead = static_cast<unsigned char>(key[i++]);
    if (lead < 0x80) {
      path += static_cast<wchar_t>(lead);
      continue;
    }
    int trail = 0;
    while (trail < 7 && (lead & (0x40u >> trail))) ++trail;
    uint64_t value = lead & (0x3Fu >> trail);
    for (int t = 0; t < trail && i < key.size(); ++t, ++i) {
      value = (value << 6) | (static_cast<unsigned char>(key[i]) & 0x3Fu);
    }
    path += static_cast<wchar_t>(value);
  }
  return path;
}

void InstalledTable::Insert(std::wstring_view path, Md5Value md5, int64_t ctime) {
  entries_.try_emplace(KeyFromPath(path), Entry{std::move(md5), ctime});
}

void InstalledTable::Record(std::wstring_view path, Md5Value md5, int64_t ctime) {
  Entry& entry = entries_[KeyFromPath(path)];
  entry.md5 = std::move(md5);
  entry.ctime = ctime;
}

void InstalledTable::Merge(InstalledTable&& other) {
  // An empty table simply takes the other's map whole, and `other` is left holding the empty one.
  if (entries_.empty()) {
    entries_.swap(other.entries_);
    return;
  }
  for (auto& [key, entry] : other.entries_) entries_.try_emplace(key, std::move(entry));
  other.entries_.clear();
}

const InstalledTable::Entry* InstalledTable::Find(std::wstring_view path) const {
  const auto found = entries_.find(KeyFromPath(path));
  return found == entries_.end() ? nullptr : &found->second;
}

}  // namespace lumora
