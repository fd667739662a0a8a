// The browser events by dispatch identifier, with synthetic parameters.
#include "browser_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "text.h"

namespace lumora {
namespace {

// Records each callback as "kind:argument" in call order; IeOpen reports the ieopen field.
class RecordingTarget : public BrowserEventTarget {
 public:
  void OnTitleChanged(const std::wstring& title) override { calls.push_back(L"title:" + title); }
  void OnBeforeNavigate(const std::wstring& address) override {
    calls.push_back(L"before:" + address);
  }
  void OnDocumentComplete(const std::wstring& address) override {
    calls.push_back(L"complete:" + address);
  }
  void Navigate(const std::wstring& address) override { calls.push_back(L"navigate:" + address); }
  bool IeOpen() override { return ieopen; }
  void OpenUrl(const std::wstring& address) override { calls.push_back(L"open:" + address); }

  bool ieopen = false;
  std::vector<std::wstring> calls;
};

// true marks the argument as text. Other() is a default argument, not text, used for the positions
// a handler skips.
BrowserEventArg Text(const std::wstring& text) { return {true, text}; }
BrowserEventArg Other() { return {}; }

class BrowserEventsTest : public ::testing::Test {
 protected:
  // Passes the address of args; InvokeWithoutParametersIsAnInvalidArgument passes null instead.
  BrowserEventOutcome Fire(int id, const BrowserEventArgs& args) {
    return DispatchBrowserEvent(id, &args, browser_, shared_, target_);
  }
  test::LogCapture log_;
  BrowserState browser_;
  BrowserSharedState shared_;
  RecordingTarget target_;
};

TEST_F(BrowserEventsTest, EachEventReachesItsHandlerWithItsParameter) {
  using Calls = std::vector<std::wstring>;
  // Each case gives an event, its arguments and the callbacks expected. Every case returns kOk
  // without cancel, even when nothing is called.
  const struct {
    const char* name;
    int id;
    BrowserEventArgs args;
    Calls calls;
  } cases[] = {
      {"title", kEventTitleChange, {Text(L"登录")}, {L"title:登录"}},
      {"title not text", kEventTitleChange, {Other()}, {}},
      {"before navigate",
       kEventBeforeNavigate2,
       {Other(), Text(L"http://a/"), Other(), Text(L"frame"), Other(), Text(L""), Other()},
       {L"before:http://a/"}},
      {"before navigate without address", kEventBeforeNavigate2, {Other()}, {}},
      {"document complete",
       kEventDocumentComplete,
       {Other(), Text(L"http://b/")},
       {L"complete:http://b/"}},
      {"document complete, address not text", kEventDocumentComplete, {Other(), Other()}, {}},
      {"status text", kEventStatusTextChange, {Text(L"http://s/")}, {}},
      {"unknown identifier", 271, {Other(), Text(L"http://err/")}, {}},
      {"no parameters for an event that needs one", kEventTitleChange, {}, {}},
  };
  // The title comes from the first argument, and the address from the second for BeforeNavigate2
  // and DocumentComplete. A non-text or missing argument means no callback, not an error. Status
  // text only updates state, and identifier 271 is not handled.
  for (const auto& c : cases) {
    target_.calls.clear();
    const BrowserEventOutcome outcome = Fire(c.id, c.args);
    EXPECT_EQ(outcome.status, BrowserEventStatus::kOk) << c.name;
    EXPECT_FALSE(outcome.cancel) << c.name;
    EXPECT_EQ(target_.calls, c.calls) << c.name;
  }
}

TEST_F(BrowserEventsTest, InvokeWithoutParametersIsAnInvalidArgument) {
  // Null arguments are refused for every identifier listed, 271 included, though 271 with
  // arguments returns kOk. No callback runs in any of these calls.
  for (int id : {102, 113, 250, 251, 259, 271}) {
    const BrowserEventOutcome outcome =
        DispatchBrowserEvent(id, nullptr, browser_, shared_, target_);
    EXPECT_EQ(outcome.status, BrowserEventStatus::kInvalidArgument) << id;
  }
  EXPECT_TRUE(target_.calls.empty());
}

// cancel is true only when the target opened the address itself; otherwise the event is left for
// the control to handle.
TEST_F(BrowserEventsTest, NewWindowOpensTheLastStatusTextOnlyWithIeopen) {
  const struct {
    const char* name;
    bool ieopen;
    std::wstring status;
    bool cancel;
    std::vector<std::wstring> calls;
  } cases[] = {
      {"ieopen, web address", true, L"http://news/1", true, {L"open:http://news/1"}},
      {"no ieopen: the control opens it", false, L"http://news/1", false, {}},
      // Not an address: the shell must never get it as a command.
      {"ieopen, status is not an address", true, L"C:\\windows\\calc.exe", false, {}},
      {"ieopen, no status yet", true, L"", false, {}},
  };
  for (const auto& c : cases) {
    target_.calls.clear();
    target_.ieopen = c.ieopen;
    // The status text is cleared per case, so text from the previous case is never opened.
    shared_.lastStatusText.clear();
    if (!c.status.empty()) Fire(kEventStatusTextChange, {Text(c.status)});
    // NewWindow2 opens the last stored status text, not anything in its own arguments.
    const BrowserEventOutcome outcome = Fire(kEventNewWindow2, {Other(), Other()});
    EXPECT_EQ(outcome.cancel, c.cancel) << c.name;
    EXPECT_EQ(target_.calls, c.calls) << c.name;
  }
}

TEST_F(BrowserEventsTest, LatestStatusTextIsTheOneOpened) {
  target_.ieopen = true;
  Fire(kEventStatusTextChange, {Text(L"http://first/")});
  Fire(kEventStatusTextChange, {Other()});  // not text: the last text stays
  Fire(kEventStatusTextChange, {Text(L"http://second/")});
  Fire(kEventNewWindow2, {Other(), Other()});
  EXPECT_EQ(target_.calls, (std::vector<std::wstring>{L"open:http://second/"}));
}

// RequestRefresh marks an address. Its DocumentComplete first navigates there again, then reports
// completion.
TEST_F(BrowserEventsTest, RefreshHappensOnlyForThePendingAddressAndOnlyOnce) {
  const struct {
    const char* name;
    std::wstring pending;  // empty: no refresh requested
    std::wstring completed;
    std::vector<std::wstring> calls;
  } cases[] = {
      {"same address", L"http://p/", L"http://p/", {L"navigate:http://p/", L"complete:http://p/"}},
      {"another address", L"http://p/", L"http://q/", {L"complete:http://q/"}},
      {"none pending", L"", L"http://p/", {L"complete:http://p/"}},
  };
  for (const auto& c : cases) {
    target_.calls.clear();
    // Cases with no pending address skip the request and check a plain load.
    if (!c.pending.empty()) RequestRefresh(browser_, shared_, c.pending);
    Fire(kEventDocumentComplete, {Other(), Text(c.completed)});
    EXPECT_EQ(target_.calls, c.calls) << c.name;
    // The refresh is cleared either way: the next load of the same page
    // does not reload it again.
    target_.calls.clear();
    // This loads the pending address again, or the completed one when nothing was pending; only a
    // "complete:" call may follow.
    Fire(kEventDocumentComplete, {Other(), Text(c.pending.empty() ? c.completed : c.pending)});
    ASSERT_EQ(target_.calls.size(), 1u) << c.name;
    EXPECT_EQ(target_.calls[0].rfind(L"complete:", 0), 0u) << c.name;
  }
  EXPECT_EQ(log_.Count(L"开始刷新页面:http://p/"), 1);
  EXPECT_EQ(log_.Count(L"页面加载完毕:http://q/"), 1);
}

TEST_F(BrowserEventsTest, RefreshPendingForAnotherBrowserDoesNotReloadThisOne) {
  BrowserState other;
  RequestRefresh(other, shared_, L"http://p/");
  RequestRefresh(browser_, shared_, L"http://p/");
  browser_.refreshPending = false;  // this browser's refresh already ran
  Fire(kEventDocumentComplete, {Other(), Text(L"http://p/")});
  EXPECT_EQ(target_.calls, (std::vector<std::wstring>{L"complete:http://p/"}));
}

}  // namespace
}  // namespace lumora
