// libFuzzer target for the UI package (<uiversion>.res). Any bytes as the
// package. Properties, beyond not crashing:
// - the records lie inside the input, one after the other from byte 0,
//   and the package counts as intact exactly when the last one ends at the
//   end of the input;
// - a record's name is its stored field cut at the first NUL without
//   trailing spaces, and writing the records again (where the writer takes
//   the name) reads back the same names and data;
// - an entry path the decoder would write is never absolute, never has a
//   drive and never climbs out of the target folder.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "safe_path.h"
#include "ui_package.h"

namespace {

using namespace lumora;

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const UiPackageIndex index = IndexUiPackageBytes(input);
  uint64_t at = 0;
  std::string again;
  bool rewritable = true;
  for (const UiPackageRecord& record : index.records) {
    Require(record.dataOffset == at + kUiPackageHeaderBytes);
    Require(record.dataOffset + record.size <= size);
    const std::string_view field = input.substr(at, kUiPackageNameBytes);
    Require(record.rawName == UiPackageNameField(field));
    Require(record.rawName.size() <= kUiPackageNameBytes);
    Require(record.rawName.empty() || record.rawName.back() != ' ');
    const std::string_view bytes = input.substr(record.dataOffset, record.size);
    rewritable = rewritable && AppendUiPackageRecord(again, record.rawName, bytes);
    if (UiEntryProblem(record.name).empty()) {
      Require(CheckRelativePath(record.name) == PathFault::kNone);
      Require(record.name.front() != L'/' && record.name.front() != L'\\');
      Require(record.name.find(L':') == std::wstring::npos);
    }
    at = record.dataOffset + record.size;
  }
  Require(index.intact == (at == size));
  Require(index.intact || !index.damage.empty());
  if (rewritable) {
    const UiPackageIndex reread = IndexUiPackageBytes(again);
    Require(reread.intact);
    Require(reread.records.size() == index.records.size());
    for (size_t i = 0; i < reread.records.size(); ++i) {
      Require(reread.records[i].rawName == index.records[i].rawName);
      Require(again.substr(reread.records[i].dataOffset, reread.records[i].size) ==
              input.substr(index.records[i].dataOffset, index.records[i].size));
    }
  }
  return 0;
}
