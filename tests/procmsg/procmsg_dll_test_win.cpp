// ZapnetProcMsgHelper.dll through its exports: handshake, frames, failures,
// handler rules, deferred release and library set-up, in one process and
// across two.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ZapnetProcMsgHelper.h"
#include "pipe_frame.h"
#include "procmsg_test_support.h"
#include "test_support.h"

namespace lumora::test {
namespace {

// Each wide character is cut to its low byte, so only plain ASCII log text comes through
// unchanged; the log checks below use ASCII text only.
std::string Narrow(const std::wstring& wide) {
  std::string out;
  for (wchar_t c : wide) out += static_cast<char>(c);
  return out;
}

// The library is initialised for every test, as hosts do.
class ProcMsgTest : public ::testing::Test {
 protected:
  // DllInitialize reports success with any non-zero value. TearDown's DllFinalize is the only
  // cleanup for server_ and client_: the last finalisation destroys every object made after
  // initialisation, as ProcMsgLibraryTest shows.
  void SetUp() override { ASSERT_NE(0, DllInitialize()); }
  void TearDown() override { DllFinalize(); }

  // A server object waiting for a client; suffix_ holds its name.
  IServerProcMsgObject* StartServer(unsigned timeout_ms = 5000) {
    // The object is created, initialised, given server_events_ and then opened under a fresh name
    // that CreateConnection writes into suffix_ (0 means success). Connect returns 1 once the wait
    // for a client has started. The handshake finishes later and is seen through server_events_
    // while the test pumps messages.
    IServerProcMsgObject* server = CreateServerProcMsgObject();
    EXPECT_TRUE(server);
    EXPECT_EQ(1, server->Initialize());
    server->AddEvent(&server_events_);
    EXPECT_EQ(0, server->CreateConnection(suffix_, sizeof suffix_));
    // Every generated name starts with "_p_". NamesTakenByAnotherPipeAreSkipped reads the number
    // after those three characters.
    EXPECT_EQ(0, std::strncmp(suffix_, "_p_", 3)) << suffix_;
    EXPECT_EQ(1, server->Connect(timeout_ms));
    return server;
  }

  // The client joins the pipe named by suffix_, so StartServer must have run first. Connect
  // returns 1 on success within the 3000 ms limit.
  IClientProcMsgObject* ConnectClient() {
    IClientProcMsgObject* client = CreateClientProcMsgObject();
    EXPECT_TRUE(client);
    EXPECT_EQ(1, client->Initialize());
    client->AddEvent(&client_events_);
    EXPECT_EQ(1, client->Connect(suffix_, 3000));
    return client;
  }

  // A connected pair in this process.
  void ConnectPair() {
    server_ = StartServer();
    client_ = ConnectClient();
    // The server's success event is the signal to wait for. By then the client's success event
    // must already have fired, which the next assertion checks without pumping.
    ASSERT_TRUE(PumpUntil([this] { return server_events_.connected == 1; }));
    ASSERT_EQ(1, client_events_.connected);
    ASSERT_EQ(1, server_->IsConnected());
    ASSERT_EQ(1, client_->IsConnected());
  }

  // A server whose client is a raw pipe end that has sent the greeting.
  void ConnectRaw() {
    server_ = StartServer();
    // raw_ stands in for a client object: it opens the pipe itself and sends the encrypted
    // greeting frame, so tests can inspect or forge bytes on the wire.
    ASSERT_TRUE(raw_.Open(suffix_));
    ASSERT_TRUE(raw_.WriteGreeting());
    ASSERT_TRUE(PumpUntil([this] { return server_events_.connected == 1; }));
  }

  // 64 bytes, zeroed, filled by CreateConnection and reused by each client and raw connect in the
  // test.
  char suffix_[64] = {};
  ServerRecorder server_events_;
  ClientRecorder client_events_;
  IServerProcMsgObject* server_ = nullptr;
  IClientProcMsgObject* client_ = nullptr;
  RawPipeClient raw_;
};

TEST_F(ProcMsgTest, MessagesOfEverySizeCrossInBothDirections) {
  ConnectPair();
  // 0 checks the empty message, 6/7 and 12 sit either side of the body-size step seen in
  // FramesOnTheWireCarryTheCiphertextLength, 4096 and 70000 span several pipe buffers, and
  // kMaxFramePlain is the largest payload a frame may carry.
  const uint32_t sizes[] = {0, 6, 7, 12, 4096, 70000, kMaxFramePlain};
  for (uint32_t size : sizes) {
    SCOPED_TRACE(size);
    std::string payload(size, '\0');
    // The pattern depends on size, so a leftover message from an earlier round would not compare
    // equal. For example, size 6 gives bytes 6, 13, 20, 27, 34, 41.
    for (uint32_t i = 0; i < size; ++i) payload[i] = static_cast<char>(i * 7 + size);
    server_events_.messages.clear();
    client_events_.messages.clear();
    ASSERT_EQ(PROCMSG_OK, client_->SendMsg(size, payload.data()));
    ASSERT_EQ(PROCMSG_OK, server_->SendMsg(size, payload.data()));
    ASSERT_TRUE(PumpUntil([this] {
      return server_events_.messages.size() == 1 && client_events_.messages.size() == 1;
    }));
    EXPECT_TRUE(server_events_.messages[0] == payload);
    EXPECT_TRUE(client_events_.messages[0] == payload);
  }
  // No size, not even the largest, may tear the connection down on either side.
  EXPECT_EQ(0, server_events_.destroyed);
  EXPECT_EQ(0, client_events_.destroyed);
}

TEST_F(ProcMsgTest, FramesOnTheWireCarryTheCiphertextLength) {
  ConnectRaw();
  struct Case {
    uint32_t plain, body;
  } const cases[] = {{0, 16}, {6, 16}, {7, 24}, {12, 24}};
  for (const auto& c : cases) {
    const std::string payload(c.plain, 'w');
    ASSERT_EQ(PROCMSG_OK, server_->SendMsg(c.plain, payload.data()));
    uint32_t body_length = 0;
    std::string plain;
    // ReadFrame returns the length from the header as well as the deciphered text, so both the
    // wire size and the content are checked.
    ASSERT_TRUE(raw_.ReadFrame(body_length, plain)) << c.plain;
    EXPECT_EQ(c.body, body_length) << c.plain;
    EXPECT_EQ(payload, plain);
  }
}

TEST_F(ProcMsgTest, LargestBodyIsDeliveredAndOneByteMoreBreaksTheConnection) {
  ConnectRaw();
  // The largest plain payload is sealed and sent by the raw end and must arrive whole.
  ASSERT_TRUE(raw_.WriteFrame(std::string(kMaxFramePlain, 'm')));
  ASSERT_TRUE(PumpUntil([this] { return server_events_.messages.size() == 1; }));
  EXPECT_EQ(kMaxFramePlain, server_events_.messages[0].size());

  FrameHeader header;
  // Only a header is written, announcing a body one byte over the limit. The server must end the
  // connection on the header alone, without waiting for a body.
  EncodeFrameHeader(kMaxFrameBody + 1, header);
  ASSERT_TRUE(raw_.Write(std::vector<uint8_t>(header, header + kFrameHeaderSize)));
  EXPECT_TRUE(PumpUntil([this] { return server_events_.destroyed == 1; }));
  EXPECT_EQ(1u, server_events_.messages.size());
  EXPECT_EQ(0, server_->IsConnected());
  // After the break the object refuses to send, with PROCMSG_NOT_CONNECTED.
  EXPECT_EQ(PROCMSG_NOT_CONNECTED, server_->SendMsg(1, "x"));
}

// The receiver would end the connection on such a body; the sender says no
// instead and the connection carries on.
TEST_F(ProcMsgTest, MessageTooLongForAFrameIsRefusedAndTheConnectionLives) {
  ConnectPair();
  const std::string payload(kMaxFramePlain + 1, 'x');
  // An oversized send returns PROCMSG_NOT_CONNECTED even though the pair is connected. The next
  // lines prove the pipe is still usable afterwards.
  EXPECT_EQ(PROCMSG_NOT_CONNECTED, client_->SendMsg(kMaxFramePlain + 1, payload.data()));
  EXPECT_EQ(PROCMSG_NOT_CONNECTED, server_->SendMsg(kMaxFramePlain + 1, payload.data()));
  EXPECT_EQ(PROCMSG_OK, client_->SendMsg(5, "after"));
  EXPECT_EQ(PROCMSG_OK, server_->SendMsg(5, "after"));
  ASSERT_TRUE(PumpUntil([this] {
    return server_events_.messages.size() == 1 && client_events_.messages.size() == 1;
  }));
  EXPECT_EQ("after", server_events_.messages[0]);
  EXPECT_EQ("after", client_events_.messages[0]);
  EXPECT_EQ(1, server_->IsConnected());
  EXPECT_EQ(1, client_->IsConnected());
  // The sum is zero only if neither side reported a destroyed connection.
  EXPECT_EQ(0, server_events_.destroyed + client_events_.destroyed);
}

TEST_F(ProcMsgTest, NegativeLengthBreaksTheConnection) {
  ConnectRaw();
  // A 12-byte header whose length field the test name describes as negative, with no body after
  // it. The server must drop the connection and deliver nothing.
  ASSERT_TRUE(raw_.Write({0xF0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(PumpUntil([this] { return server_events_.destroyed == 1; }));
  EXPECT_TRUE(server_events_.messages.empty());
}

TEST_F(ProcMsgTest, BodiesThatDoNotDecipherAreDroppedAndTheConnectionLives) {
  ConnectRaw();
  CSymmetryCrypt cipher;
  // A correctly sealed body for "payload" has its last byte flipped, so its size is valid but its
  // trailer fails the check.
  auto damaged = SealFrameBody(cipher, reinterpret_cast<const uint8_t*>("payload"), 7);
  damaged.back() ^= 0x5A;
  // Each body gets its own valid header. Each failure mode must be skipped without losing frame
  // alignment, or the later "after" frame would not be read.
  const std::vector<std::vector<uint8_t>> bodies = {
      std::vector<uint8_t>(8, 0x11),   // below the smallest body
      std::vector<uint8_t>(20, 0x22),  // not whole blocks
      damaged,                         // trailer does not check
  };
  for (const auto& body : bodies) {
    FrameHeader header;
    EncodeFrameHeader(static_cast<uint32_t>(body.size()), header);
    ASSERT_TRUE(raw_.Write(std::vector<uint8_t>(header, header + kFrameHeaderSize)));
    ASSERT_TRUE(raw_.Write(body));
  }
  ASSERT_TRUE(raw_.WriteFrame("after"));
  ASSERT_TRUE(PumpUntil([this] { return !server_events_.messages.empty(); }));
  // The extra 50 ms gives any stray delivery or teardown time to show before the exact checks.
  PumpFor(50);
  EXPECT_EQ(std::vector<std::string>{"after"}, server_events_.messages);
  EXPECT_EQ(0, server_events_.destroyed);
}

TEST_F(ProcMsgTest, HeaderAndBodyInOneWriteAreReadAsOneFrame) {
  ConnectRaw();
  CSymmetryCrypt cipher;
  // BuildFrame returns header and body in one buffer. A single Write checks that the reader does
  // not need them to arrive as separate writes.
  const auto frame = BuildFrame(cipher, reinterpret_cast<const uint8_t*>("joined"), 6);
  ASSERT_TRUE(raw_.Write(frame));
  ASSERT_TRUE(PumpUntil([this] { return !server_events_.messages.empty(); }));
  EXPECT_EQ("joined", server_events_.messages[0]);
}

// What a peer that reads whole pipe messages sees: every frame is two
// messages, the 12-byte header and then the body, whichever end of ours
// writes it.
TEST_F(ProcMsgTest, HeaderAndBodyAreTwoPipeMessagesWhicheverEndWrites) {
  ConnectRaw();
  // In message read mode each ReadMessage returns one whole pipe message, which exposes how the
  // server object splits its writes.
  ASSERT_TRUE(raw_.UseMessageReadMode());
  RawPipeServer raw_server;
  // The process id keeps the raw server's name apart from names in use elsewhere on the machine.
  const std::string suffix = "_p_raw" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(raw_server.Create(suffix));
  client_ = CreateClientProcMsgObject();
  ASSERT_EQ(1, client_->Initialize());
  // The client object connects to a plain pipe server, so its writes can be read message by
  // message on the other end.
  ASSERT_EQ(1, client_->Connect(suffix.c_str(), 3000));
  ASSERT_TRUE(raw_server.WaitForClient());

  // One frame must be exactly two messages. The first is a header of kFrameHeaderSize bytes that
  // decodes cleanly, and the second is a body of precisely the announced length that opens to the
  // expected text.
  auto expect_frame = [](const std::function<bool(std::vector<uint8_t>&)>& read,
                         const std::string& plain) {
    std::vector<uint8_t> header, body;
    ASSERT_TRUE(read(header));
    ASSERT_EQ(kFrameHeaderSize, header.size());
    const DecodedFrameHeader decoded = DecodeFrameHeader(header.data());
    ASSERT_EQ(FrameHeaderCheck::kOk, decoded.check);
    ASSERT_TRUE(read(body));
    ASSERT_EQ(decoded.body_length, body.size());
    // A fresh cipher object is used for every frame, so opening a body depends on no state kept
    // from earlier frames.
    CSymmetryCrypt cipher;
    const auto block = ReceivedBlock::Open(cipher, body.data(), decoded.body_length);
    ASSERT_TRUE(block);
    EXPECT_EQ(plain, std::string(reinterpret_cast<const char*>(block->Data()), block->Length()));
  };
  const auto from_server_object = [this](std::vector<uint8_t>& m) { return raw_.ReadMessage(m); };
  const auto from_client_object = [&](std::vector<uint8_t>& m) {
    return raw_server.ReadMessage(m);
  };
  {
    SCOPED_TRACE("the client object's greeting");
    // A client object's first frame is the greeting, sent encrypted like any other frame.
    expect_frame(from_client_object, "HELLO ZAPNET");
  }
  // The sizes cover the empty message, a short one and one spanning several cipher blocks, in both
  // directions.
  for (const std::string& plain : {std::string(), std::string("hello"), std::string(1000, 'b')}) {
    SCOPED_TRACE(plain.size());
    ASSERT_EQ(PROCMSG_OK, server_->SendMsg(static_cast<unsigned>(plain.size()), plain.data()));
    expect_frame(from_server_object, plain);
    ASSERT_EQ(PROCMSG_OK, client_->SendMsg(static_cast<unsigned>(plain.size()), plain.data()));
    expect_frame(from_client_object, plain);
  }
}

TEST_F(ProcMsgTest, WrongGreetingIsRefusedWithCode4) {
  CSymmetryCrypt cipher;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } const cases[] = {
      {"other text", BuildFrame(cipher, reinterpret_cast<const uint8_t*>("HELLO WORLD!"), 12)},
      {"greeting in clear",
       [] {
         std::vector<uint8_t> frame(kFrameHeaderSize + kGreetingLength, 0);
         // Only the first header byte is set to the greeting length. The rest of the header stays
         // zero and the body is not encrypted.
         frame[0] = static_cast<uint8_t>(kGreetingLength);
         std::memcpy(frame.data() + kFrameHeaderSize, kGreeting, kGreetingLength);
         return frame;
       }()},
      {"two gigabytes announced", {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses a fresh recorder and server object, and CreateConnection writes a new name
    // into suffix_ each time.
    ServerRecorder events;
    IServerProcMsgObject* server = CreateServerProcMsgObject();
    server->Initialize();
    server->AddEvent(&events);
    ASSERT_EQ(0, server->CreateConnection(suffix_, sizeof suffix_));
    ASSERT_EQ(1, server->Connect(5000));
    RawPipeClient raw;
    ASSERT_TRUE(raw.Open(suffix_));
    ASSERT_TRUE(raw.Write(c.bytes));
    // Code 4 is raised for a bad greeting. No success event may come first, and the server closes
    // its end of the pipe.
    ASSERT_TRUE(PumpUntil([&] { return events.failed == 1; }, 4000));
    EXPECT_EQ(4u, events.last_failure);
    EXPECT_EQ(0, events.connected);
    EXPECT_EQ(0, server->IsConnected());
    EXPECT_TRUE(raw.PeerClosed()) << "the server finalises its pipe";
    // A release outside any callback returns 1.
    EXPECT_EQ(1, ReleaseServerProcMsgObject(server));
  }
}

TEST_F(ProcMsgTest, SilentClientIsDroppedAfterFiveSeconds) {
  // The 60-second wait is far longer than the handshake limit, so the failure must come from the
  // greeting timer, not the connect time-out.
  server_ = StartServer(60000);
  ASSERT_TRUE(raw_.Open(suffix_));
  const ULONGLONG start = GetTickCount64();
  ASSERT_TRUE(PumpUntil([this] { return server_events_.failed == 1; }, 9000));
  const ULONGLONG elapsed = GetTickCount64() - start;
  EXPECT_EQ(4u, server_events_.last_failure);
  // The window from 4500 to 8000 ms is centred on the five-second handshake limit and allows for
  // timer and scheduling slack.
  EXPECT_GE(elapsed, 4500u);
  EXPECT_LT(elapsed, 8000u);
}

TEST_F(ProcMsgTest, NoClientWithinTheTimeOutFailsWith4AndClosesThePipe) {
  server_ = StartServer(300);
  const ULONGLONG start = GetTickCount64();
  ASSERT_TRUE(PumpUntil([this] { return server_events_.failed == 1; }, 3000));
  // The 250 ms lower bound leaves room for tick granularity below the 300 ms time-out.
  EXPECT_GE(GetTickCount64() - start, 250u);
  EXPECT_EQ(4u, server_events_.last_failure);
  // The failure is the only event recorded.
  EXPECT_EQ(std::vector<std::string>{"failed 4"}, server_events_.order);

  IClientProcMsgObject* client = CreateClientProcMsgObject();
  client->Initialize();
  client->AddEvent(&client_events_);
  // The pipe was closed on failure, so a client cannot reach the name and gets code 12.
  EXPECT_EQ(0, client->Connect(suffix_, 200));
  EXPECT_EQ(12u, client_events_.last_failure);
}

// A host that gives up waiting (disconnect or release) hears nothing more,
// at once, and the pipe is gone.
TEST_F(ProcMsgTest, StoppingAWaitIsQuickAndSilent) {
  for (const bool release : {false, true}) {
    SCOPED_TRACE(release ? "release" : "disconnect");
    // The recorder is reset because both rounds share server_events_ and check that it stays
    // empty.
    server_events_ = ServerRecorder();
    IServerProcMsgObject* server = StartServer(60000);
    // The short pump lets the wait get going before it is stopped.
    PumpFor(50);
    const ULONGLONG start = GetTickCount64();
    if (release) {
      ASSERT_EQ(1, ReleaseServerProcMsgObject(server));
    } else {
      server->Disconnect();
      EXPECT_EQ(0, server->IsConnected());
    }
    PumpFor(100);
    EXPECT_LT(GetTickCount64() - start, 3000u);
    // Neither stopping path may raise a failure or any other event.
    EXPECT_TRUE(server_events_.order.empty());
    ClientRecorder client_events;
    IClientProcMsgObject* client = CreateClientProcMsgObject();
    client->Initialize();
    client->AddEvent(&client_events);
    EXPECT_EQ(0, client->Connect(suffix_, 200));
    EXPECT_EQ(12u, client_events.last_failure);
    ReleaseClientProcMsgObject(client);
    // In the release round the object has already been released.
    if (!release) ReleaseServerProcMsgObject(server);
  }
}

TEST_F(ProcMsgTest, ServerCanRetryFromInsideConnectFailed) {
  // A 100 ms time-out makes the first wait fail quickly so the retry handler runs.
  server_ = StartServer(100);
  server_events_.order.clear();
  int retries = 0;
  struct Retry final : IServerProcMsgEventHandler {
    char* suffix;
    int* retries;
    void OnConnectSucc(IServerProcMsgObject*) override {}
    void OnConnectFailed(IServerProcMsgObject* object, unsigned int) override {
      // The counter limits the retry to the first failure. A retried connection that also failed
      // would otherwise retry forever from inside its own callback.
      if ((*retries)++ > 0) return;
      // CreateConnection and Connect are called on the object from within its own failure event.
      // The new name goes into suffix_, which ConnectClient then uses.
      EXPECT_EQ(0, object->CreateConnection(suffix, 64));
      EXPECT_EQ(1, object->Connect(5000));
    }
    void OnConnectionDestroy(IServerProcMsgObject*) override {}
    void OnReceiveMsg(IServerProcMsgObject*, unsigned int, const char*) override {}
  } retry;
  retry.suffix = suffix_;
  retry.retries = &retries;
  server_->AddEvent(&retry);
  ASSERT_TRUE(PumpUntil([&] { return retries == 1; }, 3000));
  client_ = ConnectClient();
  ASSERT_TRUE(PumpUntil([this] { return server_events_.connected == 1; }));
  EXPECT_EQ(1, server_->IsConnected());
}

TEST_F(ProcMsgTest, ClientConnectFailuresCarryTheirCodes) {
  // A pipe held by another client: its single instance is busy.
  server_ = StartServer();
  ASSERT_TRUE(raw_.Open(suffix_));

  struct Case {
    const char* name;
    const char* suffix;
    unsigned timeout;
    std::vector<unsigned> codes;
  } const cases[] = {
      {"no name", nullptr, 300, {2}},
      {"no such pipe", "_p_no_such_pipe", 300, {12}},
      {"pipe busy", suffix_, 300, {12, 13}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClientRecorder events;
    IClientProcMsgObject* client = CreateClientProcMsgObject();
    client->Initialize();
    client->AddEvent(&events);
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(0, client->Connect(c.suffix, c.timeout));
    // The extra 5000 ms only guards against hangs; each attempt must end near its time-out.
    EXPECT_LT(GetTickCount64() - start, c.timeout + 5000u) << "bounded by the time-out";
    EXPECT_EQ(1, events.failed);
    EXPECT_NE(c.codes.end(), std::find(c.codes.begin(), c.codes.end(), events.last_failure))
        << events.last_failure;
    EXPECT_EQ(0, client->IsConnected());
    EXPECT_EQ(PROCMSG_NOT_CONNECTED, client->SendMsg(1, "x"));
    ReleaseClientProcMsgObject(client);
  }
}

TEST_F(ProcMsgTest, ObjectsAnswerBeforeInitialisation) {
  IServerProcMsgObject* server = CreateServerProcMsgObject();
  char suffix[64];
  EXPECT_EQ(PROCMSG_NOT_INITIALIZED, server->CreateConnection(suffix, sizeof suffix));
  EXPECT_EQ(PROCMSG_NOT_INITIALIZED, server->SendMsg(1, "x"));
  // Connect and IsConnected answer 0 before Initialize, and Disconnect must not fail.
  EXPECT_EQ(0, server->Connect(100));
  EXPECT_EQ(0, server->IsConnected());
  server->Disconnect();

  IClientProcMsgObject* client = CreateClientProcMsgObject();
  // The client gets a handler so the test can show that an uninitialised Connect raises no failure
  // event.
  client->AddEvent(&client_events_);
  EXPECT_EQ(0, client->Connect("_p_1", 100));
  EXPECT_EQ(0, client_events_.failed) << "an uninitialised object raises nothing";
  EXPECT_EQ(PROCMSG_NOT_INITIALIZED, client->SendMsg(1, "x"));
  EXPECT_EQ(0, client->IsConnected());
}

TEST_F(ProcMsgTest, ArgumentChecks) {
  server_ = CreateServerProcMsgObject();
  server_->Initialize();
  EXPECT_EQ(PROCMSG_NULL_ARGUMENT, server_->CreateConnection(nullptr, 64));
  char tiny[4];
  // A 4-byte buffer cannot hold a name with the "_p_" prefix and its number, so creation fails
  // with PROCMSG_NAME_FAILED.
  EXPECT_EQ(PROCMSG_NAME_FAILED, server_->CreateConnection(tiny, sizeof tiny));
  EXPECT_EQ(PROCMSG_NULL_ARGUMENT, server_->SendMsg(1, nullptr));
  // Null handlers are passed to show that adding and removing them must not crash.
  server_->AddEvent(nullptr);
  server_->RemoveEvent(nullptr);
}

TEST_F(ProcMsgTest, ConnectionsMadeInOneTickGetTheirOwnPipes) {
  std::vector<std::string> names;
  // Five names are made back to back, likely within one tick. Each object is released before the
  // next is created.
  for (int i = 0; i < 5; ++i) {
    IServerProcMsgObject* server = CreateServerProcMsgObject();
    server->Initialize();
    char suffix[64];
    ASSERT_EQ(0, server->CreateConnection(suffix, sizeof suffix)) << i;
    names.push_back(suffix);
    ReleaseServerProcMsgObject(server);
  }
  std::sort(names.begin(), names.end());
  // After sorting, std::unique returns end only when no two names were equal.
  EXPECT_EQ(names.end(), std::unique(names.begin(), names.end()));
}

TEST_F(ProcMsgTest, InitialisingAConnectedClientAgainChangesNothing) {
  ConnectPair();
  // A second Initialize on a connected client returns 1 and keeps the connection, so messages
  // still flow and no second success or destroy event is raised.
  EXPECT_EQ(1, client_->Initialize());
  EXPECT_EQ(1, client_->IsConnected());
  EXPECT_EQ(PROCMSG_OK, client_->SendMsg(5, "still"));
  ASSERT_TRUE(PumpUntil([this] { return server_events_.messages.size() == 1; }));
  EXPECT_EQ("still", server_events_.messages[0]);
  EXPECT_EQ(1, client_events_.connected);
  EXPECT_EQ(0, server_events_.destroyed);
}

// Names come from the tick count, so another host may already have the next
// ones: those pipes are neither joined nor a failure.
TEST_F(ProcMsgTest, NamesTakenByAnotherPipeAreSkipped) {
  IServerProcMsgObject* first = CreateServerProcMsgObject();
  first->Initialize();
  char first_suffix[64];
  ASSERT_EQ(0, first->CreateConnection(first_suffix, sizeof first_suffix));
  // The number after "_p_" is read so the next eight names can be taken in advance.
  const unsigned long number = std::strtoul(first_suffix + 3, nullptr, 10);
  std::vector<HANDLE> taken;
  for (unsigned long k = 1; k <= 8; ++k) {
    // These names are built like the library's own pipe names, with the same device path and
    // ZAPNET prefix, and each pipe allows one instance.
    const std::string name = "\\\\.\\PIPE\\ZAPNET_p_" + std::to_string(number + k);
    taken.push_back(CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, 4096,
                                     4096, 0, nullptr));
    ASSERT_NE(INVALID_HANDLE_VALUE, taken.back());
  }
  server_ = StartServer();  // CreateConnection succeeds under a free name
  const unsigned long second = std::strtoul(suffix_ + 3, nullptr, 10);
  // The new name must avoid the taken numbers from number+1 to number+8, by going past them or
  // below the first one.
  EXPECT_TRUE(second > number + 8 || second < number) << suffix_;
  ASSERT_TRUE(raw_.Open(suffix_));
  ASSERT_TRUE(raw_.WriteGreeting());
  // Getting connected through the skipped-to name shows that the server waits on its own pipe and
  // not on one of the foreign pipes.
  EXPECT_TRUE(PumpUntil([this] { return server_events_.connected == 1; }));
  for (HANDLE pipe : taken) CloseHandle(pipe);
  ReleaseServerProcMsgObject(first);
}

TEST_F(ProcMsgTest, EmptyMessageTravelsAndNullDataIsRefused) {
  ConnectPair();
  // A null pointer is refused even when the size is zero. An empty string is a valid empty
  // message.
  EXPECT_EQ(PROCMSG_NULL_ARGUMENT, client_->SendMsg(0, nullptr));
  EXPECT_EQ(PROCMSG_OK, client_->SendMsg(0, ""));
  ASSERT_TRUE(PumpUntil([this] { return server_events_.messages.size() == 1; }));
  EXPECT_EQ("", server_events_.messages[0]);
}

TEST_F(ProcMsgTest, DisconnectOnEitherSideIsSeenOnTheOther) {
  struct Case {
    const char* name;
    bool client_side;
  } const cases[] = {{"client disconnects", true}, {"server disconnects", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Recorders are reset so that ConnectPair's wait for connected == 1 holds again in the second
    // round.
    server_events_ = ServerRecorder();
    client_events_ = ClientRecorder();
    ConnectPair();
    if (c.client_side) {
      client_->Disconnect();
      ASSERT_TRUE(PumpUntil([this] { return server_events_.destroyed == 1; }));
      EXPECT_EQ(0, server_->IsConnected());
      // Only the peer hears a disconnect. The side that calls Disconnect gets no destroy event.
      EXPECT_EQ(0, client_events_.destroyed) << "the side that disconnects hears nothing";
    } else {
      server_->Disconnect();
      ASSERT_TRUE(PumpUntil([this] { return client_events_.destroyed == 1; }));
      EXPECT_EQ(0, client_->IsConnected());
      EXPECT_EQ(0, server_events_.destroyed);
    }
    EXPECT_EQ(0, server_->IsConnected());
    EXPECT_EQ(0, client_->IsConnected());
    ReleaseServerProcMsgObject(server_);
    ReleaseClientProcMsgObject(client_);
    // The short pump lets the queued releases run before the next round connects again.
    PumpFor(20);
  }
}

TEST_F(ProcMsgTest, ServerObjectIsReusableForANewConnection) {
  ConnectPair();
  client_->Disconnect();
  ASSERT_TRUE(PumpUntil([this] { return server_events_.destroyed == 1; }));
  // The server object is disconnected after its destroy event, then opens a new name and waits
  // again. The same client object then connects to it.
  server_->Disconnect();
  ASSERT_EQ(0, server_->CreateConnection(suffix_, sizeof suffix_));
  ASSERT_EQ(1, server_->Connect(3000));
  ASSERT_EQ(1, client_->Connect(suffix_, 3000));
  // The count reaches 2 because server_events_ has stayed attached since the first connection.
  ASSERT_TRUE(PumpUntil([this] { return server_events_.connected == 2; }));
  EXPECT_EQ(1, server_->IsConnected());
  EXPECT_EQ(PROCMSG_OK, server_->SendMsg(5, "again"));
  ASSERT_TRUE(PumpUntil([this] { return client_events_.messages.size() == 1; }));
}

TEST_F(ProcMsgTest, HandlerAddedTwiceIsCalledOnce) {
  server_ = StartServer();
  // The handler is already registered by StartServer, and the client's is added twice. Each event
  // must still reach it only once.
  server_->AddEvent(&server_events_);  // already there
  client_ = CreateClientProcMsgObject();
  client_->Initialize();
  client_->AddEvent(&client_events_);
  client_->AddEvent(&client_events_);
  ASSERT_EQ(1, client_->Connect(suffix_, 3000));
  ASSERT_TRUE(PumpUntil([this] { return server_events_.connected >= 1; }));
  client_->SendMsg(2, "hi");
  server_->SendMsg(2, "ho");
  ASSERT_TRUE(PumpUntil(
      [this] { return !server_events_.messages.empty() && !client_events_.messages.empty(); }));
  // The pause gives any duplicate delivery time to show before the counts are compared.
  PumpFor(50);
  EXPECT_EQ(1, server_events_.connected);
  EXPECT_EQ(1, client_events_.connected);
  EXPECT_EQ(1u, server_events_.messages.size());
  EXPECT_EQ(1u, client_events_.messages.size());
}

// First handler removes the second during an event: a client object skips
// it at once, a server object still delivers that event; neither calls it
// afterwards. A handler removing itself is never called again.
TEST_F(ProcMsgTest, RemovingHandlersInsideCallbacksFollowsEachSidesRule) {
  ServerRecorder server_first, server_second;
  ClientRecorder client_first, client_second;
  server_ = StartServer();
  // server_events_ is removed so that only the two test handlers are listening.
  server_->RemoveEvent(&server_events_);
  server_->AddEvent(&server_first);
  server_->AddEvent(&server_second);
  client_ = CreateClientProcMsgObject();
  client_->Initialize();
  client_->AddEvent(&client_first);
  client_->AddEvent(&client_second);
  ASSERT_EQ(1, client_->Connect(suffix_, 3000));
  ASSERT_TRUE(PumpUntil([&] { return server_first.connected == 1; }));

  // During the first message each first handler removes the second handler and then itself, so
  // neither should hear "two".
  server_first.on_message = [&](IServerProcMsgObject* object, const std::string&) {
    object->RemoveEvent(&server_second);
    object->RemoveEvent(&server_first);
  };
  client_first.on_message = [&](IClientProcMsgObject* object, const std::string&) {
    object->RemoveEvent(&client_second);
    object->RemoveEvent(&client_first);
  };
  for (const char* text : {"one", "two"}) {
    client_->SendMsg(3, text);
    server_->SendMsg(3, text);
  }
  // Nobody is left to count the second message: wait for the pipe to be
  // idle instead.
  ASSERT_TRUE(PumpUntil([&] { return server_second.messages.size() == 1; }));
  // The 200 ms pause lets "two" travel and, if a rule were broken, be delivered.
  PumpFor(200);
  EXPECT_EQ(std::vector<std::string>{"one"}, server_first.messages);
  EXPECT_EQ(std::vector<std::string>{"one"}, server_second.messages) << "server rule";
  EXPECT_EQ(std::vector<std::string>{"one"}, client_first.messages);
  EXPECT_TRUE(client_second.messages.empty()) << "client rule";

  // Adding again re-enables.
  client_->AddEvent(&client_second);
  server_->SendMsg(5, "three");
  ASSERT_TRUE(PumpUntil([&] { return client_second.messages.size() == 1; }));
  EXPECT_EQ("three", client_second.messages[0]);
}

TEST_F(ProcMsgTest, ReleaseFromInsideACallbackTakesEffectAfterIt) {
  struct Case {
    const char* name;
    bool release_server;
  } const cases[] = {{"server released", true}, {"client released", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_events_ = ServerRecorder();
    client_events_ = ClientRecorder();
    ConnectPair();
    bool returned = false;
    if (c.release_server) {
      server_events_.on_message = [&](IServerProcMsgObject* object, const std::string&) {
        // A release inside a callback returns 1 and is queued. Releasing the same object twice
        // still destroys it only once.
        EXPECT_EQ(1, ReleaseServerProcMsgObject(object));
        EXPECT_EQ(1, ReleaseServerProcMsgObject(object)) << "queued twice, destroyed once";
        // The object must still be alive and connected until the callback returns.
        EXPECT_EQ(1, object->IsConnected()) << "still alive inside the callback";
        returned = true;
      };
      client_->SendMsg(4, "bye!");
      // The peer's destroy event shows that the queued release ran once the callback had returned.
      ASSERT_TRUE(PumpUntil([&] { return client_events_.destroyed == 1; }));
      ReleaseClientProcMsgObject(client_);
    } else {
      client_events_.on_message = [&](IClientProcMsgObject* object, const std::string&) {
        EXPECT_EQ(1, ReleaseClientProcMsgObject(object));
        EXPECT_EQ(1, object->IsConnected());
        returned = true;
      };
      server_->SendMsg(4, "bye!");
      ASSERT_TRUE(PumpUntil([&] { return server_events_.destroyed == 1; }));
      ReleaseServerProcMsgObject(server_);
    }
    // The release callback must actually have run, not just the peer reacting to something else.
    EXPECT_TRUE(returned);
    // The short pump lets the queued releases finish before the next round connects.
    PumpFor(20);
  }
}

TEST(ProcMsgLibraryTest, NestedInitialisationNeedsAsManyFinalisations) {
  // Two initialisations raise a count, and only the matching second DllFinalize tears objects
  // down.
  ASSERT_NE(0, DllInitialize());
  ASSERT_NE(0, DllInitialize());
  ServerRecorder events;
  IServerProcMsgObject* server = CreateServerProcMsgObject();
  server->Initialize();
  server->AddEvent(&events);
  char suffix[64];
  ASSERT_EQ(0, server->CreateConnection(suffix, sizeof suffix));
  ASSERT_EQ(1, server->Connect(5000));
  RawPipeClient raw;
  ASSERT_TRUE(raw.Open(suffix));
  ASSERT_TRUE(raw.WriteGreeting());
  ASSERT_TRUE(PumpUntil([&] { return events.connected == 1; }));

  DllFinalize();  // one of two: nothing goes
  PumpFor(50);
  EXPECT_EQ(1, server->IsConnected());
  // The raw end must see the pipe stay open for 200 ms after the first finalisation.
  EXPECT_FALSE(raw.PeerClosed(200));

  DllFinalize();  // the last: every object goes, and with it the pipe
  EXPECT_TRUE(raw.PeerClosed());
  // After the last finalisation a release has nowhere to queue and returns 0.
  EXPECT_EQ(0, ReleaseServerProcMsgObject(CreateServerProcMsgObject()))
      << "no helper window to queue on";
  // An extra finalisation is harmless, and the library can be initialised again afterwards.
  DllFinalize();  // unbalanced: harmless
  ASSERT_NE(0, DllInitialize());
  DllFinalize();
}

// A game-side client never calls DllInitialize; another user of the library
// in the same process may. That user's last DllFinalize must not destroy
// the client's object; a release still does.
TEST(ProcMsgLibraryTest, ObjectMadeBeforeInitialisationIsLeftToItsCreator) {
  ServerRecorder events;
  // This object is created before any DllInitialize in this test, so a later last finalisation
  // must leave it alone.
  IServerProcMsgObject* server = CreateServerProcMsgObject();
  server->Initialize();
  server->AddEvent(&events);
  char suffix[64];
  ASSERT_EQ(0, server->CreateConnection(suffix, sizeof suffix));
  ASSERT_EQ(1, server->Connect(5000));
  RawPipeClient raw;
  ASSERT_TRUE(raw.Open(suffix));
  ASSERT_TRUE(raw.WriteGreeting());
  ASSERT_TRUE(PumpUntil([&] { return events.connected == 1; }));

  ASSERT_NE(0, DllInitialize());
  DllFinalize();
  PumpFor(50);
  EXPECT_EQ(1, server->IsConnected());
  EXPECT_FALSE(raw.PeerClosed(200));

  ASSERT_NE(0, DllInitialize());
  // Releasing it after initialising again still destroys the object and closes its pipe.
  EXPECT_EQ(1, ReleaseServerProcMsgObject(server));
  PumpFor(50);
  EXPECT_TRUE(raw.PeerClosed()) << "released, so destroyed";
  DllFinalize();
}

TEST(ProcMsgLibraryTest, ExportsHaveTheirOrdinals) {
  HMODULE library = GetModuleHandleW(L"ZapnetProcMsgHelper.dll");
  ASSERT_TRUE(library);
  const char* names[] = {"CreateServerProcMsgObject",
                         "CreateClientProcMsgObject",
                         "ReleaseServerProcMsgObject",
                         "ReleaseClientProcMsgObject",
                         "CreateLocalSocketServerPtr",
                         "DllInitialize",
                         "DllFinalize"};
  // Ordinal n must name the same function as the n-th entry of names.
  for (int ordinal = 1; ordinal <= 7; ++ordinal) {
    FARPROC by_name = GetProcAddress(library, names[ordinal - 1]);
    ASSERT_TRUE(by_name) << names[ordinal - 1];
    EXPECT_EQ(by_name, GetProcAddress(library, MAKEINTRESOURCEA(ordinal))) << ordinal;
  }
}

TEST_F(ProcMsgTest, LibraryLogGoesToTheHostsLogModule) {
  // A fake Log.dll from the test's own directory is loaded. FakeLogText returns everything it has
  // been sent, as wide text.
  HMODULE log_module = LoadLibraryW((ExeDir() + L"fakelog\\Log.dll").c_str());
  ASSERT_TRUE(log_module);
  using TextFn = const wchar_t* (*)();
  auto text =
      reinterpret_cast<TextFn>(reinterpret_cast<void*>(GetProcAddress(log_module, "FakeLogText")));
  ASSERT_TRUE(text);
  ConnectPair();
  const std::string log = Narrow(text());
  // The log must contain the handshake success line with its exact prefix and newline, and a line
  // about ConnectNamedPipe returning.
  EXPECT_NE(std::string::npos, log.find("0||50|ZapnetMicroClient: osprey ShakeHand Succ!\n"))
      << log;
  EXPECT_NE(std::string::npos,
            log.find("ZapnetMicroClient: CPipeServer:ConnectNamedPipe return,err="))
      << log;
}

// ---- two processes -------------------------------------------------------

TEST_F(ProcMsgTest, HostAndGameInTwoProcessesExchangeMessages) {
  server_ = StartServer();
  ChildProcess peer;
  // The peer process acts as the client and echoes every message back. Its command line carries
  // the pipe name.
  ASSERT_TRUE(peer.Start(L"procmsg_peer.exe",
                         L"client --echo " + std::wstring(suffix_, suffix_ + strlen(suffix_))));
  // A 10-second limit allows for the child process to start.
  ASSERT_TRUE(PumpUntil([this] { return server_events_.connected == 1; }, 10000));

  const uint32_t sizes[] = {0, 7, 12, 5000, kMaxFramePlain};
  for (uint32_t size : sizes) {
    std::string payload(size, '\0');
    // The pattern i ^ (i >> 8) varies across every 256-byte stretch, so misplaced blocks in large
    // messages would not compare equal.
    for (uint32_t i = 0; i < size; ++i) payload[i] = static_cast<char>(i ^ (i >> 8));
    if (size == 4) payload = "pad!";  // never a command word
    server_events_.messages.clear();
    ASSERT_EQ(PROCMSG_OK, server_->SendMsg(size, payload.data())) << size;
    ASSERT_TRUE(PumpUntil([this] { return server_events_.messages.size() == 1; }, 10000)) << size;
    EXPECT_TRUE(server_events_.messages[0] == payload) << size;
  }
  // "quit" tells the peer to end. WaitPumping returns its exit code while still pumping, so the
  // destroy event can be delivered.
  ASSERT_EQ(PROCMSG_OK, server_->SendMsg(4, "quit"));
  EXPECT_EQ(0, peer.WaitPumping(10000));
  ASSERT_TRUE(PumpUntil([this] { return server_events_.destroyed == 1; }));
  EXPECT_EQ(0, server_->IsConnected());
}

TEST_F(ProcMsgTest, GameSideSeesTheHostProcessGoAway) {
  TempDir dir;
  const std::wstring suffix_file = dir / L"suffix.txt";
  ChildProcess peer;
  // The peer acts as the server and writes its pipe name to suffix_file. The test polls the file
  // until the name appears.
  ASSERT_TRUE(
      peer.Start(L"procmsg_peer.exe", L"server --echo --suffix-file \"" + suffix_file + L"\""));
  std::string suffix;
  ASSERT_TRUE(PumpUntil(
      [&] {
        suffix = ReadAll(suffix_file);
        return !suffix.empty();
      },
      10000));
  IClientProcMsgObject* client = CreateClientProcMsgObject();
  client->Initialize();
  client->AddEvent(&client_events_);
  ASSERT_EQ(1, client->Connect(suffix.c_str(), 3000));
  ASSERT_EQ(PROCMSG_OK, client->SendMsg(5, "hello"));
  ASSERT_TRUE(PumpUntil([this] { return client_events_.messages.size() == 1; }, 5000));
  EXPECT_EQ("hello", client_events_.messages[0]);

  // The host disconnects, then its process ends: the game side hears it
  // once.
  ASSERT_EQ(PROCMSG_OK, client->SendMsg(10, "disconnect"));
  ASSERT_TRUE(PumpUntil([this] { return client_events_.destroyed == 1; }, 5000));
  EXPECT_EQ(0, peer.WaitPumping(5000));
  EXPECT_EQ(0, client->IsConnected());
  PumpFor(50);
  // The destroy event must have been raised only once: the later end of the peer's process must
  // not raise another.
  EXPECT_EQ(1, client_events_.destroyed);
}

TEST_F(ProcMsgTest, HostSeesTheGameProcessDisconnect) {
  TempDir dir;
  const std::wstring suffix_file = dir / L"suffix.txt";
  ChildProcess peer;
  // Without --echo the peer only watches its connection, and its exit code reports what it saw.
  ASSERT_TRUE(peer.Start(L"procmsg_peer.exe", L"server --suffix-file \"" + suffix_file + L"\""));
  std::string suffix;
  ASSERT_TRUE(PumpUntil(
      [&] {
        suffix = ReadAll(suffix_file);
        return !suffix.empty();
      },
      10000));
  IClientProcMsgObject* client = CreateClientProcMsgObject();
  client->Initialize();
  ASSERT_EQ(1, client->Connect(suffix.c_str(), 3000));
  PumpFor(100);
  client->Disconnect();
  // Exit code 3 means the peer saw the connection break after this client disconnected. The client
  // object is left for TearDown's DllFinalize.
  EXPECT_EQ(3, peer.WaitPumping(5000)) << "the host process saw the connection break";
}

}  // namespace
}  // namespace lumora::test
