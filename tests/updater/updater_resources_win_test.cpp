// What the shipped updater.exe carries, read the way Windows hands it out:
// the launcher package (ZIP 136) holds this build's launch.exe without its
// debugging information, the shipped config.ini and the version; DLL 138 is
// the helper library byte for byte.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "archive_reader.h"
#include "memory_archive_input.h"
#include "test_support.h"
#include "text.h"

namespace lumora::updater {
namespace {

std::wstring BinFile(const wchar_t* name) { return FromUtf8(LUMORA_BIN_DIR) + L"\\" + name; }

// Copies a resource's bytes out of module into a string, so they stay valid after FreeLibrary; the
// result is empty when the resource is missing or cannot be locked.
std::string Resource(HMODULE module, int id, const wchar_t* type) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (!found) return std::string();
  const void* data = LockResource(LoadResource(module, found));
  return data ? std::string(static_cast<const char*>(data), SizeofResource(module, found))
              : std::string();
}

// The sections of a PE image, by name, with their bytes in the file.
std::map<std::string, std::string> Sections(const std::string& image) {
  std::map<std::string, std::string> sections;
  // Little-endian reads that give 0 past the end of image, so a truncated file yields no or empty
  // sections.
  const auto u16 = [&image](size_t at) {
    return at + 2 <= image.size() ? static_cast<uint16_t>(static_cast<uint8_t>(image[at]) |
                                                          static_cast<uint8_t>(image[at + 1]) << 8)
                                  : uint16_t{0};
  };
  const auto u32 = [&u16](size_t at) { return u16(at) | static_cast<uint32_t>(u16(at + 2)) << 16; };
  // Offset 0x3c of the DOS header holds the file offset of the PE signature.
  const size_t pe = u32(0x3c);
  if (image.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return sections;
  // The COFF file header follows the 4-byte signature, with the section count at +6, the symbol
  // table offset at +12, the symbol count at +16 and the optional header size at +20.
  const size_t count = u16(pe + 6);
  // Names longer than 8 characters are "/offset" into the string table
  // behind the symbols.
  const size_t strings = static_cast<size_t>(u32(pe + 12)) + static_cast<size_t>(u32(pe + 16)) * 18;
  // Section headers, 40 bytes each, start after the signature, the 20-byte file header and the
  // optional header.
  size_t header = pe + 24 + u16(pe + 20);
  for (size_t i = 0; i < count; ++i, header += 40) {
    if (header + 40 > image.size()) break;
    // c_str stops at the first zero, trimming names shorter than the 8-byte field.
    std::string name = image.substr(header, 8).c_str();
    if (name.size() > 1 && name[0] == '/') {
      const size_t at = strings + std::strtoul(name.c_str() + 1, nullptr, 10);
      name = at < image.size() ? image.c_str() + at : "";
    }
    // Raw data size and file offset; substr clamps a size that runs past the end.
    const size_t size = u32(header + 16), offset = u32(header + 20);
    sections[name] = offset < image.size() ? image.substr(offset, size) : std::string();
  }
  return sections;
}

// Every item's name and contents.
class CollectingSink final : public ExtractSink {
 public:
  explicit CollectingSink(const ArchiveReader& reader) : reader_(reader) {}
  std::map<std::wstring, std::string> items;
  bool BeginItem(uint32_t index) override {
    name_ = reader_.Item(index).path;
    // Naming the entry creates it empty, so an item with no data still appears in items.
    items[name_];
    return true;
  }
  bool Write(const void* data, size_t size) override {
    items[name_].append(static_cast<const char*>(data), size);
    return true;
  }
  // Any result other than kOk is reported to the reader as false.
  bool EndItem(ItemResult result) override { return result == ItemResult::kOk; }

 private:
  const ArchiveReader& reader_;
  std::wstring name_;
};

TEST(UpdaterResources, CarryThisBuildsLauncherAndHelperLibrary) {
  HMODULE module = LoadLibraryExW(BinFile(L"updater.exe").c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  // Resource copies the bytes, so they remain usable after the FreeLibrary below.
  const std::string package = Resource(module, 136, L"ZIP");
  const std::string helper = Resource(module, 138, L"DLL");
  wchar_t title[64] = L"";
  LoadStringW(module, 103, title, 64);
  FreeLibrary(module);

  EXPECT_EQ(std::wstring(title), L"Build_Updater");
  EXPECT_EQ(helper, test::ReadAll(BinFile(L"ZapnetProcMsgHelper.dll")));
  MemoryArchiveInput input(package.data(), package.size());
  ArchiveReader reader;
  ASSERT_EQ(reader.Open(input), ArchiveStatus::kOk);
  CollectingSink sink(reader);
  ASSERT_EQ(reader.Extract(nullptr, reader.ItemCount(), sink), ArchiveStatus::kOk);
  const std::map<std::wstring, std::string> expected = {
      {L"config.ini", test::ReadAll(FromUtf8(LUMORA_UPDATER_CONFIG))},
      {L"version.txt", LUMORA_LAUNCHER_VERSION},
      {L"launch.exe", test::ReadAll(FromUtf8(LUMORA_SHIPPED_LAUNCHER))},
  };
  // This is checked before the loop because items[name] below inserts any name that is missing.
  EXPECT_EQ(sink.items.size(), 3u);
  for (const auto& [name, bytes] : expected) {
    // Guards against both sides being empty, which would compare equal.
    EXPECT_FALSE(bytes.empty()) << ToUtf8(name);
    // Compared with == so that a mismatch does not print the whole file contents.
    EXPECT_TRUE(sink.items[name] == bytes) << ToUtf8(name) << " differs";
  }
}

// The stripped copy the package carries is this build's launcher: the same
// code, data and resources, without the debugging information.
TEST(UpdaterResources, ShippedLauncherIsThisBuildsWithoutDebuggingInformation) {
  const std::string built = test::ReadAll(BinFile(L"launch.exe"));
  const std::string shipped = test::ReadAll(FromUtf8(LUMORA_SHIPPED_LAUNCHER));
  const std::map<std::string, std::string> built_sections = Sections(built);
  const std::map<std::string, std::string> shipped_sections = Sections(shipped);
  ASSERT_TRUE(built_sections.count(".text"));
  ASSERT_TRUE(built_sections.count(".rsrc"));
  bool built_has_debug = false;
  for (const auto& [name, bytes] : built_sections) {
    // rfind at position 0 is a prefix test: .debug_info counts, but a name containing .debug
    // elsewhere does not.
    if (name.rfind(".debug", 0) == 0) {
      built_has_debug = true;
      EXPECT_EQ(shipped_sections.count(name), 0u) << name << " is still there";
      continue;
    }
    // Every other section must exist in the shipped copy with identical file bytes.
    ASSERT_TRUE(shipped_sections.count(name)) << name << " is missing";
    EXPECT_TRUE(shipped_sections.at(name) == bytes) << name << " differs";
  }
  EXPECT_TRUE(built_has_debug) << "the build's launch.exe should keep its debugging information";
  // The stripped copy must be under half the built size.
  EXPECT_LT(shipped.size(), built.size() / 2);
  std::printf("launch.exe %zu bytes, shipped copy %zu bytes\n", built.size(), shipped.size());
}

}  // namespace
}  // namespace lumora::updater
