// What the catalogue benchmarks share: the thread's CPU clock, an engine
// host with a resource root, and made-up md5 values.
#pragma once

#include <time.h>

#include <cstdio>
#include <string>

#include "engine_host.h"

namespace lumora::bench {

// CPU time of the calling thread in ms: the machine may be shared, wall
// time would measure the neighbours too.
inline double ThreadCpuMs() {
  struct timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

class CatalogueHost : public EngineHost {
 public:
  explicit CatalogueHost(std::wstring root) : root_(std::move(root)) {}
  std::wstring ResourceRoot() override { return root_; }
  std::wstring CdnUrl() override { return L"http://cdn.example.com/res/"; }

 private:
  std::wstring root_;
};

// 32 hex digits that differ by entry and by variant.
inline std::string FakeMd5(int i, int variant) {
  char text[40];
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x", i * 2654435761u, i ^ 0x5bd1e995,
                static_cast<unsigned>(variant), i * 40503u);
  return text;
}

}  // namespace lumora::bench
