// Per-platform primitives behind file_io.cpp.
#pragma once

#include <cstdio>
#include <string>

namespace lumora {

void SyncFile(std::FILE* file) noexcept;
bool MakeDirectory(const std::wstring& dir) noexcept;

}  // namespace lumora
