// LZARI encoder for the operators' publishing tool. Its output is byte for
// byte what Haruhiko Okumura's LZARI.C (1989) writes for the same input: the
// same binary-tree match finder, the same tie-breaking between equally long
// matches and the same final flush. The launcher itself only decodes (lzari.h).
#pragma once

#include <string>
#include <string_view>

#include "lzari.h"

namespace lumora {

// Encodes `input` into `output` (replaced). Results: kOk, kTooLarge (input
// of 4 GiB or more: the header holds 32 bits), kOutOfMemory. `output` is
// empty after a failure.
[[nodiscard]] LzariResult EncodeLzari(std::string_view input, std::string& output) noexcept;

// Encodes the file `input_path` into `output_path` (created or truncated),
// streaming both. Results: kOk, kOpenInputFailed, kOpenOutputFailed,
// kReadFailed, kWriteFailed, kTooLarge, kOutOfMemory; after a failure past
// the open the output file is removed, so no half stream is left to ship.
[[nodiscard]] LzariResult EncodeLzariFile(const std::wstring& input_path,
                                          const std::wstring& output_path) noexcept;

}  // namespace lumora
