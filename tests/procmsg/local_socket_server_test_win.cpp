// The local socket server behind CreateLocalSocketServerPtr, against real
// loopback clients.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZapnetProcMsgHelper.h"
#include "local_socket_server_win.h"
#include "procmsg_test_support.h"

namespace lumora::test {
namespace {

// Counts accept and close events and keeps each body. on_message lets a test act from inside the
// message event.
class Recorder final : public ILocalSocketServerEventHandler {
 public:
  void OnClientAccepted() override { ++accepted; }
  void OnClientClosed() override { ++closed; }
  void OnMessageReceived(unsigned int length, const char* body) override {
    // The server must place a zero byte right after each body.
    EXPECT_EQ('\0', body[length]);
    messages.emplace_back(body, length);
    if (on_message) on_message(messages.back());
  }
  int accepted = 0;
  int closed = 0;
  std::vector<std::string> messages;
  std::function<void(const std::string&)> on_message;
};

// A blocking loopback client with a receive time-out.
class Client {
 public:
  ~Client() { Close(); }
  bool Connect(unsigned short port) {
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // With a 3000 ms receive time-out, Receive and Ended on a silent connection return instead of
    // blocking.
    DWORD timeout = 3000;
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
               sizeof timeout);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(static_cast<int>(bytes.size()),
              send(socket_, bytes.data(), static_cast<int>(bytes.size()), 0));
  }
  // Exactly n bytes, or what came before the connection ended.
  std::string Receive(size_t n) {
    std::string out;
    while (out.size() < n) {
      char buffer[4096];
      const int got = recv(socket_, buffer,
                           static_cast<int>(std::min<size_t>(n - out.size(), sizeof buffer)), 0);
      // Stops on close, error or the receive time-out, returning what came so far.
      if (got <= 0) break;
      out.append(buffer, got);
    }
    return out;
  }
  // True when the server closed the connection (recv ends at once).
  bool Ended() {
    char byte;
    // An open but silent connection only times out after 3 s, so any other failed or zero recv
    // counts as ended.
    return recv(socket_, &byte, 1, 0) <= 0 && WSAGetLastError() != WSAETIMEDOUT;
  }
  void Close() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }

 private:
  SOCKET socket_ = INVALID_SOCKET;
};

std::string Frame(const std::string& body) {
  // Built by hand, independent of the server's own encoder: for example a body of 5 gives the
  // header 0,0,0,5.
  const uint32_t n = static_cast<uint32_t>(body.size());
  std::string out = {static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                     static_cast<char>(n >> 8), static_cast<char>(n)};
  return out + body;
}

class LocalSocketServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &data));
    // Port 0 lets the system choose a free port, and a non-zero GetPort shows it is listening.
    server_ = CreateLocalSocketServerPtr(0);
    ASSERT_TRUE(server_);
    ASSERT_NE(0, server_->GetPort());
    server_->SetEventHandler(&events_);
  }
  void TearDown() override {
    // The server is released before WSACleanup, so it closes its sockets while Winsock is still
    // started.
    server_.reset();
    WSACleanup();
  }

  // expected_accepts is the running total of accepts, so a second client waits for 2. The server
  // must report a client afterwards.
  void Accept(Client& client, int expected_accepts = 1) {
    ASSERT_TRUE(client.Connect(server_->GetPort()));
    ASSERT_TRUE(PumpUntil([&] { return events_.accepted == expected_accepts; }));
    ASSERT_EQ(1, server_->IsConnected());
  }

  boost::shared_ptr<ILocalSocketServer> server_;
  Recorder events_;
};

TEST_F(LocalSocketServerTest, PortZeroBindsAFreePortAndATakenPortFails) {
  EXPECT_TRUE(server_->GetWindow());
  EXPECT_EQ(0, server_->IsConnected());
  // With no client connected, Send returns 0.
  EXPECT_EQ(0, server_->Send(1, "x"));
  // A second server on a port already taken reports port 0, and Start on that port returns 0.
  auto second = CreateLocalSocketServerPtr(server_->GetPort());
  ASSERT_TRUE(second);
  EXPECT_EQ(0, second->GetPort());
  EXPECT_EQ(0, second->Start(server_->GetPort()));
}

TEST_F(LocalSocketServerTest, FramesArriveWhicheverWayTheyAreCut) {
  Client client;
  Accept(client);
  const std::string two = Frame("first") + Frame("second");
  const std::string split = Frame("split across reads");
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> expected;
  } const cases[] = {
      {"two frames in one read", {two}, {"first", "second"}},
      {"header split", {split.substr(0, 2), split.substr(2)}, {"split across reads"}},
      {"header then body", {split.substr(0, 4), split.substr(4)}, {"split across reads"}},
      {"body split",
       {split.substr(0, 7), split.substr(7, 5), split.substr(12)},
       {"split across reads"}},
      {"empty frame", {Frame("") + Frame("after")}, {"", "after"}},
      {"largest frame", {Frame(std::string(4099, 'L'))}, {std::string(4099, 'L')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events_.messages.clear();
    for (const auto& piece : c.pieces) {
      client.Send(piece);
      PumpFor(30);  // let each piece be its own read notification
    }
    ASSERT_TRUE(PumpUntil([&] { return events_.messages.size() == c.expected.size(); }));
    // The extra pumping catches any message beyond the expected count.
    PumpFor(20);
    EXPECT_EQ(c.expected, events_.messages);
  }
  EXPECT_EQ(0, events_.closed);
}

TEST_F(LocalSocketServerTest, SendPrefixesTheBigEndianLength) {
  Client client;
  Accept(client);
  EXPECT_EQ(1, server_->Send(5, "hello"));
  // The 5-byte body goes out after the header 0,0,0,5, 9 bytes in all.
  EXPECT_EQ(std::string("\0\0\0\5hello", 9), client.Receive(9));
  EXPECT_EQ(1, server_->Send(0, ""));
  EXPECT_EQ(std::string(4, '\0'), client.Receive(4));
}

TEST_F(LocalSocketServerTest, FrameLongerThanTheBufferClosesThatClient) {
  Client client;
  Accept(client);
  client.Send(Frame(std::string(4100, 'x')));
  ASSERT_TRUE(PumpUntil([&] { return events_.closed == 1; }));
  EXPECT_TRUE(events_.messages.empty());
  EXPECT_EQ(0, server_->IsConnected());
  EXPECT_TRUE(client.Ended());

  Client next;  // the server keeps listening
  Accept(next, 2);
  next.Send(Frame("ok"));
  ASSERT_TRUE(PumpUntil([&] { return events_.messages.size() == 1; }));
  EXPECT_EQ("ok", events_.messages[0]);
}

TEST_F(LocalSocketServerTest, SecondClientReplacesTheFirst) {
  Client first, second;
  Accept(first);
  // The new client replaces the first. No closed event is raised for the replaced one, and the
  // server stays connected.
  Accept(second, 2);
  EXPECT_TRUE(first.Ended()) << "the replaced client is closed";
  EXPECT_EQ(1, server_->Send(3, "two"));
  EXPECT_EQ(std::string("\0\0\0\3two", 7), second.Receive(7));
  second.Send(Frame("from second"));
  ASSERT_TRUE(PumpUntil([&] { return events_.messages.size() == 1; }));
  EXPECT_EQ("from second", events_.messages[0]);
  EXPECT_EQ(0, events_.closed);
}

TEST_F(LocalSocketServerTest, ClientLeavingRaisesClosedAfterItsLastFrames) {
  Client client;
  Accept(client);
  client.Send(Frame("last words"));
  client.Close();
  ASSERT_TRUE(PumpUntil([&] { return events_.closed == 1; }));
  // The closed event comes only after the frame sent before the close was delivered.
  EXPECT_EQ(std::vector<std::string>{"last words"}, events_.messages);
  EXPECT_EQ(0, server_->IsConnected());
  EXPECT_EQ(0, server_->Send(1, "x"));
}

TEST_F(LocalSocketServerTest, HostClosingTheClientRaisesNothing) {
  Client client;
  Accept(client);
  server_->CloseClient();
  EXPECT_EQ(0, server_->IsConnected());
  EXPECT_TRUE(client.Ended());
  PumpFor(50);
  // A close started by the host raises no OnClientClosed.
  EXPECT_EQ(0, events_.closed);
}

TEST_F(LocalSocketServerTest, ReleasingTheLastPointerClosesEverything) {
  Client client;
  Accept(client);
  const unsigned short port = server_->GetPort();
  // Dropping the last shared pointer closes both the client and the listening socket, so a new
  // connect to the same port fails.
  server_.reset();
  EXPECT_TRUE(client.Ended());
  Client late;
  EXPECT_FALSE(late.Connect(port));
}

TEST_F(LocalSocketServerTest, ShutdownEndsEverythingEvenInsideAHandler) {
  struct Case {
    const char* name;
    bool inside_handler;
  } const cases[] = {{"from the host", false}, {"inside OnMessageReceived", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_ = CreateLocalSocketServerPtr(0);
    ASSERT_NE(0, server_->GetPort());
    server_->SetEventHandler(&events_);
    // The server holds events_ by address, so assigning a fresh Recorder clears the counts without
    // changing the handler it points to.
    events_ = Recorder();
    Client client;
    Accept(client);
    const unsigned short port = server_->GetPort();
    if (c.inside_handler) {
      events_.on_message = [this](const std::string&) { server_->Shutdown(0); };
      client.Send(Frame("first") + Frame("second"));  // one read notification
      ASSERT_TRUE(PumpUntil([&] { return !events_.messages.empty(); }));
    } else {
      server_->Shutdown(0);
    }
    PumpFor(50);
    EXPECT_LE(events_.messages.size(), 1u) << "no event after Shutdown";
    EXPECT_EQ(0, events_.closed);
    EXPECT_EQ(0, server_->IsConnected());
    // After Shutdown the port reads 0 and there is no window.
    EXPECT_EQ(0, server_->GetPort());
    EXPECT_FALSE(server_->GetWindow());
    EXPECT_EQ(0, server_->Send(1, "x"));
    EXPECT_TRUE(client.Ended());
    Client late;
    EXPECT_FALSE(late.Connect(port));
    // The server can listen again; its events go to a handler set anew.
    events_.on_message = nullptr;
    ASSERT_EQ(1, server_->Start(0));
    server_->SetEventHandler(&events_);
    Client again;
    Accept(again, events_.accepted + 1);
    again.Send(Frame("again"));
    ASSERT_TRUE(
        PumpUntil([&] { return !events_.messages.empty() && events_.messages.back() == "again"; }));
  }
}

// A host that lets go of the server inside its own message event, with a
// second frame already in the same read. The freed server's memory is
// handed out again at once (as a busy heap does) holding a copy of the old
// object, so code that still read the freed server would carry on reading
// and raise events for a server the host has released.
TEST_F(LocalSocketServerTest, HandlerDroppingTheLastPointerEndsTheServer) {
  // Two rounds, each with a fresh server and a fresh Recorder.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    server_ = CreateLocalSocketServerPtr(0);
    ASSERT_NE(0, server_->GetPort());
    server_->SetEventHandler(&events_);
    events_ = Recorder();
    Client client;
    Accept(client);
    const unsigned short port = server_->GetPort();
    std::vector<std::unique_ptr<char[]>> reused;
    events_.on_message = [&](const std::string&) {
      // The object's raw bytes are copied before the last pointer is released. Eight blocks of the
      // same size are then allocated and filled with that copy, so freed memory is likely handed
      // out again holding what looks like the live server.
      std::string image(sizeof(CLocalSocketServer), '\0');
      std::memcpy(&image[0], static_cast<void*>(server_.get()), image.size());
      server_.reset();
      for (int i = 0; i < 8; ++i) {
        reused.emplace_back(new char[image.size()]);
        std::memcpy(reused.back().get(), image.data(), image.size());
      }
    };
    client.Send(Frame("first") + Frame("second"));
    // server_ becomes null only once the handler has run.
    ASSERT_TRUE(PumpUntil([&] { return !server_; }));
    PumpFor(50);
    // Only the first frame is raised. The second, already read, is dropped, no closed event
    // follows, the client sees the end and the port accepts no one.
    EXPECT_EQ(std::vector<std::string>{"first"}, events_.messages);
    EXPECT_EQ(0, events_.closed);
    EXPECT_TRUE(client.Ended());
    Client late;
    EXPECT_FALSE(late.Connect(port));
  }
}

}  // namespace
}  // namespace lumora::test
