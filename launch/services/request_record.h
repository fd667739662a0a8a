// The request-recording texts: which file the game client asked for, and
// when, relative to its role creation. Pure functions.
#pragma once

#include <cstdint>
#include <string>

namespace lumora {

// Standard Base64 (RFC 4648 alphabet, "=" padding) of bytes.
std::string Base64Encode(const std::string& bytes);

// `path` without the data directory in front (compared case-insensitively,
// "/" and "\" alike); unchanged when it does not start with it.
std::wstring RelativeRequestPath(const std::wstring& path, const std::wstring& dataDir);

// The request clock: not running before a role is created, then the first
// scene loading, then running.
struct RequestClock {
  bool running = false;
  bool firstSceneLoading = false;
  int64_t startSeconds = 0;
};

// "-1" when the clock is not running, "-2" while the first scene loads,
// else the whole seconds since it started (never below 0).
std::wstring RequestClockText(const RequestClock& clock, int64_t nowSeconds);

// urlRecord + Base64(OEM path) + "&second=" + clock + "&size=" + size.
std::string BuildRecordUrl(const std::wstring& urlRecord, const std::string& oemRelativePath,
                           const std::wstring& clockText, int64_t size);

// urlSaveInfo + Base64(OEM path).
std::string BuildSaveInfoUrl(const std::wstring& urlSaveInfo, const std::string& oemRelativePath);

}  // namespace lumora
