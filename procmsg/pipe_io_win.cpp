// Overlapped reads and writes on the library's pipes.
#include "procmsg_win.h"

namespace lumora {
namespace {

// One overlapped read. A message longer than the buffer (ERROR_MORE_DATA)
// counts as a full read: the rest stays for the next one.
PipeIo ReadSome(HANDLE pipe, uint8_t* buffer, DWORD length, HANDLE io_event, HANDLE exit_event,
                DWORD timeout_ms, DWORD* got, DWORD* error) {
  OVERLAPPED overlapped = {};
  overlapped.hEvent = io_event;
  ResetEvent(io_event);
  *got = 0;
  if (!ReadFile(pipe, buffer, length, nullptr, &overlapped)) {
    const DWORD result = GetLastError();
    if (result != ERROR_IO_PENDING && result != ERROR_MORE_DATA) {
      *error = result;
      return PipeIo::kFailed;
    }
    HANDLE waits[2] = {io_event, exit_event};
    const DWORD wait = WaitForMultipleObjects(exit_event ? 2 : 1, waits, FALSE, timeout_ms);
    const DWORD wait_error = wait == WAIT_FAILED ? GetLastError() : wait;
    if (wait != WAIT_OBJECT_0) {
      // The OVERLAPPED and the buffer must outlive the read: cancel it and
      // wait until the system is done with them.
      CancelIo(pipe);
      DWORD ignored = 0;
      GetOverlappedResult(pipe, &overlapped, &ignored, TRUE);
      *error = wait_error;
      if (wait == WAIT_OBJECT_0 + 1) return PipeIo::kExit;
      return wait == WAIT_TIMEOUT ? PipeIo::kTimeout : PipeIo::kFailed;
    }
  }
  if (!GetOverlappedResult(pipe, &overlapped, got, FALSE)) {
    const DWORD result = GetLastError();
    if (result != ERROR_MORE_DATA) {
      *error = result;
      return PipeIo::kFailed;
    }
  }
  return PipeIo::kDone;
}

}  // namespace

PipeIo ReadExact(HANDLE pipe, void* buffer, DWORD length, HANDLE io_event, HANDLE exit_event,
                 DWORD timeout_ms, DWORD* error) {
  DWORD ignored_error = 0;
  if (!error) error = &ignored_error;
  *error = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  const ULONGLONG start = GetTickCount64();
  DWORD done = 0;
  while (done < length) {
    DWORD wait = INFINITE;
    if (timeout_ms != INFINITE) {
      const ULONGLONG elapsed = GetTickCount64() - start;
      if (elapsed >= timeout_ms) {
        *error = WAIT_TIMEOUT;
        return PipeIo::kTimeout;
      }
      wait = static_cast<DWORD>(timeout_ms - elapsed);
    }
    DWORD got = 0;
    const PipeIo result =
        ReadSome(pipe, bytes + done, length - done, io_event, exit_event, wait, &got, error);
    if (result != PipeIo::kDone) return result;
    done += got;  // an empty message adds nothing; keep reading
  }
  return PipeIo::kDone;
}

bool WriteAll(HANDLE pipe, const void* buffer, DWORD length, HANDLE io_event, DWORD* error) {
  DWORD ignored_error = 0;
  if (!error) error = &ignored_error;
  *error = 0;
  OVERLAPPED overlapped = {};
  overlapped.hEvent = io_event;
  ResetEvent(io_event);
  DWORD written = 0;
  if (!WriteFile(pipe, buffer, length, nullptr, &overlapped)) {
    const DWORD result = GetLastError();
    if (result != ERROR_IO_PENDING) {
      *error = result;
      return false;
    }
  }
  if (!GetOverlappedResult(pipe, &overlapped, &written, TRUE)) {
    *error = GetLastError();
    return false;
  }
  return written == length;
}

}  // namespace lumora
