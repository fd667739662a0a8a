// The launcher packages made by make_install_fixtures.sh at build time, and
// small helpers for folders the tests install into.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "archive/archive_fixtures.h"
#include "file_io.h"
#include "memory_archive_input.h"
#include "package_install.h"
#include "test_support.h"
#include "text.h"

namespace lumora::updater::test {

using lumora::test::ReadAll;
using lumora::test::ReadTree;
using lumora::test::TempDir;
using lumora::test::Tree;
using lumora::test::WriteAll;

inline std::wstring InstallFixtureDir() { return FromUtf8(LUMORA_UPDATER_FIXTURES) + L"/"; }
inline std::wstring Package(const std::string& name) {
  return InstallFixtureDir() + Widen(name) + L".7z";
}
// A file of a release as packed ("package" or "package2").
inline std::string ReleaseFile(const std::string& release, const std::string& path) {
  return ReadAll(InstallFixtureDir() + Widen(release) + L"/" + Widen(path));
}

// Installs the archive file `archive` into `folder` the way the updater
// does: from memory.
inline InstallOutcome InstallFromFile(const std::wstring& archive, const std::wstring& folder) {
  const std::string bytes = ReadAll(archive);
  MemoryArchiveInput input(bytes.data(), bytes.size());
  return InstallPackage(input, folder);
}

// An installation of an older launcher, as a player has it.
inline void WriteOldInstall(const std::wstring& folder) {
  CreateDirectories(folder);
  WriteAll(folder + L"launch.exe", "old launcher");
  WriteAll(folder + L"config.ini", "old config");
  WriteAll(folder + L"version.txt", "2.0.0.0");
  WriteAll(folder + L"launch.exe.rn", "older launcher");
  WriteAll(folder + L"player.dat", "the player's own file");
}

}  // namespace lumora::updater::test
