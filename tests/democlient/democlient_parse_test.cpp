// The demo client's pure parts: frames, its command line, the launcher's
// messages, scenarios and the scenario's timeline on a fake clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "client_args.h"
#include "frame_reader.h"
#include "launcher_message.h"
#include "scenario.h"

namespace lumora::democlient {
namespace {

using Kind = FrameEvent::Kind;

// Frames text as the launcher does: a six-digit, zero-padded decimal length that counts the
// trailing NUL, then the text, then the NUL. "hide,0" becomes "000007hide,0" followed by a zero
// byte.
std::string Frame(const std::string& text) {
  char header[16];
  std::snprintf(header, sizeof(header), "%06u", static_cast<unsigned>(text.size() + 1));
  return header + text + std::string(1, '\0');
}

// "M:text", "L:length" or "H:header" per event, for compact expectations.
std::vector<std::string> Describe(const std::vector<FrameEvent>& events) {
  std::vector<std::string> out;
  for (const FrameEvent& event : events) {
    switch (event.kind) {
      case Kind::kMessage:
        out.push_back("M:" + event.text);
        break;
      case Kind::kTooLong:
        out.push_back("L:" + std::to_string(event.length));
        break;
      case Kind::kBadHeader:
        out.push_back("H:" + event.text);
        break;
    }
  }
  return out;
}

// Feeds the chunks in order to one reader and describes all the events together, so a frame split
// across chunks shows up once.
std::vector<std::string> FeedAll(FrameReader& reader, const std::vector<std::string>& chunks) {
  std::vector<FrameEvent> all;
  for (const std::string& chunk : chunks) {
    for (FrameEvent& event : reader.Feed(chunk.data(), chunk.size())) all.push_back(event);
  }
  return Describe(all);
}

TEST(DemoFrameReader, ChunksOfTheStream) {
  const std::string big(40, 'x');
  // A length of 0 yields an empty message and the next frame still parses. A length of 3 with no
  // zero byte takes exactly abc. A zero byte inside the counted text ends the message early, so
  // ab\0cd gives ab.
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> expected;
  } cases[] = {
      {"one frame", {Frame("hide,0")}, {"M:hide,0"}},
      {"two frames in one read",
       {Frame("hide,1") + Frame("onsize,800-600")},
       {"M:hide,1", "M:onsize,800-600"}},
      {"header split", {"0000", "07hide,0", std::string(1, '\0')}, {"M:hide,0"}},
      {"frame and a half",
       {Frame("quit,0") + "0000", "07hide,1" + std::string(1, '\0')},
       {"M:quit,0", "M:hide,1"}},
      {"empty message", {Frame("")}, {"M:"}},
      {"length zero keeps the stream in step", {"000000" + Frame("e,0")}, {"M:", "M:e,0"}},
      {"no terminator", {"000003abc" + Frame("e,0")}, {"M:abc", "M:e,0"}},
      {"text ends at the zero byte", {std::string("000005ab\0cd", 11)}, {"M:ab"}},
      {"8-bit text passes through", {Frame("\xD6\xD0\xCE\xC4")}, {"M:\xD6\xD0\xCE\xC4"}},
      {"too long is skipped, even across reads",
       {Frame(big).substr(0, 20), Frame(big).substr(20) + Frame("ok")},
       {"L:41", "M:ok"}},
      {"bad header drops the rest of the read",
       {"abcdef" + Frame("lost"), Frame("next")},
       {"H:abcdef", "M:next"}},
  };
  // A bad header discards the rest of that read, valid frame included, and the next read starts
  // fresh.
  for (const Case& c : cases) {
    // Limit of 16 bytes per frame. The 40-character frame declares 41, is reported as L:41 and is
    // skipped even though it spans two reads; ok still parses after it.
    FrameReader reader(16);
    EXPECT_EQ(FeedAll(reader, c.chunks), c.expected) << c.name;
  }
}

TEST(DemoFrameReader, EverySplitPointGivesTheSameMessages) {
  const std::string stream = Frame("hide,1") + Frame("") + Frame("onsize,1024-768");
  // split runs from 0 to the full size, so an empty first chunk and an empty second chunk are both
  // included.
  for (size_t split = 0; split <= stream.size(); ++split) {
    FrameReader reader;
    EXPECT_EQ(FeedAll(reader, {stream.substr(0, split), stream.substr(split)}),
              (std::vector<std::string>{"M:hide,1", "M:", "M:onsize,1024-768"}))
        << "split at " << split;
  }
  FrameReader bytewise;
  std::vector<std::string> single_bytes;
  for (char c : stream) single_bytes.emplace_back(1, c);
  // Feeding one byte at a time must still yield exactly three events.
  EXPECT_EQ(FeedAll(bytewise, single_bytes).size(), 3u);
}

TEST(DemoClientArgs, CommandLines) {
  const std::wstring full =
      L"-popupwindow key1;pw;65540;1.2.3.4;8001;3;15152;2210;一区 双线;pf;win7;wb;desk;0;ex;sg;"
      L"1700000000;pk;1;512;2211;web";
  // Numbers are read from their leading digits: 77abc gives 77, 15151 with a trailing space is
  // accepted, and x15151 gives 0. A port of 70000 is out of range and gives 0, while -2 keeps its
  // two's-complement bits as 0xFFFFFFFE. Twenty-one semicolons make 22 empty fields.
  struct Case {
    const char* name;
    std::wstring line;
    bool has_switch;
    size_t count;
    uint32_t hwnd;
    int port;
  } cases[] = {
      {"as the launcher writes it", full, true, 22, 65540, 15152},
      {"program name in front", L"C:\\tovy\\tovy.exe " + full, true, 22, 65540, 15152},
      {"quoted by a shell", L"tovy.exe \"" + full + L"\"", true, 22, 65540, 15152},
      {"all empty", L"-popupwindow " + std::wstring(21, L';'), true, 22, 0, 0},
      {"too few", L"-popupwindow a;b;12", true, 3, 12, 0},
      {"no switch", L"tovy.exe a;b;c", false, 0, 0, 0},
      {"port out of range", L"-popupwindow ;;1;;;;70000;;;;;;;;;;;;;;;", true, 22, 1, 0},
      {"negative handle keeps its bits", L"-popupwindow ;;-2;;;;x15151", true, 7, 0xFFFFFFFEu, 0},
      {"digits then junk", L"-popupwindow ;;77abc;;;;15151 ;;;;;;;;;;;;;;;", true, 22, 77, 15151},
  };
  for (const Case& c : cases) {
    const ClientArgs args = ParseClientArgs(c.line);
    EXPECT_EQ(args.has_switch, c.has_switch) << c.name;
    EXPECT_EQ(args.fields.size(), c.count) << c.name;
    EXPECT_EQ(args.launcher_window, c.hwnd) << c.name;
    EXPECT_EQ(args.local_port, c.port) << c.name;
    // Complete requires both the switch and exactly 22 fields.
    EXPECT_EQ(args.Complete(), c.has_switch && c.count == 22) << c.name;
  }
  // The shell-quoted form: the closing quote must not remain on field 21.
  const ClientArgs args = ParseClientArgs(L"x \"" + full + L"\"");
  EXPECT_EQ(args.Field(8), L"一区 双线");
  EXPECT_EQ(args.Field(kFieldVersion), L"2211");
  EXPECT_EQ(args.Field(21), L"web");  // no quote left on the last field
  // An index past the last field gives an empty string instead of failing.
  EXPECT_EQ(args.Field(40), L"");
}

TEST(DemoClientArgs, DescriptionMasksThePassword) {
  const std::wstring line = DescribeClientArgs(ParseClientArgs(L"-popupwindow k;secret;5;ip"));
  // A non-empty password shows as ***. Only fields that are present are described, so three fields
  // stop at hwnd.
  EXPECT_EQ(line, L"key=k pwd=*** hwnd=5 ip=ip");
  EXPECT_EQ(DescribeClientArgs(ParseClientArgs(L"-popupwindow k;;5")), L"key=k pwd= hwnd=5");
}

TEST(DemoLauncherMessage, Kinds) {
  using MKind = LauncherMessage::Kind;
  // The word before the comma must match whole: e,0 quits, but equit,0 and downloadinfopack do
  // not. onsize needs two numbers joined by -, and downloadinfo needs a file= part.
  struct Case {
    std::wstring text;
    MKind kind;
  } cases[] = {
      {L"quit,0", MKind::kQuit},
      {L"e,0", MKind::kQuit},
      {L"hide,1", MKind::kHide},
      {L"onsize,800-600", MKind::kOnSize},
      {L"onsize,800", MKind::kOther},
      {L"onsize,a-600", MKind::kOther},
      {L"setfocus,0", MKind::kOther},
      {L"", MKind::kOther},
      {L"equit,0", MKind::kOther},
      {L"downloadinfopack,file=p#fullsize=1#cursize=1", MKind::kOther},
      {L"downloadinfo,file=a#fullsize=1#cursize=1", MKind::kDownloadInfo},
      {L"downloadinfo,nofile", MKind::kOther},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseLauncherMessage(c.text).kind, c.kind)
        << std::string(c.text.begin(), c.text.end());
  }
  // The digit after hide sets hidden: 1 hides, 0 does not.
  EXPECT_TRUE(ParseLauncherMessage(L"hide,1").hidden);
  EXPECT_FALSE(ParseLauncherMessage(L"hide,0").hidden);
  const LauncherMessage size = ParseLauncherMessage(L"onsize,800-600");
  EXPECT_EQ(size.width, 800);
  EXPECT_EQ(size.height, 600);
}

TEST(DemoLauncherMessage, DownloadInfoFields) {
  // The file name runs up to the size fields, so a # inside it is kept. The size fields may come
  // in either order, and a missing or non-numeric size reads as -1.
  struct Case {
    std::wstring text, file;
    int64_t full, cur;
  } cases[] = {
      {L"downloadinfo,file=c:/tovy/15151/data/x.bin#fullsize=10#cursize=4",
       L"c:/tovy/15151/data/x.bin", 10, 4},
      {L"downloadinfo,file=a#b.bin#fullsize=3#cursize=3", L"a#b.bin", 3, 3},
      {L"downloadinfo,file=a.bin#cursize=3#fullsize=7", L"a.bin", 7, 3},
      {L"downloadinfo,file=a.bin#fullsize=7", L"a.bin", 7, -1},
      {L"downloadinfo,file=a.bin#fullsize=x#cursize=", L"a.bin", -1, -1},
      {L"downloadinfo,file=a.bin", L"a.bin", -1, -1},
  };
  for (const Case& c : cases) {
    const LauncherMessage message = ParseLauncherMessage(c.text);
    EXPECT_EQ(message.file, c.file);
    EXPECT_EQ(message.full_size, c.full);
    EXPECT_EQ(message.cur_size, c.cur);
  }
}

TEST(DemoLauncherMessage, SameResource) {
  // A match needs the reported path to end with the requested one at a folder boundary, ignoring
  // case, slash direction and a leading ./. mydata does not end at data, a .temp suffix differs,
  // and an empty request never matches.
  struct Case {
    std::wstring reported, requested;
    bool same;
  } cases[] = {
      {L"c:/tovy/15151/data/x.bin", L"data/x.bin", true},
      {L"data/x.bin", L"Data\\X.bin", true},
      {L"data/x.bin", L"./data/x.bin", true},
      {L"c:/tovy/mydata/x.bin", L"data/x.bin", false},
      {L"c:/tovy/data/x.bin.temp", L"data/x.bin", false},
      {L"x.bin", L"data/x.bin", false},
      {L"data/x.bin", L"", false},
      {L"c:/tovy/数据/图.bin", L"数据/图.bin", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameResource(c.reported, c.requested), c.same)
        << std::string(c.reported.begin(), c.reported.end());
  }
}

TEST(DemoScenario, Items) {
  // The description lists settings in a fixed order with defaults filled in: heart=2 always, and
  // crashmode=exit once crash is set. Items are split on spaces, semicolons and line breaks, #
  // starts a comment to the end of the line, and keys ignore case.
  struct Case {
    const char* name;
    std::wstring text;
    std::wstring description;
    std::vector<std::wstring> unknown;
  } cases[] = {
      {"empty is normal", L"", L"normal heart=2", {}},
      {"crash default", L"normal\ncrash", L"normal heart=2 crash=5 crashmode=exit", {}},
      {"fractions",
       L"crash=0.5 noheart=1.25 heart=0.2 quit=3",
       L"normal heart=0.2 noheart=1.25 crash=0.5 crashmode=exit quit=3",
       {}},
      {"keys ignore case", L"CRASH=2;CrashMode=av", L"normal heart=2 crash=2 crashmode=av", {}},
      {"files",
       L"request=data/x.bin\r\nmissing=data/y.bin\nrequest=a.bin timeout=7",
       L"normal heart=2 timeout=7 request=data/x.bin request=a.bin missing=data/y.bin",
       {}},
      {"comments", L"# crash=1\nquit=2 # noheart\nneveractive", L"neveractive heart=2 quit=2", {}},
      {"bad values",
       L"crash=abc heart=0 request= normal=1 crashmode=x timeout=-1 crash=1.2.3",
       L"normal heart=2",
       {L"crash=abc", L"heart=0", L"request=", L"normal=1", L"crashmode=x", L"timeout=-1",
        L"crash=1.2.3"}},
      {"unknown word", L"fly", L"normal heart=2", {L"fly"}},
      {"scene start",
       L"scenestart=0 scenestart=-1",
       L"normal heart=2 scenestart=0",
       {L"scenestart=-1"}},
      {"slow window",
       L"windowdelay=4.5 windowdelay",
       L"normal heart=2 windowdelay=4.5",
       {L"windowdelay"}},
  };
  // An item whose value does not parse goes verbatim into unknown and leaves its setting at the
  // default. heart=0 is refused, but scenestart=0 is kept.
  for (const Case& c : cases) {
    const Scenario scenario = ParseScenario(c.text);
    EXPECT_EQ(DescribeScenario(scenario), c.description) << c.name;
    EXPECT_EQ(scenario.unknown, c.unknown) << c.name;
    // The logged form reads back as the same scenario.
    EXPECT_EQ(DescribeScenario(ParseScenario(DescribeScenario(scenario))), c.description) << c.name;
  }
}

// Records what the runner does, with the fake time of each action.
class FakeActions : public ScenarioActions {
 public:
  // Every command is stored with the fake time at which it was sent.
  void Send(const std::wstring& command) override { sent.push_back({now, command}); }
  void Log(const std::wstring& event) override { logged.push_back(event); }
  // Existence comes only from the files set, so each test decides when a file or marker appears.
  bool FileExists(const std::wstring& path) override { return files.count(path) != 0; }
  void Crash(bool access_violation) override {
    crashes.push_back(access_violation);
    crash_at = now;
  }

  std::vector<std::wstring> Commands() const {
    std::vector<std::wstring> out;
    for (const auto& entry : sent) out.push_back(entry.second);
    return out;
  }
  std::vector<int64_t> TimesOf(const std::wstring& command) const {
    std::vector<int64_t> out;
    for (const auto& entry : sent) {
      if (entry.second == command) out.push_back(entry.first);
    }
    return out;
  }
  bool Logged(const std::wstring& event) const {
    for (const auto& line : logged) {
      if (line == event) return true;
    }
    return false;
  }

  int64_t now = 0;
  std::vector<std::pair<int64_t, std::wstring>> sent;
  std::vector<std::wstring> logged;
  std::set<std::wstring> files;
  std::vector<bool> crashes;
  // Stays -1 until Crash is called.
  int64_t crash_at = -1;
};

// Runs the scenario from time 0 to end_ms in 10 ms ticks.
void RunUntil(ScenarioRunner& runner, FakeActions& actions, int64_t end_ms) {
  // Calls Start at the first tick, then Tick every 10 ms through end_ms. The loop leaves the clock
  // one tick past end_ms, so it is set back to end_ms for later calls.
  for (; actions.now <= end_ms; actions.now += 10) {
    if (!runner.started()) {
      runner.Start(actions.now);
    } else {
      runner.Tick(actions.now);
    }
  }
  actions.now = end_ms;
}

TEST(DemoScenarioRunner, NormalTimeline) {
  FakeActions actions;
  ScenarioRunner runner(ParseScenario(L"normal"), actions);
  RunUntil(runner, actions, 4500);
  // The command list below must match exactly, which proves this second Start added nothing.
  runner.Start(actions.now);  // a second start changes nothing
  const std::vector<std::wstring> expected = {L"cmd_clientenable:",
                                              L"cmd_startconnectserver:",
                                              L"cmd_connectserversuccess:",
                                              L"cmd_brightclient:",
                                              L"client_heart_init:",
                                              L"cmd_client_heart:",
                                              L"load_scene_start:",
                                              L"load_scene_up:20,正在加载场景",
                                              L"load_scene_up:40,正在加载场景",
                                              L"load_scene_up:60,正在加载场景",
                                              L"load_scene_up:80,正在加载场景",
                                              L"load_scene_up:100,正在加载场景",
                                              L"load_scene_end:",
                                              L"cmd_client_heart:",
                                              L"cmd_client_heart:"};
  EXPECT_EQ(actions.Commands(), expected);
  // heart=2 means one beat every 2000 ms from time 0, so beats at 0, 2000 and 4000 fall within
  // 4500.
  EXPECT_EQ(actions.TimesOf(L"cmd_client_heart:"), (std::vector<int64_t>{0, 2000, 4000}));
  EXPECT_EQ(actions.TimesOf(L"load_scene_start:"), std::vector<int64_t>{300});
  // Scene loading runs from 300 to 1500 ms, with five progress steps of 20 in between.
  EXPECT_EQ(actions.TimesOf(L"load_scene_end:"), std::vector<int64_t>{1500});
  EXPECT_TRUE(actions.crashes.empty());
}

TEST(DemoScenarioRunner, NeverActiveSendsNothingOfItsOwn) {
  FakeActions actions;
  ScenarioRunner runner(ParseScenario(L"neveractive"), actions);
  RunUntil(runner, actions, 5000);
  // neveractive sends no command of any kind, heartbeats included.
  EXPECT_TRUE(actions.sent.empty());
}

TEST(DemoScenarioRunner, HeartbeatsStop) {
  FakeActions actions;
  ScenarioRunner runner(ParseScenario(L"noheart=1 heart=0.2"), actions);
  RunUntil(runner, actions, 3000);
  // heart=0.2 beats every 200 ms and noheart=1 stops the beats at 1000 ms, so 0 through 800 give
  // five beats and none is sent at 1000.
  EXPECT_EQ(actions.TimesOf(L"cmd_client_heart:"), (std::vector<int64_t>{0, 200, 400, 600, 800}));
  EXPECT_TRUE(actions.Logged(L"heartbeat stopped"));

  FakeActions none;
  ScenarioRunner at_once(ParseScenario(L"noheart=0"), none);
  RunUntil(at_once, none, 3000);
  EXPECT_EQ(none.TimesOf(L"client_heart_init:").size(), 1u);
  // noheart=0 still sends the heartbeat init, but no beat.
  EXPECT_TRUE(none.TimesOf(L"cmd_client_heart:").empty());
}

TEST(DemoScenarioRunner, StallGivesOneHeartbeatNotABurst) {
  FakeActions actions;
  ScenarioRunner runner(ParseScenario(L"heart=1"), actions);
  runner.Start(0);
  actions.now = 10000;
  // After a 10 s gap one beat is sent, not ten. The next beat is due a full second after 10000, so
  // 10500 sends nothing.
  runner.Tick(10000);
  EXPECT_EQ(actions.TimesOf(L"cmd_client_heart:"), (std::vector<int64_t>{0, 10000}));
  actions.now = 10500;
  runner.Tick(10500);
  EXPECT_EQ(actions.TimesOf(L"cmd_client_heart:").size(), 2u);
}

TEST(DemoScenarioRunner, CrashAndQuitTimes) {
  // crash=N calls Crash at N seconds, passing access_violation true only for crashmode=av. quit=N
  // sends cmd_appquite: at N seconds. Both still happen under neveractive.
  struct Case {
    std::wstring text;
    int64_t crash_at;
    bool av;
    int64_t quit_at;
  } cases[] = {
      {L"crash=2", 2000, false, -1},
      {L"crash=0.5 crashmode=av", 500, true, -1},
      {L"quit=1", -1, false, 1000},
      {L"neveractive quit=0.3 crash=1", 1000, false, 300},
  };
  for (const Case& c : cases) {
    FakeActions actions;
    ScenarioRunner runner(ParseScenario(c.text), actions);
    RunUntil(runner, actions, 3000);
    EXPECT_EQ(actions.crash_at, c.crash_at);
    if (c.crash_at >= 0) {
      ASSERT_EQ(actions.crashes.size(), 1u);
      EXPECT_EQ(actions.crashes[0], c.av);
      // The crash mode also appears in the log.
      EXPECT_TRUE(actions.Logged(c.av ? L"crash now mode=av" : L"crash now mode=exit"));
    }
    const std::vector<int64_t> quits = actions.TimesOf(L"cmd_appquite:");
    EXPECT_EQ(quits.empty() ? -1 : quits[0], c.quit_at);
  }
}

LauncherMessage Info(const std::wstring& file, int full, int cur) {
  // Builds a downloadinfo message reporting cur of full bytes for the given file.
  return ParseLauncherMessage(L"downloadinfo,file=" + file + L"#fullsize=" + std::to_wstring(full) +
                              L"#cursize=" + std::to_wstring(cur));
}

TEST(DemoScenarioRunner, RequestNeedsCompletionAndTheFile) {
  FakeActions actions;
  ScenarioRunner runner(ParseScenario(L"neveractive request=Data/X.bin timeout=10"), actions);
  runner.Start(0);
  // Start sends the download command for the path exactly as written, with its case kept.
  EXPECT_EQ(actions.Commands(),
            std::vector<std::wstring>{L"cmd_downloadfile:Data/X.bin,sendback=true"});

  runner.OnMessage(Info(L"c:/tovy/15151/data/x.bin", 10, 4), 100);
  runner.OnMessage(Info(L"c:/tovy/15151/data/other.bin", 10, 10), 150);
  // Partial progress (4 of 10) and a completed other file log nothing.
  runner.Tick(200);
  EXPECT_TRUE(actions.logged.empty());

  runner.OnMessage(Info(L"c:/tovy/15151/data/x.bin", 10, 10), 300);
  // Completion means cursize has reached fullsize for the matching file, and it is logged once.
  EXPECT_EQ(actions.logged, std::vector<std::wstring>{L"request complete Data/X.bin"});
  runner.Tick(400);  // completion without the file on disk is not enough
  EXPECT_FALSE(actions.Logged(L"request satisfied Data/X.bin"));

  // FileExists is asked with the requested path as written. Once the file exists the request is
  // satisfied, and the later tick past the 10 s timeout logs no timeout.
  actions.files.insert(L"Data/X.bin");
  runner.Tick(500);
  runner.Tick(20000);
  EXPECT_EQ(actions.logged, (std::vector<std::wstring>{L"request complete Data/X.bin",
                                                       L"request satisfied Data/X.bin"}));
}

TEST(DemoScenarioRunner, RequestOutcomes) {
  // A marker is logged only if it appears while the request is waiting; one already present before
  // Start is not. A missing= item expects no completion: it logs "no completion" when none comes
  // and "completed" when one does.
  struct Case {
    const char* name;
    std::wstring text;
    std::set<std::wstring> files_before;
    bool marker_during, complete;
    std::vector<std::wstring> logged;
  } cases[] = {
      {"nothing arrives", L"request=a.bin", {}, false, false, {L"request timeout a.bin"}},
      {"already present",
       L"request=a.bin",
       {L"a.bin"},
       false,
       false,
       {L"request already present a.bin"}},
      {"marker instead of the file",
       L"request=a.bin",
       {},
       true,
       false,
       {L"request marker a.bin.temp", L"request timeout a.bin"}},
      {"old marker is not news",
       L"request=a.bin",
       {L"a.bin.temp"},
       true,
       false,
       {L"request timeout a.bin"}},
      {"missing file",
       L"missing=b.bin",
       {},
       true,
       false,
       {L"missing marker b.bin.temp", L"missing no completion b.bin"}},
      {"missing file completes after all",
       L"missing=b.bin",
       {},
       false,
       true,
       {L"missing completed b.bin"}},
  };
  for (const Case& c : cases) {
    FakeActions actions;
    actions.files = c.files_before;
    // timeout=1 gives each request one second, and the ticks below run to 3 s.
    ScenarioRunner runner(ParseScenario(L"neveractive timeout=1 " + c.text), actions);
    runner.Start(0);
    EXPECT_EQ(actions.sent.size(), 1u) << c.name;
    if (c.marker_during)
      actions.files.insert(ParseScenario(c.text).requests.empty() ? L"b.bin.temp" : L"a.bin.temp");
    // Only the missing-file-completes case sends a full downloadinfo for b.bin, at 500 ms.
    if (c.complete) runner.OnMessage(Info(L"b.bin", 5, 5), 500);
    for (int64_t t = 0; t <= 3000; t += 100) runner.Tick(t);
    EXPECT_EQ(actions.logged, c.logged) << c.name;
  }
}

}  // namespace
}  // namespace lumora::democlient
