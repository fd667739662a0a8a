// demohost: a small platform host for trying the game side by hand and in
// tests. It loads ZapnetProcMsgHelper.dll like any host, creates a
// connection, starts the game program with "PROCPARA=" and the connection
// parameter, and once the game is connected runs commands from its command
// line or a script. Every event goes to the log, one line each.
//
//   demohost [options] [--] PROGRAM [ARGS...]
//   demohost [options] --no-start
//
//   --dll PATH        helper library (default "ZapnetProcMsgHelper.dll")
//   --log FILE        append the log here as well as to stdout
//   --script FILE     commands, one per line (see host_script.h)
//   --do "COMMAND"    a command; may be repeated, runs after the script
//   --params TEXT     parameter text put before PROCPARA= for the game
//   --timeout MS      how long each connection waits for the game (60000)
//   --newconn answer|refuse|ignore   reply to CS_REQUEST_NEWCONN (answer)
//   --max-time MS     end after this long whatever happens (exit 1)
//   --no-start        start nothing; print the parameter and wait
//
// Exit status: 0 after "quit", or when the script is done and no
// connection is left; 1 a "waitfor" or --max-time ran out; 2 the first
// connection failed; 3 the library or the program could not be started;
// 4 bad arguments.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZapnetProcMsgHelper.h"
#include "host_script.h"
#include "platform_message.h"

namespace lumora::demohost {
namespace {

// Converts in two passes: the first call returns the wide length needed, the second fills a string
// of exactly that size; empty input returns early because a zero length makes the call fail.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return L"";
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(length, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], length);
  return out;
}

// The same two-pass conversion in the other direction, used on the command-line arguments.
std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return "";
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(length, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &out[0], length,
                      nullptr, nullptr);
  return out;
}

std::string ReadText(const std::string& path) {
  std::string out;
  // The path is widened so names outside the ANSI code page open; a missing or unreadable file
  // gives an empty string, which Main reports as an error.
  FILE* file = _wfopen(Wide(path).c_str(), L"rb");
  if (!file) return out;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, got);
  std::fclose(file);
  return out;
}

// Everything Main parsed from the command line; Host keeps its own copy.
struct Options {
  std::string dll = "ZapnetProcMsgHelper.dll";
  std::string log;
  std::string params;
  std::string program;
  std::vector<std::string> program_args;
  std::vector<Command> commands;
  NewConnPolicy policy = NewConnPolicy::kAnswer;
  unsigned timeout = 60000;
  // 0 means no limit, since Tick checks the limit only when it is nonzero.
  unsigned max_time = 0;
  bool start = true;
};

// The library as a host sees it: loaded by name, reached through exports.
struct Library {
  HMODULE module = nullptr;
  CreateServerProcMsgObjectFn create_server = nullptr;
  ReleaseServerProcMsgObjectFn release_server = nullptr;
  DllInitializeFn initialize = nullptr;
  DllFinalizeFn finalize = nullptr;

  // Load succeeds only when the module and all four exports are found.
  bool Load(const std::string& path) {
    module = LoadLibraryW(Wide(path).c_str());
    if (!module) return false;
    // The cast through void* turns the FARPROC into the export's function type.
    create_server = reinterpret_cast<CreateServerProcMsgObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "CreateServerProcMsgObject")));
    release_server = reinterpret_cast<ReleaseServerProcMsgObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "ReleaseServerProcMsgObject")));
    initialize = reinterpret_cast<DllInitializeFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllInitialize")));
    finalize = reinterpret_cast<DllFinalizeFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllFinalize")));
    return create_server && release_server && initialize && finalize;
  }
};

class Host final : public IServerProcMsgEventHandler {
 public:
  // The start tick is the zero point for every log stamp and for --max-time.
  Host(const Options& options, Library& library)
      : options_(options), library_(library), policy_(options.policy), start_(GetTickCount64()) {
    // Appended in binary mode, so earlier runs stay in the file and lines end in a bare newline;
    // if opening fails, the log goes only to stdout.
    if (!options.log.empty()) log_file_ = _wfopen(Wide(options.log).c_str(), L"ab");
  }
  ~Host() {
    if (log_file_) std::fclose(log_file_);
    if (game_) CloseHandle(game_);
  }

  void Log(const std::string& text) {
    char stamp[32];
    // Milliseconds since the host started, padded to six places: 1234 ms gives "  1234 ".
    std::snprintf(stamp, sizeof stamp, "%6llu ",
                  static_cast<unsigned long long>(GetTickCount64() - start_));
    const std::string line = stamp + text + "\n";
    std::fputs(line.c_str(), stdout);
    // Both streams are flushed after each line so anything reading the output sees every event as
    // it is logged.
    std::fflush(stdout);
    if (log_file_) {
      std::fputs(line.c_str(), log_file_);
      std::fflush(log_file_);
    }
  }

  // Makes the first connection and starts the game with it.
  bool Begin() {
    // The first connection is numbered 1, and OnConnectFailed ends the host with exit 2 only for
    // that number.
    Connection* first = NewConnection();
    if (!first) return false;
    if (!options_.start) {
      // With --no-start the parameter is printed for a game started by hand; the script still
      // starts once that game connects.
      std::printf("PROCPARA=%s\n", first->suffix.c_str());
      std::fflush(stdout);
      return true;
    }
    const std::string line =
        GameCommandLine(options_.program, options_.program_args, options_.params, first->suffix);
    std::wstring command = Wide(line);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // CreateProcessW may write into its command-line buffer, so a mutable wide copy is passed.
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
      Log("start failed, error " + std::to_string(GetLastError()) + ": " + line);
      return false;
    }
    // The thread handle is not needed; the process handle is kept so Tick can see the game exit.
    CloseHandle(info.hThread);
    game_ = info.hProcess;
    Log("started " + line);
    return true;
  }

  // Runs the script and watches the game; false when the host should end
  // (exit_code set).
  bool Tick() {
    if (done_) return false;
    const ULONGLONG now = GetTickCount64();
    // Checked before everything else, so a script stuck in a wait still ends with exit 1.
    if (options_.max_time && now - start_ >= options_.max_time)
      return Finish(1, "max time reached");
    // A zero timeout only polls; the handle is then closed and cleared, so the exit is logged
    // once.
    if (game_ && WaitForSingleObject(game_, 0) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(game_, &code);
      Log("game exited with " + std::to_string(code));
      CloseHandle(game_);
      game_ = nullptr;
    }
    // Until the first connection succeeds the script does not run, though the checks above already
    // do.
    if (!script_started_) return true;
    while (next_ < options_.commands.size()) {
      const Command& command = options_.commands[next_];
      if (command.kind == Command::kWait) {
        // wait_until_ of 0 means no wait is running; it is set on the first tick that reaches the
        // command, so "wait 500" begun at tick 1000 lets the script go on at the first tick at or
        // after 1500.
        if (!wait_until_) {
          wait_until_ = now + command.milliseconds;
          Log("script: " + command.text);
        }
        if (now < wait_until_) return true;
        wait_until_ = 0;
      } else if (command.kind == Command::kWaitFor) {
        // Events that came before the wait began count too: a reply can be
        // faster than the script.
        const std::string key = Key(command);
        if (!wait_until_) {
          wait_until_ = now + command.milliseconds;
          Log("script: " + command.text);
        }
        // Count is the number of matching events so far and consumed_ how many earlier waits used
        // up; with 2 counted and 1 consumed, the wait is met at once and takes the second.
        if (Count(command) <= consumed_[key]) {
          if (now < wait_until_) return true;
          return Finish(1, "timed out: " + command.text);
        }
        // Each wait uses up one event, so two waits for "connected" need two connections.
        ++consumed_[key];
        wait_until_ = 0;
      } else if (!Run(command)) {
        return false;
      }
      ++next_;
    }
    // Script done: stay while a connection is up or waiting, or the game runs.
    for (const auto& connection : connections_) {
      // A waiting connection may still connect, so it keeps the host running too.
      if (connection->state == State::kWaiting || connection->state == State::kConnected) {
        return true;
      }
    }
    if (game_) return true;
    // Exit 0 only when the script has run out, no connection is waiting or up, and the game
    // process has ended.
    return Finish(0, "no connection left");
  }

  int ExitCode() const { return exit_code_; }

  void Shutdown() {
    for (auto& connection : connections_) {
      // Handlers are removed before Disconnect and release, the reverse of the AddEvent then
      // Connect order in NewConnection.
      connection->object->RemoveEvent(this);
      connection->object->Disconnect();
      library_.release_server(connection->object);
    }
    connections_.clear();
  }

  // ---- events ----------------------------------------------------------

  void OnConnectSucc(IServerProcMsgObject* object) override {
    Connection* connection = Find(object);
    connection->state = State::kConnected;
    ++connected_count_;
    Log(Name(connection) + " connected");
    if (!script_started_) {
      // What happened before the script does not satisfy its waits.
      script_started_ = true;
      // connected_count_ is already 1 here, so a first "waitfor connected" in the script needs a
      // second connection.
      consumed_["connected"] = connected_count_;
      consumed_["broken"] = broken_count_;
      consumed_["message"] = message_count_;
      // All 256 per-type keys are set, the same range type_counts_ keeps.
      for (int type = 0; type < 256; ++type) {
        consumed_["message " + std::to_string(type)] = type_counts_[type];
      }
      Log("script starts");
    }
  }

  void OnConnectFailed(IServerProcMsgObject* object, unsigned int code) override {
    Connection* connection = Find(object);
    connection->state = State::kFailed;
    Log(Name(connection) + " connect failed " + std::to_string(code));
    // Only the first connection's failure ends the host; failures of connections made for
    // CS_REQUEST_NEWCONN are just logged.
    if (connection->number == 1) Finish(2, "the game never connected");
  }

  void OnConnectionDestroy(IServerProcMsgObject* object) override {
    Connection* connection = Find(object);
    // broken_count_ counts only these events; a script "disconnect" marks connections broken
    // without raising it.
    connection->state = State::kBroken;
    ++broken_count_;
    Log(Name(connection) + " broken");
  }

  void OnReceiveMsg(IServerProcMsgObject* object, unsigned int length, const char* data) override {
    Connection* connection = Find(object);
    PlatformMessage message;
    const PlatformParse parse =
        ParsePlatformMessage(reinterpret_cast<const uint8_t*>(data), length, message);
    // Too-long and too-short messages are logged and dropped before any counter moves, so they
    // satisfy no wait.
    if (parse == PlatformParse::kTooLong) {
      Log(Name(connection) + " rejected a message: payload longer than " +
          std::to_string(kPlatformPayloadCapacity) + " bytes");
      return;
    }
    if (parse != PlatformParse::kOk) {
      Log(Name(connection) + " rejected a message: " + std::to_string(length) +
          " bytes, shorter than it announces");
      return;
    }
    ++message_count_;
    // Types of 256 and above count only toward the total, not toward a per-type key.
    if (message.type < 256) ++type_counts_[message.type];
    if (message.type == CS_REQUEST_NEWCONN) {
      Log(Name(connection) + " received CS_REQUEST_NEWCONN");
      AnswerNewConnection(connection);
    } else {
      Log(Name(connection) + " received type " + std::to_string(message.type) + " len " +
          std::to_string(message.payload.size()));
    }
  }

 private:
  enum class State { kWaiting, kConnected, kBroken, kFailed };
  struct Connection {
    int number = 0;
    IServerProcMsgObject* object = nullptr;
    std::string suffix;
    State state = State::kWaiting;
  };

  static std::string Name(const Connection* connection) {
    return "conn " + std::to_string(connection->number);
  }

  Connection* Find(IServerProcMsgObject* object) {
    for (auto& connection : connections_) {
      if (connection->object == object) return connection.get();
    }
    static Connection unknown;  // never: every object here is ours
    return &unknown;
  }

  Connection* NewConnection() {
    auto connection = std::make_unique<Connection>();
    // The number is taken before anything can fail, so a failed attempt leaves a gap in the log's
    // numbering.
    connection->number = ++connection_numbers_;
    connection->object = library_.create_server();
    if (!connection->object) {
      Log("CreateServerProcMsgObject returned null");
      return nullptr;
    }
    connection->object->Initialize();
    connection->object->AddEvent(this);
    // The buffer starts zeroed; CreateConnection fills it with the connection parameter, which the
    // game gets after PROCPARA= or, for a new connection, as the payload of SC_RESPONSE_NEWCONN.
    char suffix[128] = {};
    const int created = connection->object->CreateConnection(suffix, sizeof suffix);
    if (created != 0) {
      Log(Name(connection.get()) + " create connection failed " + std::to_string(created));
      library_.release_server(connection->object);
      return nullptr;
    }
    connection->suffix = suffix;
    // Only a result of 1 counts as started; any other value releases the object and no connection
    // is kept.
    if (connection->object->Connect(options_.timeout) != 1) {
      Log(Name(connection.get()) + " connect did not start");
      library_.release_server(connection->object);
      return nullptr;
    }
    Log(Name(connection.get()) + " created, parameter " + connection->suffix);
    // Connections are held by unique_ptr, so the Connection objects themselves stay put when the
    // vector grows.
    connections_.push_back(std::move(connection));
    return connections_.back().get();
  }

  void AnswerNewConnection(Connection* requester) {
    if (policy_ == NewConnPolicy::kIgnore) {
      Log(Name(requester) + " ignored CS_REQUEST_NEWCONN");
      return;
    }
    if (policy_ == NewConnPolicy::kRefuse) {
      Send(requester, SC_RESPONSE_NEWCONN_RUFUSE, "");
      Log(Name(requester) + " refused CS_REQUEST_NEWCONN");
      return;
    }
    IServerProcMsgObject* object = requester->object;  // connections_ may grow
    Connection* fresh = NewConnection();
    // Looked up again by its object, which Find matches on, after NewConnection may have grown
    // connections_.
    requester = Find(object);
    if (!fresh) {
      Send(requester, SC_RESPONSE_NEWCONN_RUFUSE, "");
      Log(Name(requester) + " refused CS_REQUEST_NEWCONN (no new connection)");
      return;
    }
    // The reply carries the new connection's parameter as its payload.
    Send(requester, SC_RESPONSE_NEWCONN, fresh->suffix);
    Log(Name(requester) + " answered CS_REQUEST_NEWCONN with " + Name(fresh) + " parameter " +
        fresh->suffix);
  }

  bool Send(Connection* connection, uint32_t type, const std::string& payload) {
    const auto bytes = EncodePlatformMessage(type, payload);
    const int result = connection->object->SendMsg(static_cast<unsigned>(bytes.size()),
                                                   reinterpret_cast<const char*>(bytes.data()));
    // Only PROCMSG_OK counts as sent; Run logs the result, and the script goes on either way.
    return result == PROCMSG_OK;
  }

  // The newest connection that is up: after a restart hand-over the game
  // lives there.
  Connection* Current() {
    // Walks from the back, so the newest connection wins even while an older one is still up.
    for (auto it = connections_.rbegin(); it != connections_.rend(); ++it) {
      if ((*it)->state == State::kConnected) return it->get();
    }
    return nullptr;
  }

  static std::string Key(const Command& command) {
    // A "waitfor message" with a type gets its own key, such as "message 7", so its waits are
    // counted apart from plain "message" waits.
    if (command.event != "message" || !command.event_type) return command.event;
    return "message " + std::to_string(*command.event_type);
  }

  uint64_t Count(const Command& command) const {
    if (command.event == "connected") return connected_count_;
    if (command.event == "broken") return broken_count_;
    if (command.event_type)
      return *command.event_type < 256 ? type_counts_[*command.event_type] : 0;
    return message_count_;
  }

  bool Run(const Command& command) {
    Log("script: " + command.text);
    switch (command.kind) {
      case Command::kSend: {
        Connection* connection = Current();
        if (!connection) {
          Log("no connection to send on");
          return true;
        }
        const bool sent = Send(connection, command.type, command.payload);
        Log(Name(connection) + (sent ? " sent " : " could not send ") +
            PlatformTypeName(command.type) + " len " + std::to_string(command.payload.size()));
        return true;
      }
      case Command::kNewConn:
        // Changes how later CS_REQUEST_NEWCONN messages are answered; requests already handled
        // keep their reply.
        policy_ = command.policy;
        return true;
      case Command::kDisconnect:
        // Every connection that is up or waiting is disconnected and marked broken, so once the
        // script is done only a running game keeps the host alive.
        for (auto& connection : connections_) {
          if (connection->state == State::kConnected || connection->state == State::kWaiting) {
            connection->object->Disconnect();
            connection->state = State::kBroken;
            Log(Name(connection.get()) + " disconnected");
          }
        }
        return true;
      case Command::kQuit:
        return Finish(0, "quit");
      case Command::kWait:
      case Command::kWaitFor:
        return true;
    }
    return true;
  }

  // Only the first reason is kept: a later Finish returns false without changing the exit code.
  bool Finish(int code, const std::string& why) {
    if (!done_) {
      done_ = true;
      exit_code_ = code;
      Log("end: " + why + " (exit " + std::to_string(code) + ")");
    }
    return false;
  }

  Options options_;
  Library& library_;
  NewConnPolicy policy_;
  ULONGLONG start_;
  FILE* log_file_ = nullptr;
  HANDLE game_ = nullptr;
  std::vector<std::unique_ptr<Connection>> connections_;
  int connection_numbers_ = 0;
  bool script_started_ = false;
  size_t next_ = 0;
  ULONGLONG wait_until_ = 0;
  std::map<std::string, uint64_t> consumed_;  // events already waited for
  uint64_t connected_count_ = 0;
  uint64_t broken_count_ = 0;
  uint64_t message_count_ = 0;
  uint64_t type_counts_[256] = {};
  bool done_ = false;
  int exit_code_ = 0;
};

// Every argument error goes through here and ends with exit 4.
int Usage(const std::string& problem) {
  std::fprintf(stderr,
               "demohost: %s\nusage: demohost [options] [--] PROGRAM [ARGS...]\n"
               "       demohost [options] --no-start\n",
               problem.c_str());
  return 4;
}

}  // namespace

int Main() {
  int count = 0;
  // The command line is split the Windows way and converted to UTF-8; the first entry, the host
  // itself, is skipped.
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8(wide[i]));
  LocalFree(wide);

  Options options;
  // Held back and appended after parsing, so --do commands run after all --script commands
  // whatever their order.
  std::vector<std::string> later;  // --do commands run after the script
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that needs a value but comes last falls through to the unknown-option error.
    const bool value = i + 1 < args.size();
    if (a == "--") {
      ++i;
      break;
    } else if (a == "--dll" && value) {
      options.dll = args[++i];
    } else if (a == "--log" && value) {
      options.log = args[++i];
    } else if (a == "--params" && value) {
      options.params = args[++i];
    } else if (a == "--do" && value) {
      later.push_back(args[++i]);
    } else if (a == "--script" && value) {
      std::string error;
      const std::string text = ReadText(args[++i]);
      // An empty script file is reported as unreadable.
      if (text.empty()) return Usage("cannot read script " + args[i]);
      // Each --script appends to the same command list, in the order given.
      if (!ParseScript(text, options.commands, error)) return Usage(args[i] + ": " + error);
    } else if (a == "--timeout" && value) {
      // strtoul gives 0 for text that is not a number; for --max-time that means no limit.
      options.timeout = static_cast<unsigned>(std::strtoul(args[++i].c_str(), nullptr, 10));
    } else if (a == "--max-time" && value) {
      options.max_time = static_cast<unsigned>(std::strtoul(args[++i].c_str(), nullptr, 10));
    } else if (a == "--newconn" && value) {
      const auto policy = ParsePolicy(args[++i]);
      if (!policy) return Usage("--newconn takes answer, refuse or ignore");
      options.policy = *policy;
    } else if (a == "--no-start") {
      options.start = false;
    } else if (a.rfind("--", 0) == 0) {
      return Usage("unknown option " + a);
    } else {
      // The first argument that does not start with "--" is the program; it and everything after
      // it go to the game.
      break;
    }
  }
  for (const auto& text : later) {
    std::string error;
    auto command = ParseCommand(text, error);
    if (!command) return Usage(error.empty() ? "empty --do" : error);
    options.commands.push_back(*command);
  }
  if (options.start) {
    if (i >= args.size()) return Usage("no program to start");
    options.program = args[i];
    options.program_args.assign(args.begin() + i + 1, args.end());
  }

  Library library;
  if (!library.Load(options.dll)) {
    std::fprintf(stderr, "demohost: cannot load %s or its exports\n", options.dll.c_str());
    return 3;
  }
  if (!library.initialize()) {
    std::fprintf(stderr, "demohost: DllInitialize failed\n");
    return 3;
  }

  // 3 stays if Begin fails, which covers a first connection that could not be made and a program
  // that could not be started.
  int exit_code = 3;
  {
    Host host(options, library);
    host.Log("loaded " + options.dll);
    if (host.Begin()) {
      // A timer with no window posts WM_TIMER with a null hwnd every 10 ms; those messages drive
      // Tick and are not dispatched.
      const UINT_PTR timer = SetTimer(nullptr, 0, 10, nullptr);
      MSG message;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr) {
          if (!host.Tick()) break;
          continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
        // Tick also runs after every dispatched message, so the script reacts right after an event
        // instead of waiting for the next timer.
        if (!host.Tick()) break;
      }
      KillTimer(nullptr, timer);
      exit_code = host.ExitCode();
    }
    // Shutdown runs even when Begin failed, releasing whatever connections were made.
    host.Shutdown();
    // Let the queued releases run before the library's last finalisation.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  // finalize runs after the Host's scope ends, so its destructor has already closed the log file
  // and the game handle.
  library.finalize();
  return exit_code;
}

}  // namespace lumora::demohost

int main() { return lumora::demohost::Main(); }
