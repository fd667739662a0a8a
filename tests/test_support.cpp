/*
 * Implements the scratch folder and the whole-file helpers on top of the file_io functions; each
 * TempDir makes a unique folder that its destructor deletes with everything in it.
 */
#include "test_support.h"

#include <atomic>
#include <chrono>
#include <filesystem>

#include "file_io.h"

namespace lumora::test {
namespace {

std::atomic<int> counter{0};

}  // namespace

TempDir::TempDir() {
  namespace fs = std::filesystem;
  // A steady-clock stamp plus a process-wide counter keeps two folders made in the same tick
  // apart.
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  fs::path dir = fs::temp_directory_path() /
                 ("lumora-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  fs::create_directories(dir);
  path_ = dir.wstring();
#ifdef _WIN32
  path_ += L'\\';
#else
  path_ += L'/';
#endif
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(path_), ignored);
}

std::string ReadAll(const std::wstring& path) {
  std::string out;
  if (!ReadFileBytes(path, out)) out.clear();
  return out;
}

void WriteAll(const std::wstring& path, const std::string& bytes) {
  FilePtr file = OpenFile(path, "wb");
  if (file) std::fwrite(bytes.data(), 1, bytes.size(), file.get());
}

}  // namespace lumora::test
