// Natively there are no drive letters: the user folder serves.
#include <cstdlib>

#include "data_dir.h"
#include "file_io.h"
#include "text.h"

namespace lumora {
namespace {

class PosixDataDirSystem : public DataDirSystem {
 public:
  bool DirectoryExists(const std::wstring& path) override { return lumora::DirectoryExists(path); }
  std::wstring UserDirectory() override {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to "/tmp/". The added "/" keeps the rule that the result
    // ends with a separator.
    return home && *home ? FromUtf8(home) + L"/" : std::wstring(L"/tmp/");
  }
  // With no drives, ChooseDataDir checks only the launcher and user folders and then places the
  // directory in the user folder, so CanCreateTestFile is never reached.
  std::vector<FixedDrive> FixedDrives() override { return {}; }
  bool CanCreateTestFile(const std::wstring&) override { return false; }
  bool CreateDirectories(const std::wstring& path) override {
    return lumora::CreateDirectories(path);
  }
};

}  // namespace

std::unique_ptr<DataDirSystem> MakeSystemDataDirSystem() {
  return std::make_unique<PosixDataDirSystem>();
}

}  // namespace lumora
