/*
 * Picks the data directory once per process and caches it behind a mutex, together with the port
 * and the system adapter. ChooseDataDir works only through a DataDirSystem: it first looks for an
 * existing "<apppath>\<port>\" folder and otherwise places a new one. GetDataDirChoice feeds
 * ChooseDataDir from Config(). SetDataDirPort must come before the first GetDataDirChoice call,
 * because the choice is only remade after ResetDataDirForTesting.
 */
#include "data_dir.h"

#include <mutex>

#include "config_store.h"

namespace lumora {
namespace {

struct DataDirState {
  std::mutex lock;
  int port = 15151;
  bool chosen = false;
  DataDirChoice choice;
  std::unique_ptr<DataDirSystem> system;
};

DataDirState& State() {
  static DataDirState state;
  return state;
}

}  // namespace

DataDirChoice ChooseDataDir(DataDirSystem& system, const std::wstring& launcher_dir,
                            const std::wstring& apppath, int port, bool closepackdownload) {
  // For example, an empty apppath and port 15151 give "TOVY\15151\".
  const std::wstring relative =
      (apppath.empty() ? std::wstring(L"TOVY") : apppath) + L"\\" + std::to_wstring(port) + L"\\";
  DataDirChoice choice;

  const std::wstring user_dir = system.UserDirectory();
  const std::wstring existing[] = {launcher_dir + relative, user_dir + relative};
  for (const auto& candidate : existing) {
    // A candidate equal to relative means its base folder was empty, so a bare relative path is
    // never probed.
    if (!candidate.empty() && candidate != relative && system.DirectoryExists(candidate)) {
      choice.path = candidate;
      return choice;
    }
  }
  const std::vector<FixedDrive> drives = system.FixedDrives();
  for (const auto& drive : drives) {
    if (system.DirectoryExists(drive.root + relative)) {
      choice.path = drive.root + relative;
      return choice;
    }
  }

  const FixedDrive* best = nullptr;
  for (const auto& drive : drives) {
    // Only strictly more free space displaces best, so among equal drives the earliest listed
    // wins, and smaller drives are never test-written. For example, with C: 500 and D: 800 MiB,
    // both are tested and D is chosen if it accepts the file.
    if (best && drive.free_mib <= best->free_mib) continue;
    if (system.CanCreateTestFile(drive.root)) best = &drive;
  }
  // No drive takes a file: the user folder is the sound fallback.
  choice.path = best ? best->root + relative : user_dir + relative;
  const bool existed = system.DirectoryExists(choice.path);
  // A folder already at the chosen place, or closepackdownload set, means no first run.
  // newly_placed ignores closepackdownload.
  choice.first_run = !(existed || closepackdownload);
  choice.newly_placed = !existed;
  if (!existed && !system.CreateDirectories(choice.path)) {
    // An empty path is how callers learn that no directory could be made.
    choice.path.clear();
    choice.first_run = false;
    choice.newly_placed = false;
  }
  return choice;
}

const DataDirChoice& GetDataDirChoice() {
  DataDirState& state = State();
  std::lock_guard<std::mutex> lock(state.lock);
  if (!state.chosen) {
    // A system given through ResetDataDirForTesting is kept; only a null one is replaced by the
    // real adapter.
    if (!state.system) state.system = MakeSystemDataDirSystem();
    ConfigStore& config = Config();
    state.choice =
        ChooseDataDir(*state.system, config.LauncherDir(), config.GetConfigValue(L"apppath"),
                      state.port, config.GetBool(L"closepackdownload"));
    state.chosen = true;
  }
  return state.choice;
}

void SetDataDirPort(int port) {
  DataDirState& state = State();
  std::lock_guard<std::mutex> lock(state.lock);
  state.port = port;
}

void ResetDataDirForTesting(std::unique_ptr<DataDirSystem> system) {
  DataDirState& state = State();
  std::lock_guard<std::mutex> lock(state.lock);
  state.chosen = false;
  state.choice = DataDirChoice();
  state.port = 15151;
  state.system = std::move(system);
}

}  // namespace lumora
