// A platform host built the way hosts of ZapnetProcMsgHelper.dll usually are:
// with the other common Windows C++ ABI (clang++ --target=i686-pc-windows-msvc,
// where a virtual destructor takes one table slot), no C runtime, no header of
// ours. Every interface below is declared here from the library's slot
// tables; were it taken from our header, a table that only matches g++ would
// pass unnoticed.
//
// It loads the library by name and, twice in one process (a flag that only
// holds for the first run would show on the second):
//   - connects a server object and a client object of its own, exchanges a
//     message each way, sees a failed connect reported with its code, and
//     releases both;
//   - drives the local socket server through all eight slots with a
//     loopback client, and ends it through slot 0 (the destructor's place),
//     once from inside its own message event and once from outside;
//   - and its own Log.dll (log.cpp, the same ABI), to which the library
//     hands its log lines through the logger's ninth slot.
// One line per check on the standard output; exit code 0 when every check
// passed, 1 when one failed, 2 when the library or an export is missing.

#include "helper_interfaces.h"
#include "win32_imports.h"

extern "C" {
// What the compiler expects of a C runtime.
int _fltused = 0;
// A call through a pure-virtual slot ends the process with code 3. This keeps it apart from the 0,
// 1 and 2 that PeerMain uses.
int __cdecl _purecall() {
  ExitProcess(3);
  return 0;
}
// The compiler may emit calls to memset and memcpy for zeroed arrays and struct copies, and no C
// runtime supplies them. Writing through a volatile pointer keeps the loop from being recognised
// as a memset and compiled into a call to this same function.
void* __cdecl memset(void* target, int value, size_t length) {
  volatile unsigned char* out = static_cast<unsigned char*>(target);
  while (length--) *out++ = static_cast<unsigned char>(value);
  return target;
}
// Copies byte by byte from the start. Overlapping ranges are not handled, so callers must pass
// disjoint buffers.
void* __cdecl memcpy(void* target, const void* source, size_t length) {
  volatile unsigned char* out = static_cast<unsigned char*>(target);
  const unsigned char* in = static_cast<const unsigned char*>(source);
  while (length--) *out++ = *in++;
  return target;
}
}

namespace {

// ---- Output and small helpers ---------------------------------------------

int failures = 0;

// The length is counted by hand because there is no strlen. The text goes straight to the standard
// output handle (-11) without buffering, and write errors are ignored.
void Print(const char* text) {
  DWORD length = 0;
  while (text[length]) ++length;
  DWORD written = 0;
  WriteFile(GetStdHandle(static_cast<DWORD>(-11)), text, length, &written, nullptr);
}

// Fills the digits from the end backwards, so no reversal is needed. Twelve bytes hold the ten
// digits of any 32-bit unsigned plus the terminator. Example: 407 stores '7', '0' and '4' at
// indexes 10, 9 and 8, then prints from index 8.
void PrintNumber(unsigned value) {
  char digits[12];
  int at = 11;
  digits[at] = '\0';
  // A do-while is used so that 0 still prints a single "0".
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  Print(digits + at);
}

// These prefix every Check line. Round 0 leaves out the ", round N" part, which the final log
// checks use.
const char* stage = "";
int round_number = 0;

void Check(bool ok, const char* what) {
  // "ok" is padded to the width of "FAILED " so the stage names line up in the output.
  Print(ok ? "ok     " : "FAILED ");
  Print(stage);
  if (round_number > 0) {
    Print(", round ");
    PrintNumber(static_cast<unsigned>(round_number));
  }
  Print(": ");
  Print(what);
  Print("\n");
  // The failure count decides the exit code in PeerMain.
  if (!ok) ++failures;
}

// Returns true only when the first length bytes match and text ends exactly there. So "from gam"
// with length 8 fails against "from game" at the final terminator test.
bool Same(const char* bytes, unsigned length, const char* text) {
  unsigned i = 0;
  for (; i < length; ++i) {
    if (text[i] != bytes[i]) return false;
  }
  return text[i] == '\0';
}

void Copy(char* target, unsigned capacity, const char* source, unsigned length) {
  // Keeps at most capacity - 1 bytes and always terminates, so capacity must be at least 1.
  // Example: 70 bytes into a 64-byte buffer keeps 63.
  if (length >= capacity) length = capacity - 1;
  for (unsigned i = 0; i < length; ++i) target[i] = source[i];
  target[length] = '\0';
}

// All queued messages are dispatched before each test of done(), so handlers raised by those
// messages have already run when it is checked. Between passes it waits at most 20 ms for new
// input. The unsigned tick subtraction stays correct when GetTickCount wraps.
template <class Done>
bool PumpUntil(Done done, DWORD timeout_ms = 5000) {
  const DWORD start = GetTickCount();
  for (;;) {
    Msg message;
    while (PeekMessageA(&message, nullptr, 0, 0, 1 /* PM_REMOVE */)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    // Returns false only once timeout_ms has passed without done() holding.
    if (done()) return true;
    if (GetTickCount() - start >= timeout_ms) return false;
    MsgWaitForMultipleObjects(0, nullptr, 0, 20, 0x04FF /* QS_ALLINPUT */);
  }
}

// Dispatches for the full duration, so that late events can arrive before a check that expects
// none.
void PumpFor(DWORD duration_ms) {
  PumpUntil([] { return false; }, duration_ms);
}

// ---- Pipe objects ----------------------------------------------------------

template <class Object, class Handler>
class Recorder final : public Handler {
 public:
  // Each callback records which object it was called for and counts its calls. The checks can then
  // tell both the object and how many times each event came.
  void OnConnectSucc(Object* object) override {
    last_object = object;
    ++connected;
  }
  void OnConnectFailed(Object* object, unsigned code) override {
    last_object = object;
    ++failed;
    failure = code;
  }
  void OnConnectionDestroy(Object* object) override {
    last_object = object;
    ++destroyed;
  }
  // Copy cuts the text to 63 bytes, but message_length keeps the true length for Same.
  void OnReceiveMsg(Object* object, unsigned length, const char* data) override {
    last_object = object;
    ++messages;
    message_length = length;
    Copy(message, sizeof message, data, length);
  }

  Object* last_object = nullptr;
  int connected = 0;
  int failed = 0;
  unsigned failure = 0;
  int destroyed = 0;
  int messages = 0;
  unsigned message_length = 0;
  char message[64] = {};
};

using ServerEvents = Recorder<IServerProcMsgObject, IServerProcMsgEventHandler>;
using ClientEvents = Recorder<IClientProcMsgObject, IClientProcMsgEventHandler>;

// Order matters here. The server writes its pipe suffix and starts waiting before the client
// connects with that same suffix. The client's OnConnectSucc has run by the time Connect returns,
// while the server's arrives only through pumping.
void RunPipeObjects(const Library& library) {
  stage = "pipe objects";
  Check(library.initialize() != 0, "DllInitialize");
  ServerEvents server_events;
  ClientEvents client_events;
  IServerProcMsgObject* server = library.create_server();
  Check(server != nullptr, "CreateServerProcMsgObject");
  if (!server) return;
  Check(server->Initialize() == 1, "server initialise (slot 0)");
  server->AddEvent(&server_events);
  // Slot 1 writes the connection suffix here, and the client's Connect reuses this exact string.
  char suffix[64] = {};
  Check(server->CreateConnection(suffix, sizeof suffix) == 0 && suffix[0] == '_' &&
            suffix[1] == 'p' && suffix[2] == '_',
        "server create connection (slot 1) writes \"_p_<tick>\"");
  Check(server->Connect(5000) == 1, "server connect (slot 2) starts waiting");

  IClientProcMsgObject* client = library.create_client();
  Check(client != nullptr, "CreateClientProcMsgObject");
  if (!client) return;
  Check(client->Initialize() == 1, "client initialise (slot 0)");
  client->AddEvent(&client_events);
  Check(client->Connect(suffix, 3000) == 1, "client connect (slot 1)");
  Check(client_events.connected == 1 && client_events.last_object == client,
        "client handler slot 0 (OnConnectSucc) with the client object");
  Check(PumpUntil([&] { return server_events.connected == 1; }),
        "server handler slot 0 (OnConnectSucc)");
  Check(server_events.last_object == server, "... with the server object");
  Check(server->IsConnected() == 1 && client->IsConnected() == 1, "is connected (slots 4, 3)");

  // Length 9 is the byte count of each text without its terminator.
  Check(client->SendMsg(9, "from game") == 0, "client send (slot 4)");
  Check(server->SendMsg(9, "from host") == 0, "server send (slot 5)");
  Check(PumpUntil([&] { return server_events.messages == 1 && client_events.messages == 1; }),
        "both messages arrive (handler slot 3, OnReceiveMsg)");
  Check(Same(server_events.message, server_events.message_length, "from game") &&
            server_events.last_object == server,
        "the server got \"from game\"");
  Check(Same(client_events.message, client_events.message_length, "from host") &&
            client_events.last_object == client,
        "the client got \"from host\"");

  ClientEvents stray_events;
  IClientProcMsgObject* stray = library.create_client();
  Check(stray != nullptr && stray->Initialize() == 1, "a second client object");
  if (!stray) return;
  stray->AddEvent(&stray_events);
  // No server created this pipe. The failure is reported through OnConnectFailed before Connect
  // returns, as the next check reads it without pumping.
  Check(stray->Connect("_p_nobody_listens", 200) == 0, "connect to a missing pipe fails");
  Check(stray_events.failed == 1 && stray_events.failure == 12 && stray_events.last_object == stray,
        "handler slot 1 (OnConnectFailed) with code 12");
  stray->RemoveEvent(&stray_events);
  Check(library.release_client(stray) != 0, "release of the unconnected client");

  // The server goes first; the client sees its connection end.
  server->RemoveEvent(&server_events);
  // The server is released first so that the connected client observes its end.
  Check(library.release_server(server) != 0, "ReleaseServerProcMsgObject");
  Check(PumpUntil([&] { return client_events.destroyed == 1; }),
        "client handler slot 2 (OnConnectionDestroy) once the server is released");
  Check(client->IsConnected() == 0, "the client is no longer connected");
  // The server handler was removed before release, so its destroyed count must stay 0.
  Check(server_events.destroyed == 0, "the removed server handler heard nothing more");
  client->RemoveEvent(&client_events);
  Check(library.release_client(client) != 0, "ReleaseClientProcMsgObject");
  // Dispatches any messages left over from the releases before DllFinalize.
  PumpFor(50);
  // Paired with initialize at the top. Both run in each round, so the second round exercises a
  // library that was finalized and then initialized again.
  library.finalize();
}

// ---- Local socket server ---------------------------------------------------

class SocketEvents final : public ILocalSocketServerEventHandler {
 public:
  void OnClientAccepted() override { ++accepted; }
  void OnClientClosed() override { ++closed; }
  // Reads body[length], which relies on the server's buffer holding a byte past the body. When
  // end_inside is set, it is cleared first so the server is destroyed only once, through slot 0
  // from inside its own event.
  void OnMessageReceived(unsigned length, const char* body) override {
    ++messages;
    zero_after_body = body[length] == '\0';
    Copy(message, sizeof message, body, length);
    message_length = length;
    if (end_inside) {
      ILocalSocketServer* doomed = end_inside;
      end_inside = nullptr;
      doomed->~ILocalSocketServer();  // slot 0, from inside the server's event
    }
  }

  int accepted = 0;
  int closed = 0;
  int messages = 0;
  bool zero_after_body = false;
  unsigned message_length = 0;
  char message[64] = {};
  ILocalSocketServer* end_inside = nullptr;
};

// Returns ~0 (INVALID_SOCKET) on failure. The 3-second receive timeout keeps Receive and Ended
// from blocking forever. The port goes in high byte first, and the address is 127.0.0.1.
SOCKET ConnectLoopback(unsigned short port) {
  const SOCKET client = socket(2 /* AF_INET */, 1 /* SOCK_STREAM */, 6 /* IPPROTO_TCP */);
  if (client == static_cast<SOCKET>(~0u)) return client;
  const DWORD timeout_ms = 3000;
  setsockopt(client, 0xFFFF /* SOL_SOCKET */, 0x1006 /* SO_RCVTIMEO */,
             reinterpret_cast<const char*>(&timeout_ms), sizeof timeout_ms);
  SocketAddress address = {};
  address.family = 2;
  address.port[0] = static_cast<unsigned char>(port >> 8);
  address.port[1] = static_cast<unsigned char>(port);
  address.address[0] = 127;
  address.address[3] = 1;
  if (connect(client, &address, sizeof address) != 0) {
    closesocket(client);
    return static_cast<SOCKET>(~0u);
  }
  return client;
}

// True when nothing accepts on the port. This is used after slot 0 to show that the listening
// socket is gone.
bool ConnectionRefused(unsigned short port) {
  const SOCKET client = ConnectLoopback(port);
  if (client == static_cast<SOCKET>(~0u)) return true;
  closesocket(client);
  return false;
}

// A frame is a 4-byte big-endian length followed by the body. Only the low length byte is set, and
// the 68-byte buffer limits texts to 64 bytes. Example: "ping" sends 00 00 00 04 'p' 'i' 'n' 'g'.
bool SendFrame(SOCKET client, const char* text) {
  char frame[68];
  unsigned length = 0;
  while (text[length]) ++length;
  frame[0] = frame[1] = frame[2] = 0;
  frame[3] = static_cast<char>(length);
  for (unsigned i = 0; i < length; ++i) frame[4 + i] = text[i];
  return send(client, frame, static_cast<int>(length + 4), 0) == static_cast<int>(length + 4);
}

// Both frames go out in one send, so the server can receive them in a single read. The 32-byte
// buffer fits them only while the two texts total at most 24 bytes; "one" and "two" take 14 bytes.
bool SendTwoFramesAtOnce(SOCKET client, const char* first, const char* second) {
  char frames[32];
  unsigned at = 0;
  const char* const texts[] = {first, second};
  for (const char* text : texts) {
    unsigned length = 0;
    while (text[length]) ++length;
    frames[at++] = 0;
    frames[at++] = 0;
    frames[at++] = 0;
    frames[at++] = static_cast<char>(length);
    for (unsigned i = 0; i < length; ++i) frames[at++] = text[i];
  }
  return send(client, frames, static_cast<int>(at), 0) == static_cast<int>(at);
}

// True when exactly the bytes of expected (with its length) arrive.
bool Receive(SOCKET client, const char* expected, int length) {
  // recv may return fewer bytes than asked, so it loops. The 32-byte buffer caps length at 32.
  // Close, error or timeout all return false.
  char buffer[32];
  int got = 0;
  while (got < length) {
    const int n = recv(client, buffer + got, length - got, 0);
    if (n <= 0) return false;
    got += n;
  }
  for (int i = 0; i < length; ++i) {
    if (buffer[i] != expected[i]) return false;
  }
  return true;
}

bool Ended(SOCKET client) {
  char byte;
  // 0 means the server closed the connection in order. A timeout or error returns -1 and does not
  // count as ended.
  return recv(client, &byte, 1, 0) == 0;
}

// Runs twice per round with the flag swapped, so each round ends one server inside its event and
// one from outside.
void RunLocalSocketServer(const Library& library, bool end_inside_event) {
  stage = end_inside_event ? "local socket server, slot 0 inside its event"
                           : "local socket server, slot 0 from outside";
  // Port 0 lets the system pick a free port.
  const SocketServerPtr pointer = library.create_socket_server(0);
  ILocalSocketServer* server = pointer.object;
  Check(server != nullptr && pointer.control != nullptr,
        "CreateLocalSocketServerPtr returns the object and its control block");
  if (!server) return;
  unsigned short port = server->GetPort();
  Check(port != 0, "get port (slot 6): port 0 bound a free port");
  Check(server->GetWindow() != nullptr, "get window (slot 7)");
  Check(server->IsConnected() == 0, "is connected (slot 2): no client yet");
  Check(server->Send(1, "x") == 0, "send (slot 4) without a client fails");
  SocketEvents events;
  server->SetEventHandler(&events);  // slot 5

  SOCKET client = ConnectLoopback(port);
  Check(client != static_cast<SOCKET>(~0u), "a loopback client connects");
  Check(PumpUntil([&] { return events.accepted == 1; }), "handler slot 0 (client accepted)");
  Check(server->IsConnected() == 1, "is connected (slot 2)");
  Check(SendFrame(client, "ping") && PumpUntil([&] { return events.messages == 1; }),
        "handler slot 2 (message received)");
  Check(Same(events.message, events.message_length, "ping") && events.zero_after_body,
        "... \"ping\", followed by a zero byte");
  Check(server->Send(4, "pong") == 1, "send (slot 4)");
  Check(Receive(client, "\0\0\0\4pong", 8), "the client reads the length-prefixed \"pong\"");
  server->CloseClient();  // slot 3
  // Ended relies on the receive timeout, so a server that kept the connection open fails after 3
  // seconds instead of hanging.
  Check(server->IsConnected() == 0 && Ended(client), "close client (slot 3)");
  closesocket(client);
  // Pumps first so that any OnClientClosed raised by our own close has a chance to arrive before
  // the check.
  PumpFor(50);
  Check(events.closed == 0, "closing it ourselves raises no event");

  // Start(0) binds a fresh free port after the client was closed, so the port must be read again.
  Check(server->Start(0) == 1, "start (slot 1) listens anew");
  port = server->GetPort();
  Check(port != 0, "... on a free port");
  client = ConnectLoopback(port);
  Check(client != static_cast<SOCKET>(~0u) && PumpUntil([&] { return events.accepted == 2; }),
        "a client of the new port is accepted");
  // "ping" and "one" bring the message count to 2. The handler then destroys the server, so "two",
  // which arrived in the same read, must never be delivered.
  if (end_inside_event) {
    events.end_inside = server;
    Check(SendTwoFramesAtOnce(client, "one", "two"), "two frames in one write");
    Check(PumpUntil([&] { return events.messages == 2; }), "the first is delivered");
    PumpFor(100);
    Check(events.messages == 2 && Same(events.message, events.message_length, "one"),
          "nothing is delivered after slot 0 ran inside the event");
  } else {
    // An explicit destructor call dispatches through table slot 0, the single destructor slot in
    // this ABI.
    server->~ILocalSocketServer();  // slot 0
  }
  Check(Ended(client), "slot 0 closed the client");
  closesocket(client);
  // The old port must refuse connections, which shows the listening socket was closed too.
  Check(ConnectionRefused(port), "slot 0 closed the listening socket");
  PumpFor(50);
  Check(events.closed == 0, "and raised no event");
}

// The host's logging module, loaded before the library logs anything:
// msvc_abi_log\Log.dll beside this program, built with this ABI too.
typedef int(__cdecl* CountFn)();
// Holds the two counter exports of Log.dll. The logger itself is reached only by the library.
struct HostLog {
  CountFn calls;
  CountFn faults;
};

// Replaces this executable's file name with the relative DLL path, so the lookup does not depend
// on the current directory. Paths of 260 characters or more are refused. At most 259 + 21 bytes
// are written, which fits the 300-byte buffer.
bool LoadHostLog(HostLog& log) {
  char path[300];
  const DWORD length = GetModuleFileNameA(nullptr, path, 260);
  if (length == 0 || length >= 260) return false;
  DWORD folder = length;
  while (folder > 0 && path[folder - 1] != '\\' && path[folder - 1] != '/') --folder;
  const char name[] = "msvc_abi_log\\Log.dll";
  for (DWORD i = 0; i < sizeof name; ++i) path[folder + i] = name[i];
  HMODULE module = LoadLibraryA(path);
  if (!module) return false;
  log.calls = reinterpret_cast<CountFn>(GetProcAddress(module, "LogCalls"));
  log.faults = reinterpret_cast<CountFn>(GetProcAddress(module, "LogFaults"));
  return log.calls && log.faults;
}

// Resolves all seven exports by name. A missing DLL or any missing export returns false, which
// PeerMain turns into exit code 2.
bool Load(Library& library) {
  HMODULE module = LoadLibraryA("ZapnetProcMsgHelper.dll");
  if (!module) return false;
  library.create_server =
      reinterpret_cast<CreateServerFn>(GetProcAddress(module, "CreateServerProcMsgObject"));
  library.create_client =
      reinterpret_cast<CreateClientFn>(GetProcAddress(module, "CreateClientProcMsgObject"));
  library.release_server =
      reinterpret_cast<ReleaseServerFn>(GetProcAddress(module, "ReleaseServerProcMsgObject"));
  library.release_client =
      reinterpret_cast<ReleaseClientFn>(GetProcAddress(module, "ReleaseClientProcMsgObject"));
  library.create_socket_server =
      reinterpret_cast<CreateSocketServerFn>(GetProcAddress(module, "CreateLocalSocketServerPtr"));
  library.initialize = reinterpret_cast<DllInitializeFn>(GetProcAddress(module, "DllInitialize"));
  library.finalize = reinterpret_cast<DllFinalizeFn>(GetProcAddress(module, "DllFinalize"));
  return library.create_server && library.create_client && library.release_server &&
         library.release_client && library.create_socket_server && library.initialize &&
         library.finalize;
}

}  // namespace

// There is no C runtime, so this is the entry point and it ends only through ExitProcess. Setup
// runs in order: the host log, then the library, then Winsock. Any setup failure exits with 2
// before a single check runs.
extern "C" void __cdecl PeerMain() {
  HostLog log = {};
  if (!LoadHostLog(log)) {
    Print("FAILED: msvc_abi_log\\Log.dll or one of its exports is missing\n");
    ExitProcess(2);
  }
  Library library = {};
  if (!Load(library)) {
    Print("FAILED: ZapnetProcMsgHelper.dll or one of its exports is missing\n");
    ExitProcess(2);
  }
  char winsock_data[512];
  // Winsock has to be started before ConnectLoopback calls socket.
  if (WSAStartup(0x0202, winsock_data) != 0) {
    Print("FAILED: WSAStartup\n");
    ExitProcess(2);
  }
  // Two full rounds show any state that holds only the first time.
  for (round_number = 1; round_number <= 2; ++round_number) {
    RunPipeObjects(library);
    RunLocalSocketServer(library, round_number == 1);
    RunLocalSocketServer(library, round_number == 2);
  }
  stage = "host log module";
  // Round 0 drops the round suffix from the closing lines.
  round_number = 0;
  Check(log.calls() > 0, "the library's lines reached Log.dll's ninth operation");
  Check(log.faults() == 0, "every one as (0, \"\", \"ZapnetMicroClient: ...\\n\", 50)");
  Print(failures ? "FAILED checks: " : "all checks passed\n");
  if (failures) {
    PrintNumber(static_cast<unsigned>(failures));
    Print("\n");
  }
  // Exit code 1 means at least one check failed.
  ExitProcess(failures ? 1 : 0);
}
