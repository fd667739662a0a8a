/*
 * Performs one bounded HTTP GET with libcurl and returns the whole answer in memory. Append
 * collects the bytes into the caller's string through Sink and stops the transfer once they would
 * pass maxBytes. FetchHttpText sets up a fresh easy handle for each call, runs it, and reports
 * success only for a complete 2xx answer.
 */
#include "http_text.h"

#include <curl/curl.h>

#include "curl_session.h"
#include "text.h"

namespace lumora {
namespace {

struct Sink {
  std::string* body;
  size_t maxBytes;
};

size_t Append(char* data, size_t size, size_t count, void* user) {
  Sink& sink = *static_cast<Sink*>(user);
  const size_t bytes = size * count;
  // A service that answers far more than one line is not the service.
  if (sink.body->size() + bytes > sink.maxBytes) return 0;
  sink.body->append(data, bytes);
  return bytes;
}

}  // namespace

HttpTextResult FetchHttpText(const std::wstring& url, size_t maxBytes, long timeoutSeconds) {
  HttpTextResult result;
  EnsureCurlGlobalInit();
  CURL* handle = curl_easy_init();
  if (!handle) {
    result.curlCode = CURLE_FAILED_INIT;
    return result;
  }
  const std::string address = ToOem(url);
  std::string body;
  Sink sink{&body, maxBytes};
  curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, timeoutSeconds);
  const CURLcode code = curl_easy_perform(handle);
  result.curlCode = static_cast<int>(code);
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
  curl_easy_cleanup(handle);
  result.ok = code == CURLE_OK && result.status >= 200 && result.status < 300;
  if (result.ok) result.body = std::move(body);
  return result;
}

}  // namespace lumora
