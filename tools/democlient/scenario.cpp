/*
 * Parses the scenario text into a Scenario and plays it as a timeline of timed steps against a
 * ScenarioActions implementation, which sends commands, logs, checks files and crashes.
 * ParseScenario splits the text into items and applies each one, keeping those it cannot apply as
 * unknown. ScenarioRunner::Start turns the settings into steps sorted by due time. Each Tick then
 * runs the due steps, sends a heartbeat when one is due and checks the file watches that
 * AskForFile created, and OnMessage feeds completed downloadinfo reports into those watches.
 * Nothing runs before Start, and Start acts only on its first call.
 */
#include "scenario.h"

#include <algorithm>
#include <cwctype>
#include <utility>

namespace lumora::democlient {
namespace {

constexpr int64_t kDefaultDelayMs = 5000;
constexpr int64_t kMaxDurationMs = 10'000'000'000;  // beyond any test run

// Scene loading, as a game reports a map switch: start, a few steps, end.
constexpr int64_t kSceneStepMs = 200;
constexpr int kSceneSteps[] = {20, 40, 60, 80, 100};
constexpr wchar_t kSceneText[] = L"正在加载场景";

// "5", "0.5", "1.25": seconds to milliseconds; -1 when it is no such number.
int64_t ParseSeconds(const std::wstring& text) {
  int64_t whole = 0;
  int64_t fraction = 0;
  int64_t scale = 1000;
  size_t pos = 0;
  bool digits = false;
  for (; pos < text.size() && std::iswdigit(text[pos]); ++pos, digits = true) {
    whole = whole * 10 + (text[pos] - L'0');
    // Checked after every digit, so a long run of digits returns -1 before the product can
    // overflow.
    if (whole * 1000 > kMaxDurationMs) return -1;
  }
  if (pos < text.size() && text[pos] == L'.') {
    for (++pos; pos < text.size() && std::iswdigit(text[pos]); ++pos, digits = true) {
      // Only three fraction digits count, as milliseconds; further digits are accepted and
      // dropped. "1.25" gives 1000 + 200 + 50 = 1250, and ".5" gives 500.
      if (scale > 1) {
        scale /= 10;
        fraction += (text[pos] - L'0') * scale;
      }
    }
  }
  // An empty text, a lone "." or trailing characters such as "5s" give -1.
  if (!digits || pos != text.size()) return -1;
  return whole * 1000 + fraction;
}

std::wstring FormatSeconds(int64_t ms) {
  std::wstring text = std::to_wstring(ms / 1000);
  // 50 ms becomes "50", padded to "050" and trimmed to "05", so the result is "0.05"; whole
  // seconds get no fraction.
  if (int64_t rest = ms % 1000) {
    std::wstring fraction = std::to_wstring(rest);
    fraction.insert(0, 3 - fraction.size(), L'0');
    while (fraction.back() == L'0') fraction.pop_back();
    text += L'.' + fraction;
  }
  return text;
}

std::vector<std::wstring> Items(const std::wstring& text) {
  std::vector<std::wstring> items;
  std::wstring current;
  bool comment = false;
  for (wchar_t c : text) {
    if (c == L'\n' || c == L'\r') comment = false;
    if (comment) continue;
    const bool separator = c == L';' || std::iswspace(c);
    // A "#" starts a comment only at the start of an item, so "a.bin#2" stays one item. The
    // comment runs to the next line break, which also counts as white space.
    if (!separator && current.empty() && c == L'#') {
      comment = true;
      continue;
    }
    if (separator) {
      if (!current.empty()) items.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) items.push_back(std::move(current));
  return items;
}

// Applies one "key" or "key=value" item; false when it is not understood.
bool ApplyItem(const std::wstring& item, Scenario& scenario) {
  const size_t eq = item.find(L'=');
  std::wstring key = item.substr(0, eq);
  // Only the key is lower-cased; values such as paths and "av" keep their case, so "crashmode=AV"
  // is unknown.
  std::transform(key.begin(), key.end(), key.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  const bool has_value = eq != std::wstring::npos;
  const std::wstring value = has_value ? item.substr(eq + 1) : std::wstring();
  // A bare key means the default delay. A value that is not a number gives -1, which each branch
  // below rejects.
  const int64_t seconds = has_value ? ParseSeconds(value) : kDefaultDelayMs;

  if (key == L"normal" && !has_value) return true;
  if (key == L"neveractive" && !has_value) {
    scenario.never_active = true;
    return true;
  }
  // These three accept the bare key (5 s) or an explicit value, zero included.
  if (key == L"crash" || key == L"noheart" || key == L"quit") {
    if (seconds < 0) return false;
    int64_t& target = key == L"crash"     ? scenario.crash_after_ms
                      : key == L"noheart" ? scenario.heartbeat_stop_ms
                                          : scenario.quit_after_ms;
    target = seconds;
    return true;
  }
  if (key == L"crashmode" && (value == L"exit" || value == L"av")) {
    scenario.crash_access_violation = value == L"av";
    return true;
  }
  if (key == L"windowdelay" && has_value && seconds >= 0) {
    scenario.window_delay_ms = seconds;
    return true;
  }
  if (key == L"scenestart" && has_value && seconds >= 0) {
    scenario.scene_start_ms = seconds;
    return true;
  }
  // A zero period is refused because Tick would then find a heartbeat due on every tick.
  if (key == L"heart" && has_value && seconds > 0) {
    scenario.heartbeat_interval_ms = seconds;
    return true;
  }
  if (key == L"timeout" && has_value && seconds >= 0) {
    scenario.request_timeout_ms = seconds;
    return true;
  }
  if ((key == L"request" || key == L"missing") && !value.empty()) {
    (key == L"request" ? scenario.requests : scenario.missing).push_back(value);
    return true;
  }
  return false;
}

}  // namespace

Scenario ParseScenario(const std::wstring& text) {
  Scenario scenario;
  for (const std::wstring& item : Items(text)) {
    if (!ApplyItem(item, scenario)) scenario.unknown.push_back(item);
  }
  return scenario;
}

std::wstring DescribeScenario(const Scenario& scenario) {
  std::wstring text = scenario.never_active ? L"neveractive" : L"normal";
  text += L" heart=" + FormatSeconds(scenario.heartbeat_interval_ms);
  if (scenario.heartbeat_stop_ms >= 0)
    text += L" noheart=" + FormatSeconds(scenario.heartbeat_stop_ms);
  if (scenario.crash_after_ms >= 0) {
    text += L" crash=" + FormatSeconds(scenario.crash_after_ms);
    text += scenario.crash_access_violation ? L" crashmode=av" : L" crashmode=exit";
  }
  if (scenario.quit_after_ms >= 0) text += L" quit=" + FormatSeconds(scenario.quit_after_ms);
  if (scenario.window_delay_ms > 0) {
    text += L" windowdelay=" + FormatSeconds(scenario.window_delay_ms);
  }
  if (scenario.scene_start_ms != 300) {
    text += L" scenestart=" + FormatSeconds(scenario.scene_start_ms);
  }
  // The timeout is printed only when a file watch uses it.
  if (!scenario.requests.empty() || !scenario.missing.empty()) {
    text += L" timeout=" + FormatSeconds(scenario.request_timeout_ms);
  }
  for (const std::wstring& path : scenario.requests) text += L" request=" + path;
  for (const std::wstring& path : scenario.missing) text += L" missing=" + path;
  return text;
}

ScenarioRunner::ScenarioRunner(Scenario scenario, ScenarioActions& actions)
    : scenario_(std::move(scenario)), actions_(actions) {}

void ScenarioRunner::Schedule(int64_t due_ms, StepKind kind, std::wstring text) {
  // upper_bound places a step after every step with the same due time, so steps that are due
  // together run in the order they were scheduled. Start relies on this for its command sequence
  // at now_ms.
  const auto at = std::upper_bound(steps_.begin(), steps_.end(), due_ms,
                                   [](int64_t due, const Step& step) { return due < step.due_ms; });
  steps_.insert(at, Step{due_ms, kind, std::move(text)});
}

void ScenarioRunner::Start(int64_t now_ms) {
  if (started_) return;
  started_ = true;
  int64_t files_at = now_ms;
  if (!scenario_.never_active) {
    // The order a game reports in: ready, connecting to its server, show me,
    // heartbeats from now on, then the first map loads.
    for (const wchar_t* command : {L"cmd_clientenable:", L"cmd_startconnectserver:",
                                   L"cmd_connectserversuccess:", L"cmd_brightclient:"}) {
      Schedule(now_ms, StepKind::kSend, command);
    }
    Schedule(now_ms, StepKind::kSend, L"client_heart_init:");
    // With scenestart=0.3, load_scene_start goes out at +300 ms, the five load_scene_up steps at
    // +500 to +1300, load_scene_end at +1500 and the file requests at +1700.
    int64_t at = now_ms + scenario_.scene_start_ms;
    Schedule(at, StepKind::kSend, L"load_scene_start:");
    for (int percent : kSceneSteps) {
      at += kSceneStepMs;
      Schedule(at, StepKind::kSend,
               L"load_scene_up:" + std::to_wstring(percent) + L"," + kSceneText);
    }
    at += kSceneStepMs;
    Schedule(at, StepKind::kSend, L"load_scene_end:");
    files_at = at + kSceneStepMs;
  }
  for (const std::wstring& path : scenario_.requests)
    Schedule(files_at, StepKind::kAskForFile, path);
  for (const std::wstring& path : scenario_.missing)
    Schedule(files_at, StepKind::kAskForMissing, path);
  if (scenario_.heartbeat_stop_ms >= 0) {
    Schedule(now_ms + scenario_.heartbeat_stop_ms, StepKind::kStopHeartbeat);
  }
  if (scenario_.quit_after_ms >= 0) {
    Schedule(now_ms + scenario_.quit_after_ms, StepKind::kSend, L"cmd_appquite:");
  }
  if (scenario_.crash_after_ms >= 0) Schedule(now_ms + scenario_.crash_after_ms, StepKind::kCrash);
  // Steps due at now_ms, such as the first commands, run right away instead of waiting for the
  // next tick.
  Tick(now_ms);
}

void ScenarioRunner::Tick(int64_t now_ms) {
  if (!started_) return;
  while (!steps_.empty() && steps_.front().due_ms <= now_ms) {
    const Step step = std::move(steps_.front());
    steps_.erase(steps_.begin());
    RunStep(step, now_ms);
  }
  if (heartbeat_on_ && now_ms >= next_heartbeat_ms_) {
    actions_.Send(L"cmd_client_heart:");
    // After a stall (a blocked send) beat once, not once per missed period.
    next_heartbeat_ms_ += scenario_.heartbeat_interval_ms;
    // Example: with a period of 2000 and the next beat due at 2000, a tick at 9000 gives 4000,
    // which is still past, so the next beat moves to 11000.
    if (next_heartbeat_ms_ <= now_ms) next_heartbeat_ms_ = now_ms + scenario_.heartbeat_interval_ms;
  }
  // Watches are checked on every tick, so a timeout fires even when no message arrives.
  for (Watch& watch : watches_) CheckWatch(watch, now_ms);
}

void ScenarioRunner::RunStep(const Step& step, int64_t now_ms) {
  switch (step.kind) {
    case StepKind::kSend:
      actions_.Send(step.text);
      if (step.text == L"client_heart_init:") {
        heartbeat_on_ = true;
        // Setting the next beat to now makes Tick send the first heartbeat in the same call, right
        // after client_heart_init:.
        next_heartbeat_ms_ = now_ms;
      }
      break;
    case StepKind::kAskForFile:
      AskForFile(step.text, true, now_ms);
      break;
    case StepKind::kAskForMissing:
      AskForFile(step.text, false, now_ms);
      break;
    case StepKind::kStopHeartbeat:
      heartbeat_on_ = false;
      actions_.Log(L"heartbeat stopped");
      break;
    case StepKind::kCrash:
      actions_.Log(scenario_.crash_access_violation ? L"crash now mode=av"
                                                    : L"crash now mode=exit");
      actions_.Crash(scenario_.crash_access_violation);
      break;
  }
}

void ScenarioRunner::AskForFile(const std::wstring& path, bool expected, int64_t now_ms) {
  Watch watch;
  watch.path = path;
  watch.expected = expected;
  watch.asked_ms = now_ms;
  // Recording whether a .temp marker already existed keeps CheckWatch from reporting a leftover
  // marker as new.
  watch.marker_before = actions_.FileExists(path + L".temp");
  if (expected && actions_.FileExists(path)) {
    // The launcher answers nothing for a file it already has; a game would
    // not ask, but asking shows the launcher copes.
    actions_.Log(L"request already present " + path);
    // CheckWatch and OnMessage skip a done watch, but the request below is still sent.
    watch.done = true;
  }
  watches_.push_back(std::move(watch));
  actions_.Send(L"cmd_downloadfile:" + path + L",sendback=true");
}

void ScenarioRunner::OnMessage(const LauncherMessage& message, int64_t now_ms) {
  if (message.kind != LauncherMessage::Kind::kDownloadInfo) return;
  // Only a report with a known full size and an equal current size counts as complete. A missing
  // size is -1 and never equals a full size of 0 or more.
  const bool complete = message.full_size >= 0 && message.cur_size == message.full_size;
  if (!complete) return;
  for (Watch& watch : watches_) {
    // Each watch takes at most one completion; one message marks every watch for the same path.
    if (watch.done || watch.completion_seen || !SameResource(message.file, watch.path)) continue;
    watch.completion_seen = true;
    actions_.Log((watch.expected ? L"request complete " : L"missing completed ") + watch.path);
    CheckWatch(watch, now_ms);
  }
}

void ScenarioRunner::CheckWatch(Watch& watch, int64_t now_ms) {
  if (watch.done) return;
  const wchar_t* label = watch.expected ? L"request " : L"missing ";
  if (!watch.marker_before && !watch.marker_logged && actions_.FileExists(watch.path + L".temp")) {
    watch.marker_logged = true;
    actions_.Log(label + std::wstring(L"marker ") + watch.path + L".temp");
  }
  // A request is satisfied only when the completion was seen and the file is on disk; either one
  // alone keeps it waiting until the timeout.
  if (watch.expected && watch.completion_seen && actions_.FileExists(watch.path)) {
    actions_.Log(L"request satisfied " + watch.path);
    watch.done = true;
    return;
  }
  // A missing watch ends only here, never by completion. With timeout=0 a watch ends in the same
  // tick that asked for it, because Tick checks watches after running steps.
  if (now_ms - watch.asked_ms >= scenario_.request_timeout_ms) {
    if (watch.expected) {
      actions_.Log(L"request timeout " + watch.path);
    } else if (!watch.completion_seen) {
      actions_.Log(L"missing no completion " + watch.path);
    }
    watch.done = true;
  }
}

}  // namespace lumora::democlient
