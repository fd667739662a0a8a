#include "url_visit.h"

#include <gtest/gtest.h>

#include <chrono>

#include "log_capture.h"
#include "stats_server.h"

namespace lumora {
namespace {

using test::StatsServer;

// Counts how often the service saw `target`.
int Seen(const StatsServer& server, const std::string& target) {
  int count = 0;
  for (const std::string& line : server.Requests()) count += line == target ? 1 : 0;
  return count;
}

TEST(UrlVisitTest, StatusDecidesSuccessAndFailuresAreRetriedSixTimes) {
  StatsServer server;
  ASSERT_TRUE(server.Up());
  const struct {
    int status;
    int attempts;  // requests the service gets
  } cases[] = {{200, 1}, {300, 1}, {204, 1}, {301, 6}, {500, 6}, {404, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    test::LogCapture log;
    const std::string target = "/status/" + std::to_string(c.status) + "/p?str=u_x=400=";
    const std::string url = server.Base() + target.substr(1);
    auto http = MakeCurlStatisticsHttp();
    std::atomic<bool> abort{false};
    int pauses = 0;
    const bool ok = VisitWithRetries(*http, url, abort, [&](int ms) {
      EXPECT_EQ(ms, 300);
      ++pauses;
      return true;
    });
    EXPECT_EQ(ok, c.attempts == 1);
    EXPECT_EQ(Seen(server, target), c.attempts);
    EXPECT_EQ(pauses, c.attempts - 1);
    // A bad status is reported with libcurl's text for success.
    EXPECT_EQ(log.Count(L"访问网址失败:" + FromOem(url) + L",错误信息:No error"),
              c.attempts == 1 ? 0 : 6);
  }
}

TEST(UrlVisitTest, UnreachableServiceNamesTheCurlError) {
  test::LogCapture log;
  auto http = MakeCurlStatisticsHttp();
  std::atomic<bool> abort{false};
  // Port 1 on loopback refuses at once.
  EXPECT_FALSE(VisitWithRetries(*http, "http://127.0.0.1:1/x", abort, [](int) { return true; }));
  EXPECT_EQ(log.Count(L"访问网址失败:http://127.0.0.1:1/x,错误信息:Couldn't connect to server"), 6);
}

TEST(UrlVisitTest, PauseThatGivesUpEndsTheAttempts) {
  StatsServer server;
  ASSERT_TRUE(server.Up());
  auto http = MakeCurlStatisticsHttp();
  std::atomic<bool> abort{false};
  EXPECT_FALSE(
      VisitWithRetries(*http, server.Base() + "status/500/a", abort, [](int) { return false; }));
  EXPECT_EQ(Seen(server, "/status/500/a"), 1);
}

TEST(UrlVisitTest, QueueKeepsOrderAndDrainsOnShutdown) {
  StatsServer server;
  ASSERT_TRUE(server.Up());
  UrlVisitor visitor(MakeCurlStatisticsHttp());
  std::vector<std::string> expected;
  for (int code : {1, 2, 200, 300, 400}) {
    expected.push_back("/p?str=u_pf_1=" + std::to_string(code) + "=");
    visitor.Visit(server.Base() + expected.back().substr(1));
  }
  visitor.Shutdown(std::chrono::seconds(30));
  EXPECT_EQ(server.Requests(), expected);
  // After shutdown nothing more goes out.
  visitor.Visit(server.Base() + "late");
  visitor.Shutdown(std::chrono::seconds(1));
  EXPECT_EQ(Seen(server, "/late"), 0);
}

// The crash handler's wait: it returns once the queue is sent, and gives up
// on a request that does not finish, leaving the sender running.
TEST(UrlVisitTest, WaitUntilSentSeesTheQueueOutOrGivesUp) {
  StatsServer server;
  ASSERT_TRUE(server.Up());
  UrlVisitor visitor(MakeCurlStatisticsHttp());
  EXPECT_TRUE(visitor.WaitUntilSent(std::chrono::milliseconds(0)));  // nothing queued
  visitor.Visit(server.Base() + "crash1");
  visitor.Visit(server.Base() + "crash2");
  ASSERT_TRUE(visitor.WaitUntilSent(std::chrono::seconds(30)));
  EXPECT_EQ(Seen(server, "/crash1"), 1);
  EXPECT_EQ(Seen(server, "/crash2"), 1);

  visitor.Visit(server.Base() + "stall/0/b");
  EXPECT_FALSE(visitor.WaitUntilSent(std::chrono::milliseconds(200)));
  visitor.Visit(server.Base() + "later");  // still accepted
  visitor.Shutdown(std::chrono::milliseconds(0));
}

TEST(UrlVisitTest, ShutdownAbortsAStalledRequest) {
  StatsServer server;
  ASSERT_TRUE(server.Up());
  UrlVisitor visitor(MakeCurlStatisticsHttp());
  visitor.Visit(server.Base() + "stall/0/a");
  visitor.Visit(server.Base() + "after");
  // Wait until the stalled request is in flight, then give no drain time:
  // the worker must come back (the test would hang otherwise) and the queued
  // request behind it is dropped.
  for (int i = 0; i < 500 && Seen(server, "/stall/0/a") == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  visitor.Shutdown(std::chrono::milliseconds(0));
  EXPECT_EQ(Seen(server, "/stall/0/a"), 1);
  EXPECT_EQ(Seen(server, "/after"), 0);
}

}  // namespace
}  // namespace lumora
