// tests/services/stats_server.py on loopback for one test: started on
// construction, killed on destruction. Natively only.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "test_support.h"
#include "text.h"

// Needed by posix_spawn below, which hands the child the test's own environment.
extern char** environ;

namespace lumora::test {

class StatsServer {
 public:
  // Spawns the interpreter on the script with a port file in a fresh TempDir, then polls that file
  // every 20 ms, up to 250 times (about five seconds), until it holds the port. If the spawn fails
  // or the file stays empty, base_ stays empty and Up() is false.
  StatsServer() {
    const std::string port_file = ToUtf8(dir_.Path() + L"port");
    std::vector<std::string> args = {LUMORA_PYTHON3, LUMORA_STATS_SERVER, "--port-file", port_file};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    for (int i = 0; pid_ != 0 && i < 250; ++i) {
      const std::string port = ReadAll(dir_.Path() + L"port");
      if (!port.empty()) {
        base_ = "http://127.0.0.1:" + port + "/";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~StatsServer() {
    if (pid_ == 0) return;
    // SIGTERM stops the server and waitpid reaps it, so no child outlives the test.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  StatsServer(const StatsServer&) = delete;
  StatsServer& operator=(const StatsServer&) = delete;

  bool Up() const { return !base_.empty(); }
  // "http://127.0.0.1:PORT/"
  const std::string& Base() const { return base_; }

  // The targets of every request received so far ("/status/200/x"), in
  // arrival order.
  std::vector<std::string> Requests() const {
    std::string body;
    CURL* curl = curl_easy_init();
    const std::string url = base_ + "__requests";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    std::vector<std::string> lines;
    size_t start = 0;
    // Splits the body at each '\n'; text after the last newline is dropped.
    for (size_t end = body.find('\n'); end != std::string::npos; end = body.find('\n', start)) {
      lines.push_back(body.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

 private:
  // libcurl write callback; returning the full byte count tells libcurl the whole chunk was taken.
  static size_t Append(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
  }

  TempDir dir_;
  // 0 means no child was started, so the destructor has nothing to kill.
  pid_t pid_ = 0;
  std::string base_;
};

}  // namespace lumora::test
