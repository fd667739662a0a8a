// The per-installation data directory: "<apppath>\<port>\" under the first
// place that already has it (launcher folder, user folder, a fixed drive),
// otherwise on the fixed drive with the most free space that accepts a test
// file, otherwise in the user folder. Chosen once per process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumora {

struct FixedDrive {
  std::wstring root;  // "C:\"
  uint64_t free_mib = 0;
};

// What the choice needs from the system; the Windows and native adapters
// implement it, tests fake it.
class DataDirSystem {
 public:
  virtual ~DataDirSystem() = default;
  virtual bool DirectoryExists(const std::wstring& path) = 0;
  // "<drive>:\Users\<name>\" (or "Documents and Settings" on Windows 5.x);
  // natively the home folder. Ends with a separator.
  virtual std::wstring UserDirectory() = 0;
  // Fixed drives (type 3) in the order the system lists them.
  virtual std::vector<FixedDrive> FixedDrives() = 0;
  // Creates and deletes "twt_tovy_test.txt" in `root`.
  virtual bool CanCreateTestFile(const std::wstring& root) = 0;
  virtual bool CreateDirectories(const std::wstring& path) = 0;
};

std::unique_ptr<DataDirSystem> MakeSystemDataDirSystem();

struct DataDirChoice {
  std::wstring path;       // ends with "\"; empty when nothing could be created
  bool first_run = false;  // a fresh data directory: start in first-pack mode
  // No earlier directory was found: this one was placed now (statistics
  // report it, whatever closepackdownload says).
  bool newly_placed = false;
};

// `apppath` empty means "TOVY". Pure apart from `system`.
DataDirChoice ChooseDataDir(DataDirSystem& system, const std::wstring& launcher_dir,
                            const std::wstring& apppath, int port, bool closepackdownload);

// The process-wide choice, made on the first call with the settings from
// Config() and the port set before (15151 unless the listener bound another).
const DataDirChoice& GetDataDirChoice();
inline const std::wstring& GetDataDir() { return GetDataDirChoice().path; }
void SetDataDirPort(int port);
// Tests only: forget the choice and use `system` (null: the real one).
void ResetDataDirForTesting(std::unique_ptr<DataDirSystem> system);

}  // namespace lumora
