// One small HTTP GET answered in memory: the launcher's version query and
// other one-line services. Any thread.
#pragma once

#include <cstddef>
#include <string>

namespace lumora {

struct HttpTextResult {
  bool ok = false;   // a 2xx answer was received whole
  long status = 0;   // the HTTP status (0 when none arrived)
  int curlCode = 0;  // libcurl's result
  std::string body;  // the answer's bytes (empty unless ok)
};

// Fetches `url` (the OEM copy of the text goes to libcurl). The answer is
// cut off as a failure past `maxBytes`; the whole request gives up after
// `timeoutSeconds`.
HttpTextResult FetchHttpText(const std::wstring& url, size_t maxBytes = 64 * 1024,
                             long timeoutSeconds = 20);

}  // namespace lumora
