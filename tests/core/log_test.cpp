/*
 * Tests the process-wide log: file names from a local timestamp, the rotation period, the exact
 * UTF-8 line format, and which lines are kept or dropped. It also covers rotation to numbered
 * files, running on when the folder cannot be made, and thread safety. ConfigureLog must come
 * before OpenLog, and lines logged outside an open log are lost.
 */
#include "log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "engine_lock.h"
#include "file_io.h"
#include "test_support.h"

namespace lumora {
namespace {

// Fields are year, month, day, hour, minute, second and millisecond, as LogBaseName's expected
// output shows.
LocalTime FixedTime() { return LocalTime{2016, 3, 7, 9, 41, 5, 18}; }

// Resets the logger around each test and configures it with FixedTime, so every file carries the
// same stamp and LogFile can compute its path.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetLogForTesting(); }
  void TearDown() override { ResetLogForTesting(); }

  void Configure(bool download = false) {
    LogConfig config;
    config.data_dir = dir_ / L"data\\";
    config.download_enabled = download;
    ConfigureLog(config, FixedTime);
  }
  std::wstring LogFile(int index) {
    // Files sit in log under the data folder, named by the stamp plus an index that starts at 0
    // and grows with each rotation.
    return dir_ / (L"data\\log/2016-03-07-09-41-05-018.log." + std::to_wstring(index));
  }

  test::TempDir dir_;
};

TEST(LogNames, StampAndRotationPeriod) {
  EXPECT_EQ(LogBaseName(FixedTime()), L"2016-03-07-09-41-05-018.log");
  EXPECT_EQ(LogBaseName(LocalTime{2026, 12, 31, 23, 59, 59, 999}), L"2026-12-31-23-59-59-999.log");
  // A configured period of zero, a negative one or 2^40 falls back to 1800000 ms, while 60000
  // passes through.
  struct Case {
    int64_t configured;
    int32_t period;
  } cases[] = {{0, 1800000}, {-1, 1800000}, {60000, 60000}, {1LL << 40, 1800000}};
  for (const auto& c : cases) EXPECT_EQ(LogRotationPeriod(c.configured), c.period);
}

TEST_F(LogTest, LinesHaveTheExactFormatAsUtf8WithCrLfAndNoBom) {
  Configure();
  OpenLog();  // creates data\log\ and its missing parents
  LogError(L"\u5BA2\u6237\u7AEF\u5FC3\u8DF3\u8D85\u65F6,\u91CD\u542F\u5BA2\u6237\u7AEF");
  LogPoint(L"a,b:c\u3010x\u3011");
  LogGameState(L"\u521D\u59CB\u5316\u9636\u6BB5");
  CloseLog();
  // Each line starts with a header of the kind and HH:MM:SS, then the text and CRLF, with no BOM.
  // OpenLog and CloseLog add their own Debug lines first and last, and LogGameState uses its own
  // label instead of a kind name.
  const std::string text = test::ReadAll(LogFile(0));
  EXPECT_EQ(text,
            "\xE3\x80\x90"
            "Debug 09:41:05\xE3\x80\x91OpenLog\xE5\x87\xBD\xE6\x95\xB0:"
            "\xE6\x89\x93\xE5\xBC\x80log\xE6\x96\x87\xE4\xBB\xB6\r\n"
            "\xE3\x80\x90"
            "Error 09:41:05\xE3\x80\x91\xE5\xAE\xA2\xE6\x88\xB7\xE7\xAB\xAF"
            "\xE5\xBF\x83\xE8\xB7\xB3\xE8\xB6\x85\xE6\x97\xB6,\xE9\x87\x8D\xE5\x90\xAF"
            "\xE5\xAE\xA2\xE6\x88\xB7\xE7\xAB\xAF\r\n"
            "\xE3\x80\x90"
            "Point 09:41:05\xE3\x80\x91"
            "a,b:c\xE3\x80\x90x\xE3\x80\x91\r\n"
            "\xE3\x80\x90\xE6\xB8\xB8\xE6\x88\x8F\xE7\x8A\xB6\xE6\x80\x81\xE5\x88\x87\xE6\x8D\xA2"
            "\xE5\x88\xB0 09:41:05\xE3\x80\x91\xE5\x88\x9D\xE5\xA7\x8B\xE5\x8C\x96\xE9\x98\xB6"
            "\xE6\xAE\xB5\r\n"
            "\xE3\x80\x90"
            "Debug 09:41:05\xE3\x80\x91"
            "CloseLog\xE5\x87\xBD\xE6\x95\xB0:"
            "\xE5\x85\xB3\xE9\x97\xAD"
            "log\xE6\x96\x87\xE4\xBB\xB6\r\n");
}

TEST_F(LogTest, DownloadLinesOnlyWhenSwitchedOn) {
  for (bool enabled : {false, true}) {
    ResetLogForTesting();
    Configure(enabled);
    OpenLog();
    LogDownload(L"dl-line");
    LogDebug(L"debug-line");
    CloseLog();
    const std::string text = test::ReadAll(LogFile(0));
    // Download lines appear only when download_enabled is set, while Debug lines always do;
    // removing the file lets the next pass start fresh under the same name.
    EXPECT_EQ(text.find("Download") != std::string::npos, enabled);
    EXPECT_NE(text.find("debug-line"), std::string::npos);
    RemoveFile(LogFile(0));
  }
}

// Nothing is written before OpenLog, even after ConfigureLog, nor after CloseLog.
TEST_F(LogTest, LinesBeforeOpenOrAfterCloseAreDropped) {
  LogDebug(L"before-configure");
  Configure();
  LogDebug(L"before-open");
  OpenLog();
  CloseLog();
  LogDebug(L"after-close");
  const std::string text = test::ReadAll(LogFile(0));
  EXPECT_EQ(text.find("before"), std::string::npos);
  EXPECT_EQ(text.find("after-close"), std::string::npos);
}

TEST_F(LogTest, SecondOpenWritesIntoTheOpenFileAndRotationMovesToTheNextIndex) {
  Configure();
  OpenLog();
  // The second OpenLog writes a note into the file already open instead of starting another.
  OpenLog();
  RotateLog();
  LogDebug(L"in-second-file");
  // Each RotateLog moves to the next index, so two rotations leave files 0, 1 and 2 and nothing at
  // 3.
  RotateLog();
  CloseLog();
  const std::string first = test::ReadAll(LogFile(0));
  EXPECT_NE(first.find("OpenLog\xE5\x87\xBD\xE6\x95\xB0:log\xE6\x96\x87\xE4\xBB\xB6"
                       "\xE5\xB7\xB2\xE7\xBB\x8F\xE6\x89\x93\xE5\xBC\x80"),
            std::string::npos);
  EXPECT_NE(test::ReadAll(LogFile(1)).find("in-second-file"), std::string::npos);
  EXPECT_TRUE(FileExists(LogFile(2)));
  EXPECT_FALSE(FileExists(LogFile(3)));
}

TEST_F(LogTest, UnwritableFolderRunsWithoutALog) {
  // A file named data blocks creating data\log\, and every later call must quietly do nothing.
  test::WriteAll(dir_ / L"data", "a file where the folder should be");
  Configure();
  OpenLog();
  LogError(L"dropped");
  CloseLog();
  EXPECT_FALSE(FileExists(LogFile(0)));
}

TEST_F(LogTest, LinesFromManyThreadsNeverInterleave) {
  Configure();
  OpenLog();
  constexpr int kThreads = 8;
  constexpr int kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Each thread repeats its own letter, so any mixing inside a line shows as a body that is
      // not one repeated character.
      const std::wstring body(200, static_cast<wchar_t>(L'a' + t));
      for (int i = 0; i < kLines; ++i) LogDebug(body);
    });
  }
  for (auto& thread : threads) thread.join();
  CloseLog();
  const std::string text = test::ReadAll(LogFile(0));
  int lines = 0;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(start, end - start);
    const size_t close = line.find("\xE3\x80\x91");
    ASSERT_NE(close, std::string::npos);
    const std::string body = line.substr(close + 3);
    // Only 200-byte bodies are thread lines, which skips the Open and Close lines; counting all of
    // them shows that none was split or lost.
    if (body.size() == 200) {
      EXPECT_EQ(body, std::string(200, body[0]));
      ++lines;
    }
    start = end + 2;
  }
  EXPECT_EQ(lines, kThreads * kLines);
}

// ConfigureLog replaces the clock under the engine lock while other threads
// log: every line must read it under that lock too.
TEST_F(LogTest, ClockIsOnlyCalledUnderTheEngineLock) {
  // Static so the captureless clock lambda can reach it, and reset because it outlives a single
  // test run.
  static std::atomic<int> unlockedCalls{0};
  unlockedCalls = 0;
  const LocalClock checking = [] {
    // Another thread can take the lock only when this one does not hold it.
    const bool free = std::async(std::launch::async, [] {
                        if (!EngineLock().try_lock()) return false;
                        EngineLock().unlock();
                        return true;
                      }).get();
    if (free) ++unlockedCalls;
    return FixedTime();
  };
  LogConfig config;
  config.data_dir = dir_ / L"data\\";
  config.download_enabled = true;
  ConfigureLog(config, checking);
  OpenLog();
  LogDebug(L"d");
  LogError(L"e");
  LogPoint(L"p");
  LogGameState(L"g");
  // Download is switched on so all five kinds read the clock.
  LogDownload(L"w");
  CloseLog();
  const std::string text = test::ReadAll(LogFile(0));
  EXPECT_NE(text.find("Download 09:41:05"), std::string::npos) << text;  // the clock was used
  // No call found the lock free from another thread, so the clock ran only while EngineLock was
  // held.
  EXPECT_EQ(unlockedCalls.load(), 0);
}

}  // namespace
}  // namespace lumora
