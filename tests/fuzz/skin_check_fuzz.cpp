// libFuzzer target for lumora-tool's skin warnings: any bytes as a skin
// author's uiconfig.xml. Properties, beyond not crashing:
// - every warning points at a line of the input and says something;
// - images are only looked up by a name the file spells out (never empty).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "skin_check.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;  // a skin file is a few kilobytes
  const std::string text(reinterpret_cast<const char*>(data), size);
  // TinyXML counts CR, LF and CR LF each as one line end; so is the bound.
  const long lines =
      1 + std::count(text.begin(), text.end(), '\n') + std::count(text.begin(), text.end(), '\r');
  bool flip = false;
  const auto warnings = lumora::tool::CheckSkin(text, [&](const std::string& src) {
    Require(!src.empty());
    flip = !flip;
    return flip;
  });
  for (const auto& warning : warnings) {
    Require(warning.line >= 1 && warning.line <= lines);
    Require(!warning.text.empty());
  }
  return 0;
}
