// What the shipped updater.exe carries, read the way Windows hands it out:
// the launcher package (ZIP 136) holds this build's launch.exe, the shipped
// config.ini and the version; DLL 138 is the helper library byte for byte.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "archive_reader.h"
#include "memory_archive_input.h"
#include "test_support.h"
#include "text.h"

namespace lumora::updater {
namespace {

std::wstring BinFile(const wchar_t* name) { return FromUtf8(LUMORA_BIN_DIR) + L"\\" + name; }

std::string Resource(HMODULE module, int id, const wchar_t* type) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (!found) return std::string();
  const void* data = LockResource(LoadResource(module, found));
  return data ? std::string(static_cast<const char*>(data), SizeofResource(module, found))
              : std::string();
}

// Every item's name and contents.
class CollectingSink final : public ExtractSink {
 public:
  explicit CollectingSink(const ArchiveReader& reader) : reader_(reader) {}
  std::map<std::wstring, std::string> items;
  bool BeginItem(uint32_t index) override {
    name_ = reader_.Item(index).path;
    items[name_];
    return true;
  }
  bool Write(const void* data, size_t size) override {
    items[name_].append(static_cast<const char*>(data), size);
    return true;
  }
  bool EndItem(ItemResult result) override { return result == ItemResult::kOk; }

 private:
  const ArchiveReader& reader_;
  std::wstring name_;
};

TEST(UpdaterResources, CarryThisBuildsLauncherAndHelperLibrary) {
  HMODULE module = LoadLibraryExW(BinFile(L"updater.exe").c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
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
      {L"launch.exe", test::ReadAll(BinFile(L"launch.exe"))},
  };
  EXPECT_EQ(sink.items.size(), 3u);
  for (const auto& [name, bytes] : expected) {
    EXPECT_FALSE(bytes.empty()) << ToUtf8(name);
    EXPECT_TRUE(sink.items[name] == bytes) << ToUtf8(name) << " differs";
  }
}

}  // namespace
}  // namespace lumora::updater
