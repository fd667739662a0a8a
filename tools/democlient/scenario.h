// What the demo client does after it has connected: which commands it sends
// to the launcher and when, whether it crashes, stops its heartbeat, asks
// for files or asks to quit. Pure logic: time comes in as milliseconds, the
// effects go out through ScenarioActions, so tests drive it with a fake clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "launcher_message.h"

namespace lumora::democlient {

struct Scenario {
  bool never_active = false;            // never "cmd_clientenable:"/"cmd_brightclient:"
  int64_t crash_after_ms = -1;          // -1: no crash
  bool crash_access_violation = false;  // crash by a null write instead of exit code 3
  int64_t heartbeat_stop_ms = -1;       // -1: heartbeats go on
  int64_t heartbeat_interval_ms = 2000;
  int64_t quit_after_ms = -1;    // "cmd_appquite:" after this; -1: never
  int64_t window_delay_ms = 0;   // wait this long after the start before making the window
  int64_t scene_start_ms = 300;  // "load_scene_start:" this long after the connection
  int64_t request_timeout_ms = 60000;
  std::vector<std::wstring> requests;  // files to ask for that should arrive
  std::vector<std::wstring> missing;   // files to ask for that are not in the version
  std::vector<std::wstring> unknown;   // items not understood (logged, ignored)
};

// Items separated by white space, line breaks or ";"; "#" starts a comment
// that runs to the end of the line. Keys are case-insensitive, durations are
// seconds with an optional fraction ("0.5"). See README.md for the words.
Scenario ParseScenario(const std::wstring& text);

// The scenario as a canonical item list, for the log.
std::wstring DescribeScenario(const Scenario& scenario);

class ScenarioActions {
 public:
  virtual ~ScenarioActions() = default;
  // Sends one command text ("cmd_client_heart:") to the launcher window.
  virtual void Send(const std::wstring& command) = 0;
  virtual void Log(const std::wstring& event) = 0;
  // Whether a file exists, the path relative to the client's folder.
  virtual bool FileExists(const std::wstring& relative_path) = 0;
  virtual void Crash(bool access_violation) = 0;
};

class ScenarioRunner {
 public:
  ScenarioRunner(Scenario scenario, ScenarioActions& actions);

  // The connection to the launcher is up (or was given up on): the clock of
  // every step starts here. A second call does nothing.
  void Start(int64_t now_ms);
  void OnMessage(const LauncherMessage& message, int64_t now_ms);
  // Runs every step that is due; call it often (the demo calls it ~30 times a second).
  void Tick(int64_t now_ms);

  bool started() const { return started_; }

 private:
  enum class StepKind { kSend, kAskForFile, kAskForMissing, kStopHeartbeat, kCrash };
  struct Step {
    int64_t due_ms;
    StepKind kind;
    std::wstring text;
  };
  // One file asked for and what has been seen about it since.
  struct Watch {
    std::wstring path;
    bool expected = true;  // request= (true) or missing= (false)
    int64_t asked_ms = 0;
    bool marker_before = false;
    bool completion_seen = false;
    bool marker_logged = false;
    bool done = false;
  };

  void Schedule(int64_t due_ms, StepKind kind, std::wstring text = std::wstring());
  void RunStep(const Step& step, int64_t now_ms);
  void AskForFile(const std::wstring& path, bool expected, int64_t now_ms);
  void CheckWatch(Watch& watch, int64_t now_ms);

  Scenario scenario_;
  ScenarioActions& actions_;
  bool started_ = false;
  std::vector<Step> steps_;  // ordered by due time, equal times in insertion order
  std::vector<Watch> watches_;
  bool heartbeat_on_ = false;
  int64_t next_heartbeat_ms_ = 0;
};

}  // namespace lumora::democlient
