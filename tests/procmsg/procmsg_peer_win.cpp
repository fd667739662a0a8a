// procmsg_peer: the other process of the helper library's two-process
// tests, and a stand-in game client for demohost.
//
//   procmsg_peer client [options] SUFFIX|...PROCPARA=SUFFIX...
//   procmsg_peer server --suffix-file FILE [options]
//
// options: --log FILE        one line per event
//          --echo            send every message back unchanged
//          --request-newconn send CS_REQUEST_NEWCONN once connected
//          --follow-newconn  on SC_RESPONSE_NEWCONN connect a second client
//                            to the new parameter, as the updater does
//          --send-oversized  once connected, send a message announcing a
//                            payload longer than a receiver's buffer
//          --timeout MS      connect time-out (default 3000)
//
// A message "quit" ends the process (exit 0), "disconnect" disconnects
// first (also as the text of a platform message of type 1). Exit 2: connect failed; 3: connection
// broken; 9: nothing happened for 30 s.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ZapnetProcMsgHelper.h"
#include "platform_message.h"

namespace {

using lumora::PlatformMessage;

// Each Client and Server copies these options, so the second client can clear its newconn flags
// without changing the first client's.
struct Options {
  std::string mode;
  std::string suffix;
  std::string suffix_file;
  std::string log;
  bool echo = false;
  bool request_newconn = false;
  bool follow_newconn = false;
  bool send_oversized = false;
  // Milliseconds, passed unchanged to the connect call of the library object.
  unsigned timeout = 3000;
};

// This stays null unless --log is given, in which case main opens the file for appending. Every
// line is flushed at once, so lines written before an abrupt end stay in the file.
FILE* log_file = nullptr;

void Log(const std::string& line) {
  if (!log_file) return;
  std::fprintf(log_file, "%s\n", line.c_str());
  std::fflush(log_file);
}

// Returns "raw N" when the bytes do not parse; a 5-byte unparsable message logs "raw 5". For the
// boss-key and hall-version types, the payload is shown as a number when PayloadNumber yields one.
// For other types, a non-empty payload is shown as text.
std::string Describe(const char* data, unsigned length) {
  PlatformMessage message;
  if (lumora::ParsePlatformMessage(reinterpret_cast<const uint8_t*>(data), length, message) !=
      lumora::PlatformParse::kOk) {
    return "raw " + std::to_string(length);
  }
  std::string text =
      "type " + std::to_string(message.type) + " len " + std::to_string(message.payload.size());
  if (message.type == lumora::SC_BOSS_KEY || message.type == lumora::SC_HALL_VERSION) {
    if (auto number = lumora::PayloadNumber(message)) text += " value " + std::to_string(*number);
  } else if (!message.payload.empty()) {
    text += " text " + lumora::PayloadText(message);
  }
  return text;
}

// A thread timer with no window. Every received message restarts it, and when it fires, main
// leaves its loop with exit code 9.
UINT_PTR watchdog = 0;

// With a null window, SetTimer makes a new timer on each call, so the old one must be killed first
// or it would still fire after 30 s.
void ResetWatchdog() {
  if (watchdog) KillTimer(nullptr, watchdog);
  watchdog = SetTimer(nullptr, 0, 30000, nullptr);
}

// A command is the whole message, or the text of a platform message of
// type 1 (which the host protocol does not use).
template <class Object>
bool HandleCommand(Object* object, const std::string& message) {
  // A true result tells the caller to skip logging and echo. The value passed to PostQuitMessage
  // becomes main's exit_code through GetMessageW's wParam.
  std::string text = message;
  PlatformMessage platform;
  if (lumora::ParsePlatformMessage(reinterpret_cast<const uint8_t*>(message.data()),
                                   static_cast<uint32_t>(message.size()),
                                   platform) == lumora::PlatformParse::kOk &&
      platform.type == 1) {
    text = lumora::PayloadText(platform);
  }
  if (text == "quit") {
    Log("quit");
    PostQuitMessage(0);
    return true;
  }
  if (text == "disconnect") {
    Log("disconnect");
    // The connection is closed through the library object before the loop is asked to end.
    object->Disconnect();
    PostQuitMessage(0);
    return true;
  }
  return false;
}

// One connection end of client mode. With --follow-newconn it owns the second client it starts in
// next_, which keeps that client alive.
class Client final : public IClientProcMsgEventHandler {
 public:
  Client(const Options& options, std::string name) : options_(options), name_(std::move(name)) {}

  // A new library object is made for each call. The handler is added before Connect so every event
  // reaches this instance. The call counts as started only when Connect returns 1.
  bool Connect(const std::string& suffix) {
    object_ = CreateClientProcMsgObject();
    if (!object_) return false;
    object_->Initialize();
    object_->AddEvent(this);
    return object_->Connect(suffix.c_str(), options_.timeout) == 1;
  }

  // The newconn request carries an empty payload. The oversized message is sent in addition to the
  // request when both flags are set.
  void OnConnectSucc(IClientProcMsgObject* object) override {
    Log(name_ + " connected");
    if (options_.request_newconn) {
      const auto request = lumora::EncodePlatformMessage(lumora::CS_REQUEST_NEWCONN, nullptr, 0);
      object->SendMsg(static_cast<unsigned>(request.size()),
                      reinterpret_cast<const char*>(request.data()));
    }
    if (options_.send_oversized) {
      // The payload is one byte more than kPlatformPayloadCapacity: a capacity of 100 would give
      // 101 'o' bytes.
      const std::string payload(lumora::kPlatformPayloadCapacity + 1, 'o');
      const auto message = lumora::EncodePlatformMessage(lumora::SC_HALL_PARAM, payload);
      object->SendMsg(static_cast<unsigned>(message.size()),
                      reinterpret_cast<const char*>(message.data()));
    }
  }
  void OnConnectFailed(IClientProcMsgObject*, unsigned int code) override {
    Log(name_ + " failed " + std::to_string(code));
    PostQuitMessage(2);
  }
  void OnConnectionDestroy(IClientProcMsgObject*) override {
    Log(name_ + " broken");
    PostQuitMessage(3);
  }
  void OnReceiveMsg(IClientProcMsgObject* object, unsigned int length, const char* data) override {
    // Commands also restart the watchdog, since any message counts as activity.
    ResetWatchdog();
    const std::string text(data, length);
    if (HandleCommand(object, text)) return;
    Log(name_ + " message " + Describe(data, length));
    // The echo runs before the newconn check, so an SC_RESPONSE_NEWCONN is echoed back as well.
    if (options_.echo) object->SendMsg(length, data);
    PlatformMessage message;
    if (options_.follow_newconn &&
        lumora::ParsePlatformMessage(reinterpret_cast<const uint8_t*>(data), length, message) ==
            lumora::PlatformParse::kOk &&
        message.type == lumora::SC_RESPONSE_NEWCONN) {
      // The second client clears both newconn flags so it cannot start a third. A further response
      // replaces next_ and destroys the earlier second client.
      if (auto parameter = lumora::ConnectionParameter(message)) {
        next_.reset(new Client(options_, "second"));
        next_->options_.request_newconn = false;
        next_->options_.follow_newconn = false;
        // A failed start is only logged here. Later events of the second client can still end the
        // process with 2 or 3.
        if (!next_->Connect(*parameter)) Log("second connect returned 0");
      }
    }
  }

 private:
  Options options_;
  std::string name_;
  IClientProcMsgObject* object_ = nullptr;
  std::unique_ptr<Client> next_;
};

class Server final : public IServerProcMsgEventHandler {
 public:
  explicit Server(const Options& options) : options_(options) {}

  // The order matters: CreateConnection fills the suffix, which counts as success only at 0; the
  // suffix is published to the file; only then is Connect called, so the other side can learn the
  // name while this side connects.
  bool Start() {
    object_ = CreateServerProcMsgObject();
    if (!object_) return false;
    object_->Initialize();
    object_->AddEvent(this);
    char suffix[64] = {};
    if (object_->CreateConnection(suffix, sizeof suffix) != 0) return false;
    // The suffix file appears whole or not at all.
    const std::string temporary = options_.suffix_file + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return false;
    std::fputs(suffix, file);
    std::fclose(file);
    if (!MoveFileExA(temporary.c_str(), options_.suffix_file.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      return false;
    }
    return object_->Connect(options_.timeout) == 1;
  }

  void OnConnectSucc(IServerProcMsgObject*) override { Log("server connected"); }
  void OnConnectFailed(IServerProcMsgObject*, unsigned int code) override {
    Log("server failed " + std::to_string(code));
    PostQuitMessage(2);
  }
  void OnConnectionDestroy(IServerProcMsgObject*) override {
    Log("server broken");
    PostQuitMessage(3);
  }
  void OnReceiveMsg(IServerProcMsgObject* object, unsigned int length, const char* data) override {
    ResetWatchdog();
    if (HandleCommand(object, std::string(data, length))) return;
    Log("server message " + Describe(data, length));
    if (options_.echo) object->SendMsg(length, data);
  }

 private:
  Options options_;
  IServerProcMsgObject* object_ = nullptr;
};

// argv[0] is skipped. Each argument is converted to the ANSI code page through a 1024-byte buffer.
std::vector<std::string> Arguments() {
  std::vector<std::string> out;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; i < count; ++i) {
    char buffer[1024] = {};
    WideCharToMultiByte(CP_ACP, 0, wide[i], -1, buffer, sizeof buffer, nullptr, nullptr);
    out.emplace_back(buffer);
  }
  LocalFree(wide);
  return out;
}

// "PROCPARA=<value>" anywhere in an argument, up to a comma, or the
// argument itself.
std::string SuffixFrom(const std::string& argument) {
  const std::string key = "PROCPARA=";
  const size_t at = argument.find(key);
  if (at == std::string::npos) return argument;
  const size_t start = at + key.size();
  const size_t end = argument.find(',', start);
  return argument.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

int main() {
  Options options;
  const std::vector<std::string> args = Arguments();
  // A value flag takes the next argument only when one exists. The first other argument becomes
  // the mode. After that, an argument sets the suffix if none is set yet or if it contains
  // PROCPARA=. A PROCPARA argument therefore overrides an earlier plain suffix, while a second
  // plain argument is ignored.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    if (a == "--log" && has_value) {
      options.log = args[++i];
    } else if (a == "--suffix-file" && has_value) {
      options.suffix_file = args[++i];
    } else if (a == "--timeout" && has_value) {
      options.timeout = static_cast<unsigned>(std::stoul(args[++i]));
    } else if (a == "--echo") {
      options.echo = true;
    } else if (a == "--request-newconn") {
      options.request_newconn = true;
    } else if (a == "--follow-newconn") {
      options.follow_newconn = true;
    } else if (a == "--send-oversized") {
      options.send_oversized = true;
    } else if (options.mode.empty()) {
      options.mode = a;
    } else if (options.suffix.empty() || a.find("PROCPARA=") != std::string::npos) {
      options.suffix = SuffixFrom(a);
    }
  }
  if (!options.log.empty()) log_file = std::fopen(options.log.c_str(), "ab");

  // The early returns are 5 for a failed DllInitialize, 6 for a failed server start and 7 for an
  // unknown mode. They skip DllFinalize and the exit log line.
  if (!DllInitialize()) return 5;
  // The watchdog is started before connecting, so a peer that never shows up still ends the
  // process with 9.
  ResetWatchdog();
  std::unique_ptr<Client> client;
  std::unique_ptr<Server> server;
  if (options.mode == "client") {
    Log("client suffix " + options.suffix);
    client.reset(new Client(options, "client"));
    client->Connect(options.suffix);  // failures arrive as events
  } else if (options.mode == "server") {
    server.reset(new Server(options));
    if (!server->Start()) return 6;
  } else {
    std::fprintf(stderr, "usage: procmsg_peer client|server ...\n");
    return 7;
  }

  // The value stays 9 when the loop ends through the watchdog or a GetMessageW error.
  int exit_code = 9;
  MSG message;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      exit_code = static_cast<int>(message.wParam);
      break;
    }
    if (got < 0) break;
    // The watchdog is the only timer this file sets without a window.
    if (message.message == WM_TIMER && message.hwnd == nullptr) {
      Log("watchdog");
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  DllFinalize();
  Log("exit " + std::to_string(exit_code));
  if (log_file) std::fclose(log_file);
  return exit_code;
}
