/*
 * Tests the frames sent to the game client and the loopback listener that carries them. A frame is
 * six decimal digits counting the 8-bit text plus one zero byte, then that text, then the zero
 * byte. The fixture opens a listener on port 25151 before each test and closes it afterwards. Each
 * channel test connects over loopback, waits until the channel reports the client, then sends and
 * reads whole frames on the client socket, so a frame must be sent only after `HasClient` turns
 * true.
 */
#include "client_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace lumora {
namespace {

// Reads exactly `size` bytes or fails.
std::string ReadBytes(net::Socket socket, size_t size) {
  // A receive may return only part of a frame, so bytes accumulate until `size` is reached. A
  // close or error ends the loop early, and the shorter string then fails the caller's comparison
  // instead of blocking.
  std::string data;
  char buffer[4096];
  while (data.size() < size) {
    // Each receive is capped at what is still missing, so bytes of a following frame are never
    // swallowed.
    const long got = net::Receive(socket, buffer, std::min(sizeof buffer, size - data.size()));
    if (got <= 0) break;
    data.append(buffer, static_cast<size_t>(got));
  }
  return data;
}

// Connecting returns before the channel registers the client, so this polls up to 200 times at 10
// ms, about two seconds. On timeout it returns quietly and the next expectation fails.
void WaitForClient(const ClientChannel& channel, bool present) {
  for (int i = 0; i < 200 && channel.HasClient() != present; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// "hide,0" is 6 bytes plus the zero, giving "000007"; the empty text still counts its zero byte.
// In the third case the one wide character becomes two bytes: 18 + 2 + 25 + 1 = 46.
TEST(ClientFrame, HeaderCountsTheTextAndTheZeroByte) {
  struct Case {
    std::wstring text;
    std::string frame;
  } cases[] = {
      {L"hide,0", std::string("000007hide,0\0", 13)},
      {L"", std::string("000001\0", 7)},
      {L"downloadinfo,file=\u6D4B.png#fullsize=1#cursize=1",
       std::string("000046downloadinfo,file=\xB2\xE2.png#fullsize=1#cursize=1\0", 52)},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildClientFrame(c.text), c.frame);
}

// "downloadinfo,file=" is 18 characters, plus 600 plus the zero byte gives 619, and the frame is 6
// + 619 = 625 bytes. 999999 characters plus the zero byte would need a seven-digit count, so the
// builder returns an empty frame.
TEST(ClientFrame, LongMessagesAreSentWholeNotCut) {
  const std::wstring path(600, L'a');
  const std::string frame = BuildClientFrame(L"downloadinfo,file=" + path);
  ASSERT_EQ(frame.size(), 6 + 18 + 600 + 1u);
  EXPECT_EQ(frame.substr(0, 6), "000619");
  EXPECT_EQ(frame.back(), '\0');
  EXPECT_TRUE(BuildClientFrame(std::wstring(999999, L'x')).empty());
}

class ClientChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An assert here stops the test when the port cannot be opened, before any socket calls.
    ASSERT_EQ(channel_.OpenListener(kFirstPort), ClientChannel::OpenResult::kListening);
  }
  void TearDown() override { channel_.CloseListener(); }

  static constexpr int kFirstPort = 25151;
  ClientChannel channel_;
};

// Asking for a port that is already taken must still succeed, on a higher port.
TEST_F(ClientChannelTest, TakenPortMovesToTheNextOne) {
  ClientChannel second;
  ASSERT_EQ(second.OpenListener(channel_.Port()), ClientChannel::OpenResult::kListening);
  EXPECT_GT(second.Port(), channel_.Port());
  second.CloseListener();
}

TEST_F(ClientChannelTest, FramesReachTheClientAndTheNewestClientWins) {
  channel_.SendToClient(L"dropped: no client yet");  // logged and lost
  const net::Socket first = net::ConnectLoopback(channel_.Port());
  ASSERT_NE(first, net::kNoSocket);
  WaitForClient(channel_, true);
  channel_.SendToClient(L"hide,1");
  EXPECT_EQ(ReadBytes(first, 13), std::string("000007hide,1\0", 13));

  // A second connection while the first is held replaces it.
  const net::Socket second = net::ConnectLoopback(channel_.Port());
  ASSERT_NE(second, net::kNoSocket);
  // The accept worker replaces the connection; the old one is closed.
  char byte;
  EXPECT_LE(net::Receive(first, &byte, 1), 0);
  channel_.SendToClient(L"quit,0");
  EXPECT_EQ(ReadBytes(second, 13), std::string("000007quit,0\0", 13));
  net::Close(first);
  net::Close(second);
}

TEST_F(ClientChannelTest, SendToAVanishedClientDropsTheConnection) {
  const net::Socket client = net::ConnectLoopback(channel_.Port());
  ASSERT_NE(client, net::kNoSocket);
  WaitForClient(channel_, true);
  net::Close(client);
  // The first send after the peer closed may still succeed; keep sending.
  for (int i = 0; i < 50 && channel_.HasClient(); ++i) {
    channel_.SendToClient(L"hide,0");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(channel_.HasClient());
}

TEST_F(ClientChannelTest, CloseClientConnectionEndsTheStream) {
  const net::Socket client = net::ConnectLoopback(channel_.Port());
  WaitForClient(channel_, true);
  // Closing on the host side must show up on the client as an end of stream, that is, a receive of
  // zero or less.
  channel_.CloseClientConnection();
  char byte;
  EXPECT_LE(net::Receive(client, &byte, 1), 0);
  net::Close(client);
}

}  // namespace
}  // namespace lumora
