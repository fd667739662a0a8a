// The calling thread's last system error code: GetLastError() on Windows,
// errno elsewhere. Read it right after the failing call.
#pragma once

#include <string>

namespace lumora {

int LastSystemError();

// After a short fwrite of `wanted` bytes into the file at `path`: the
// system error it stands for. The Windows C runtime does not always say a
// disk is full (a write that stored part of a block sets no error): a disk
// without room for the rest counts as full.
int LastWriteError(const std::wstring& path, size_t wanted);

// The code of a disk without room (ERROR_DISK_FULL, ENOSPC), and whether
// `code` means that.
int DiskFullError();
bool IsDiskFullError(int code);

// A short reason for a report: "disk full", "name too long", else the
// system's own text.
std::wstring SystemErrorText(int code);

}  // namespace lumora
