// demohost against procmsg_peer as the game: the platform messages, the
// connection hand-over and the host's failure exits, in real processes.
#include <gtest/gtest.h>

#include <string>

#include "procmsg_test_support.h"
#include "test_support.h"

namespace lumora::test {
namespace {

class DemoHostTest : public ::testing::Test {
 protected:
  // Runs demohost with procmsg_peer as the game to its end; returns its
  // exit status.
  int RunHost(const std::wstring& host_options, const std::wstring& peer_options,
              const std::wstring& peer_mode = L"client") {
    ChildProcess host;
    const std::wstring command = L"--log \"" + host_log_ + L"\" --max-time 10000 " + host_options +
                                 L" -- procmsg_peer.exe " + peer_mode + L" --log \"" + peer_log_ +
                                 L"\" " + peer_options;
    if (!host.Start(L"demohost.exe", command)) return -2;
    return host.WaitPumping(25000);
  }
  std::string HostLog() { return ReadAll(host_log_); }
  std::string PeerLog() { return ReadAll(peer_log_); }

  TempDir dir_;
  std::wstring host_log_ = dir_ / L"host.log";
  std::wstring peer_log_ = dir_ / L"peer.log";
};

bool Has(const std::string& log, const std::string& line) {
  return log.find(line) != std::string::npos;
}

TEST_F(DemoHostTest, SendsEveryHostMessageAndHandsOverToAFreshConnection) {
  ASSERT_EQ(0, RunHost(L"--do \"boss hide\" --do \"boss show\" --do top "
                       L"--do \"hallparam key=value\" --do \"hallversion 20160307\" "
                       L"--do \"waitfor message 11 5000\" --do \"waitfor connected 5000\" "
                       L"--do \"send 7 odd\" --do \"wait 100\" --do quit",
                       L"--request-newconn --follow-newconn"));
  const std::string host = HostLog();
  const std::string peer = PeerLog();
  EXPECT_TRUE(Has(host, "conn 1 connected")) << host;
  EXPECT_TRUE(Has(host, "conn 1 received CS_REQUEST_NEWCONN")) << host;
  EXPECT_TRUE(Has(host, "conn 1 answered CS_REQUEST_NEWCONN with conn 2 parameter _p_")) << host;
  EXPECT_TRUE(Has(host, "conn 2 connected")) << host;
  EXPECT_TRUE(Has(host, "conn 2 sent type 7 len 3")) << host;

  EXPECT_TRUE(Has(peer,
                  "client message type 3 len 4 value 0\nclient message type 3 len 4 value 1\n"
                  "client message type 4 len 0\n"
                  "client message type 6 len 9 text key=value\n"
                  "client message type 10 len 4 value 20160307\n"))
      << peer;
  // The parameter the game got is the one the host created.
  const size_t at = host.find("with conn 2 parameter ");
  ASSERT_NE(std::string::npos, at);
  const std::string parameter = host.substr(at + 22, host.find('\n', at) - at - 22);
  EXPECT_TRUE(Has(peer, "client message type 11 len " + std::to_string(parameter.size()) +
                            " text " + parameter))
      << peer;
  EXPECT_TRUE(Has(peer, "second connected\nsecond message type 7 len 3 text odd")) << peer;
}

TEST_F(DemoHostTest, RefusesANewConnectionWhenToldTo) {
  ASSERT_EQ(0, RunHost(L"--newconn refuse --do \"waitfor message 11 5000\" --do \"wait 100\" "
                       L"--do quit",
                       L"--request-newconn"));
  EXPECT_TRUE(Has(HostLog(), "conn 1 refused CS_REQUEST_NEWCONN")) << HostLog();
  EXPECT_TRUE(Has(PeerLog(), "client message type 12 len 0")) << PeerLog();
  EXPECT_FALSE(Has(HostLog(), "conn 2")) << HostLog();
}

TEST_F(DemoHostTest, RejectsAPayloadLongerThanItsBuffer) {
  ASSERT_EQ(0, RunHost(L"--do \"wait 300\" --do quit", L"--send-oversized"));
  EXPECT_TRUE(Has(HostLog(), "conn 1 rejected a message: payload longer than 65536 bytes"))
      << HostLog();
}

TEST_F(DemoHostTest, EndsWhenTheGameLeaves) {
  // The game disconnects on its own (the peer takes a type 1 message as a
  // command): the script is done, nothing is left.
  EXPECT_EQ(0, RunHost(L"--do \"send 1 disconnect\"", L""));
  const std::string host = HostLog();
  EXPECT_TRUE(Has(host, "conn 1 broken")) << host;
  EXPECT_TRUE(Has(host, "end: no connection left (exit 0)")) << host;
}

TEST_F(DemoHostTest, FailureExits) {
  // A program that never connects: the first connection fails.
  EXPECT_EQ(2, RunHost(L"--timeout 300", L"", L"no-such-mode"));
  EXPECT_TRUE(Has(HostLog(), "conn 1 connect failed 4")) << HostLog();
  // A wait that is never satisfied.
  EXPECT_EQ(1, RunHost(L"--do \"waitfor message 9 200\"", L""));
  EXPECT_TRUE(Has(HostLog(), "end: timed out: waitfor message 9 200")) << HostLog();
  // Bad commands never start anything.
  EXPECT_EQ(4, RunHost(L"--do \"boss sideways\"", L""));
}

}  // namespace
}  // namespace lumora::test
