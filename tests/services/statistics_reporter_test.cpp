/*
 * Tests StatisticsReporter against FakeContext, which returns fixed fields, addresses and a clock,
 * and records each URL the reporter visits instead of sending it. Codes() pulls the point code out
 * of each recorded URL, so most tests compare the sequence of delivered codes. The cases cover
 * catch-up of earlier table codes before a requested one and no resend of a remembered code. They
 * also cover the user id, new-account and address gates, progress thresholds, the escaped hardware
 * report, request records built from the clock, and once-only delivery under concurrent callers.
 */
#include "statistics_reporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "text.h"

namespace lumora {
namespace {

// Expected end of a point URL for the fake's default fields, compared verbatim after the code and
// the repeated pf and rectid values.
constexpr const char* kTail = "=wb=0=-1=xp=1=desk=-1=1=";

// Every override returns a public member or a constant, so a test changes a member between
// reporter calls to steer the next call.
class FakeContext : public StatisticsContext {
 public:
  FakeContext() {
    fields.userId = L"u1";
    fields.pf = L"pf";
    fields.rectid = L"9";
    fields.wb = L"wb";
    fields.isie = L"0";
    fields.os = L"xp";
    fields.isNewAccount = true;
  }
  ReportFields Fields() override { return fields; }
  std::wstring PointUrl() override { return pointUrl; }
  bool FirstRun() override { return firstRun; }
  std::wstring UrlRecord() override { return urlRecord; }
  std::wstring UrlSaveInfo() override { return urlSaveInfo; }
  std::wstring DataDir() override { return L"C:\\TOVY\\15151\\"; }
  RequestClock Clock() override { return clock; }
  int64_t NowSeconds() override { return 1000; }
  // Guarded because the concurrent test calls Visit from several threads at once; Codes() takes
  // the same lock.
  void Visit(const std::string& url) override {
    std::lock_guard<std::mutex> guard(lock);
    visited.push_back(url);
  }

  // The codes of the point requests sent so far.
  std::vector<int> Codes() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<int> codes;
    for (const std::string& url : visited) {
      const size_t at = url.find("=", url.find("str=") + 4);
      codes.push_back(std::stoi(url.substr(at + 1)));
    }
    return codes;
  }

  // Fields() returns this by value, so a change here shows up from the reporter's next call on.
  ReportFields fields;
  std::wstring pointUrl = L"http://stats/p?str=";
  bool firstRun = false;
  std::wstring urlRecord;
  std::wstring urlSaveInfo;
  RequestClock clock;
  std::mutex lock;
  std::vector<std::string> visited;
};

TEST(StatisticsReporterTest, PointAddressAndCatchUp) {
  test::LogCapture log;
  FakeContext context;
  context.firstRun = true;
  StatisticsReporter reporter(context);
  // With firstRun set, asking for 400 first delivers every earlier table code, 1 through 350, in
  // table order.
  reporter.SendPoint(400);
  EXPECT_EQ(context.Codes(), (std::vector<int>{1, 2, 200, 300, 350, 400}));
  EXPECT_EQ(context.visited.back(), std::string("http://stats/p?str=u1_pf_9=400=pf=9") + kTail);
  // The log names the requested code once.
  EXPECT_EQ(log.Count(L"发送打点信息:400"), 1);
  // Only one send line appears although six URLs went out, so the catch-up codes go out without a
  // line of their own.
  EXPECT_EQ(log.Count(L"发送打点信息:"), 1);
  // Nothing more is sent, because 400 is now remembered as delivered.
  reporter.SendPoint(400);
  EXPECT_EQ(context.visited.size(), 6u);
}

TEST(StatisticsReporterTest, WebModeNeverDeliversTheDesktopFirstSteps) {
  FakeContext context;
  context.fields.webMode = true;
  StatisticsReporter reporter(context);
  reporter.SendPoint(500);
  // The desktop codes 1 to 350 skipped in web mode stay skipped once web mode ends.
  context.fields.webMode = false;  // even after leaving web mode
  reporter.SendPoint(600);
  EXPECT_EQ(context.Codes(), (std::vector<int>{400, 500, 600}));
  // The first URL, for 400, carries the web-mode form of the tail.
  EXPECT_NE(context.visited.front().find("=web=-1=1="), std::string::npos);
}

TEST(StatisticsReporterTest, GateRefusalsSendNothingAndLogTheirLine) {
  const struct {
    const wchar_t* userId;
    bool isNewAccount;
    const wchar_t* url;
    const wchar_t* line;
  } cases[] = {
      {L"", true, L"http://s/", L"没有用户id,不允许发送打点信息,要发送的打点是:1100"},
      {L"u", false, L"http://s/", L"用户不是全新用户,不允许发送打点信息,要发送的打点是:1100"},
      {L"u", true, L"", L"打点地址异常,不允许打点,地址是:"},
      {L"u", true, L"www.s/", L"打点地址异常,不允许打点,地址是:www.s/"},
  };
  for (const auto& c : cases) {
    test::LogCapture log;
    FakeContext context;
    context.fields.userId = c.userId;
    context.fields.isNewAccount = c.isNewAccount;
    context.pointUrl = c.url;
    StatisticsReporter reporter(context);
    reporter.SendPoint(1100);
    reporter.SendSinglePoint(1100);
    // The hardware report checks the same without its own log lines.
    reporter.SendHardwareReport(context.fields, context.pointUrl, HardwareFacts{});
    EXPECT_TRUE(context.visited.empty());
    // Two lines, one each from SendPoint and SendSinglePoint.
    EXPECT_EQ(log.Count(c.line), 2) << ToUtf8(c.line);
    EXPECT_EQ(log.Count(L"发送打点信息:"), 0);
  }
}

TEST(StatisticsReporterTest, SinglePointsAreNotRemembered) {
  FakeContext context;
  StatisticsReporter reporter(context);
  reporter.SendSinglePoint(3100);
  reporter.SendSinglePoint(3100);
  reporter.SendSinglePoint(1100);  // a table code sent by the client: no catch-up
  EXPECT_EQ(context.Codes(), (std::vector<int>{3100, 3100, 1100}));
  reporter.SendPoint(1100);  // the table's own 1100 is still due, with its catch-up
  const std::vector<int> codes = context.Codes();
  // The table's catch-up starts again at its first code 1, because none of the single sends marked
  // anything as delivered.
  EXPECT_EQ(codes[3], 1);
  EXPECT_EQ(codes.back(), 1100);
  // One 1100 came from SendSinglePoint, the other from the table.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 1100), 2);
}

TEST(StatisticsReporterTest, ProgressPointsCatchUpAndOnlyForNewAccounts) {
  FakeContext context;
  StatisticsReporter reporter(context);
  reporter.SendPoint(800);
  // Cleared so that Codes() shows only what the progress calls add.
  context.visited.clear();
  // A fraction of 0.5 has passed two thresholds, so 801 and 802 go out in order.
  reporter.ReportProgressPoint(0.5);
  EXPECT_EQ(context.Codes(), (std::vector<int>{801, 802}));
  reporter.ReportProgressPoint(0.5);
  EXPECT_EQ(context.Codes().size(), 2u);
  context.fields.isNewAccount = false;
  // Refused by the new-account gate; the thresholds passed here are not marked, as the last step
  // shows.
  reporter.ReportProgressPoint(0.9);
  EXPECT_EQ(context.Codes().size(), 2u);
  // The thresholds passed while not reported stay open.
  context.fields.isNewAccount = true;
  reporter.ReportProgressPoint(0.9);
  EXPECT_EQ(context.Codes(), (std::vector<int>{801, 802, 803, 804}));
}

TEST(StatisticsReporterTest, HardwareReportIsEscapedOnePiece) {
  FakeContext context;
  StatisticsReporter reporter(context);
  HardwareFacts facts;
  facts.processorName = L"CPU 1";
  facts.videoAdapter = L"Wine";
  facts.videoMemoryMiB = 128;
  facts.osName = L"Microsoft Windows 7";
  facts.physicalMemory = L"2.00";
  reporter.SendHardwareReport(context.fields, context.pointUrl, facts);
  ASSERT_EQ(context.visited.size(), 1u);
  // Everything after "str=" is escaped as one piece: each '=' becomes %3D and each space %20,
  // while the address before it stays as given.
  EXPECT_EQ(context.visited[0],
            "http://stats/p?str=u1_pf_9%3D123456%3Dpf%3D9%3DCPU%201%3DWine%3D128%3D"
            "Microsoft%20Windows%207%3D2.00%3Ddesk%3D-1%3D1%3D");
}

TEST(StatisticsReporterTest, RequestRecordsFollowTheClock) {
  test::LogCapture log;
  FakeContext context;
  StatisticsReporter reporter(context);
  reporter.RecordClientRequest(L"data/a.txt", 10);  // no urlRecord: nothing
  reporter.ReportSaveInfo(L"data/a.txt");           // no urlSaveInfo: nothing
  EXPECT_TRUE(context.visited.empty());

  context.urlRecord = L"http://rec/?f=";
  context.urlSaveInfo = L"http://save/?f=";
  // The data folder prefix is removed before encoding, so this full path and the bare paths below
  // give the same f value.
  reporter.RecordClientRequest(L"C:\\TOVY\\15151\\data/a.txt", 10);
  context.clock = {true, true, 900};
  reporter.RecordClientRequest(L"data/a.txt", 11);
  context.clock = {true, false, 900};
  reporter.RecordClientRequest(L"data/a.txt", 12);
  reporter.ReportSaveInfo(L"data/a.txt");
  // The default clock yields second=-1, {true,true,900} yields -2, and {true,false,900} yields
  // 100, the fake's NowSeconds of 1000 less 900.
  const std::vector<std::string> expected = {
      "http://rec/?f=ZGF0YS9hLnR4dA==&second=-1&size=10",
      "http://rec/?f=ZGF0YS9hLnR4dA==&second=-2&size=11",
      "http://rec/?f=ZGF0YS9hLnR4dA==&second=100&size=12",
      "http://save/?f=ZGF0YS9hLnR4dA==",
  };
  EXPECT_EQ(context.visited, expected);
  // Each record URL is also logged, exactly once.
  EXPECT_EQ(log.Count(L"http://rec/?f=ZGF0YS9hLnR4dA==&second=-1&size=10"), 1);
}

// The engine's threads and the main thread report at once: each table code
// reaches the service exactly once.
TEST(StatisticsReporterTest, ConcurrentReportsDeliverEachCodeOnce) {
  FakeContext context;
  context.firstRun = true;
  StatisticsReporter reporter(context);
  // Holds all six threads until every one exists, so their calls overlap instead of running one
  // after another.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 50; ++i) {
        // i/49.0 runs from 0 to 1, so the progress threads pass every threshold; the other two
        // kinds of thread request codes 900 to 2370 and 400 to 449.
        if (t % 3 == 0) reporter.ReportProgressPoint(i / 49.0);
        if (t % 3 == 1) reporter.SendPoint(900 + i * 30);
        if (t % 3 == 2) reporter.SendPoint(400 + i);
      }
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
  std::map<int, int> counts;
  for (int code : context.Codes()) ++counts[code];
  // As many distinct codes as the table has entries, and the next line checks that each came
  // exactly once.
  EXPECT_EQ(counts.size(), kPointTableSize);
  for (const auto& entry : counts) EXPECT_EQ(entry.second, 1) << "code " << entry.first;
}

}  // namespace
}  // namespace lumora
