/*
 * Produces repeatable test bytes and short fingerprints of them, and starts or finds the loopback
 * HTTP servers that the download tests use. Under Windows both servers are already running: the
 * constructors read their URL and served folder from environment variables, and NginxServer makes
 * a separate subfolder for each test. Elsewhere, NginxServer writes a config into a temporary
 * folder, spawns nginx on a free port and polls until nginx accepts connections. FaultServer
 * spawns the Python script there and waits until it writes its port to a file. A failed start
 * leaves its reason in error_, and the POSIX destructors stop any process that was spawned.
 */
#include "test_servers.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "file_io.h"
#include "text.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so that each child inherits the test's environment.
extern char** environ;
#endif

namespace lumora::test {

std::string TestContent(size_t size, unsigned seed) {
  std::string out(size, '\0');
  // Mixes the seed through a large odd multiplier first so that nearby seeds start far apart.
  // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform.
  uint32_t state = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    // Keeps only the top byte, because the low bits of this linear congruential step repeat with
    // short periods.
    out[i] = static_cast<char>(state >> 24);
  }
  return out;
}

std::string Fingerprint(const std::string& bytes) {
  // Uses the FNV-1a offset basis and prime; each byte is XORed in before the multiply.
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  // Large enough for the longest result: 20 size digits, a colon, 16 hex digits and the terminator
  // make 38.
  char text[48];
  std::snprintf(text, sizeof text, "%zu:%016llx", bytes.size(),
                static_cast<unsigned long long>(hash));
  return text;
}

void NginxServer::Put(const std::wstring& name, const std::string& bytes) const {
  const std::wstring path = root_ + name;
  CreateDirectories(DirectoryPart(path));
  WriteAll(path, bytes);
}

#ifdef _WIN32

NginxServer::NginxServer(const std::string&) {
  const char* url = std::getenv("LUMORA_TEST_NGINX_URL");
  const char* root = std::getenv("LUMORA_TEST_NGINX_ROOT");
  if (!url || !root) {
    error_ = "LUMORA_TEST_NGINX_URL/ROOT not set (run through run_with_nginx.sh)";
    return;
  }
  url_ = FromUtf8(url);
  root_ = FromUtf8(root);
  // The trailing backslash lets the subfolder name be appended directly.
  if (!root_.empty() && root_.back() != L'\\') root_ += L'\\';
  // Each test gets its own folder under the shared server.
  static int counter = 0;
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::wstring sub = L"t" + std::to_wstring(stamp) + L"_" + std::to_wstring(counter++);
  root_ += sub + L"\\";
  // The URL gets '/' where the path got '\\'.
  url_ += sub + L"/";
  CreateDirectories(root_);
}

NginxServer::~NginxServer() = default;

// run_with_nginx.sh runs one fault server on nginx's folder; a test's
// files sit in its own subfolder of that, which goes after MODE/ARG/.
FaultServer::FaultServer(const std::wstring& root) {
  const char* url = std::getenv("LUMORA_TEST_FAULT_URL");
  const char* served = std::getenv("LUMORA_TEST_NGINX_ROOT");
  if (!url || !served) {
    error_ = "LUMORA_TEST_FAULT_URL not set (run through run_with_nginx.sh)";
    return;
  }
  std::wstring top = FromUtf8(served);
  if (!top.empty() && top.back() != L'\\') top += L'\\';
  // The given folder must start with the served folder, because its remainder becomes the URL
  // path.
  if (root.compare(0, top.size(), top) != 0) {
    error_ = "the folder is not under LUMORA_TEST_NGINX_ROOT";
    return;
  }
  sub_ = root.substr(top.size());
  // Converts to forward slashes so that Url can append it after MODE/ARG/.
  for (auto& c : sub_) {
    if (c == L'\\') c = L'/';
  }
  base_ = FromUtf8(url);
}
FaultServer::~FaultServer() = default;

#else

namespace {

// Binding to port 0 lets the kernel pick a port, which is then read back. The socket is closed
// before nginx binds, so another process can take the port in between; this is why the constructor
// retries. Returns 0 when bind or getsockname fails.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// Child stdin reads /dev/null, and stdout and stderr both go to `output`, truncated first. argv
// borrows from `args`. Returns 0 when the spawn fails.
long Spawn(const std::vector<std::string>& args, const std::string& output) {
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : 0;
}

// With WNOHANG, waitpid returns 0 only while the child is still running.
bool Alive(long pid) { return waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG) == 0; }

// Sends SIGTERM, polls for up to 50 × 20 ms = 1 s, and only then sends SIGKILL and does a blocking
// wait to reap the child.
void Stop(long pid) {
  if (pid <= 0) return;
  kill(static_cast<pid_t>(pid), SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG) != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(static_cast<pid_t>(pid), SIGKILL);
  waitpid(static_cast<pid_t>(pid), nullptr, 0);
}

std::string NginxBuildOptions() {
  std::string out;
  // nginx -V prints its build options to stderr, hence the 2>&1. Returns empty if popen fails.
  if (FILE* pipe = popen("/usr/sbin/nginx -V 2>&1", "r")) {
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
  }
  return out;
}

std::string NginxConfig(const std::string& dir, int port, const std::string& serverDirectives) {
  // Static, so nginx -V runs once per process.
  static const std::string options = NginxBuildOptions();
  std::string temp;
  // Skips the modules that were built without support, because nginx rejects a temp-path directive
  // for a module it lacks.
  for (const char* module : {"proxy", "fastcgi", "uwsgi", "scgi"}) {
    if (options.find(std::string("--without-http_") + module + "_module") != std::string::npos) {
      continue;
    }
    temp += "  " + std::string(module) + "_temp_path " + dir + "tmp/" + module + ";\n";
  }
  // daemon off and master_process off keep nginx as the spawned pid itself, so Stop reaches the
  // process that is serving.
  return "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         "pid " +
         dir + "nginx.pid;\nerror_log " + dir +
         "error.log error;\n"
         "events { worker_connections 512; }\n"
         "http {\n  access_log off;\n  default_type application/octet-stream;\n"
         "  sendfile on;\n  keepalive_requests 100000;\n"
         "  client_body_temp_path " +
         dir + "tmp/body;\n" + temp + "  server {\n    listen 127.0.0.1:" + std::to_string(port) +
         ";\n"
         "    root " +
         dir + "www;\n    location / { }\n" + serverDirectives + "\n  }\n}\n";
}

}  // namespace

NginxServer::NginxServer(const std::string& serverDirectives) : dir_(std::make_unique<TempDir>()) {
  const std::string dir = ToUtf8(dir_->Path());
  root_ = dir_->Path() + L"www/";
  CreateDirectories(root_);
  CreateDirectories(dir_->Path() + L"tmp");
  // Each attempt uses a fresh port and rewrites the config with it.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int port = FreePort();
    WriteAll(dir_->Path() + L"nginx.conf", NginxConfig(dir, port, serverDirectives));
    pid_ = Spawn({"/usr/sbin/nginx", "-p", dir, "-c", dir + "nginx.conf", "-e", dir + "error.log"},
                 dir + "nginx.out");
    if (pid_ == 0) {
      error_ = "cannot start /usr/sbin/nginx";
      return;
    }
    // Waits up to 100 × 20 ms = 2 s, ending early if nginx exits.
    for (int i = 0; i < 100 && Alive(pid_); ++i) {
      if (Accepts(port)) {
        url_ = L"http://127.0.0.1:" + std::to_wstring(port) + L"/";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Stop(pid_);
    pid_ = 0;
  }
  // Reached only after all five attempts fail; the error log explains why.
  error_ = "nginx did not come up: " + ReadAll(dir_->Path() + L"error.log");
}

NginxServer::~NginxServer() { Stop(pid_); }

FaultServer::FaultServer(const std::wstring& root) : dir_(std::make_unique<TempDir>()) {
  const std::string portFile = ToUtf8(dir_->Path() + L"port");
  pid_ =
      Spawn({LUMORA_PYTHON3, LUMORA_FAULT_SERVER, "--root", ToUtf8(root), "--port-file", portFile},
            ToUtf8(dir_->Path() + L"server.out"));
  if (pid_ == 0) {
    error_ = "cannot start " LUMORA_PYTHON3;
    return;
  }
  // Waits up to 250 × 20 ms = 5 s for the script to write its port.
  for (int i = 0; i < 250 && Alive(pid_); ++i) {
    const std::string port = ReadAll(dir_->Path() + L"port");
    if (!port.empty()) {
      base_ = L"http://127.0.0.1:" + FromUtf8(port) + L"/";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  error_ = "fault server did not come up: " + ReadAll(dir_->Path() + L"server.out");
}

FaultServer::~FaultServer() { Stop(pid_); }

#endif

// For example, mode "drop" with arg 65536 gives base_ + "drop/65536/" + sub_; natively sub_ is
// empty.
std::wstring FaultServer::Url(const std::string& mode, long long arg) const {
  return base_ + FromUtf8(mode) + L"/" + std::to_wstring(arg) + L"/" + sub_;
}

}  // namespace lumora::test
