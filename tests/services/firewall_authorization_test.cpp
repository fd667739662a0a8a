/*
 * Tests AuthorizeApplication, which walks a FirewallSession through initialising, asking whether
 * an image path is enabled and, if not, adding it, printing lines through a callback. FakeSession
 * works over a FirewallList, fails exactly one named call with a chosen code and records every
 * call, its destructor adding "released". Authorize builds the session in its own scope so the
 * release is recorded before the result returns, and collects the printed text as UTF-8. The tests
 * cover adding once, each failing call, the thread's COM result and empty texts.
 */
#include "firewall_authorization.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "text.h"

namespace lumora {
namespace {

// These codes have the top bit set, so the casts make them negative int32_t values. A step counts
// as succeeded when its result is >= 0.
constexpr int32_t kAccessDenied = static_cast<int32_t>(0x80070005);
constexpr int32_t kNotInitialized = static_cast<int32_t>(0x800401F0);  // CO_E_NOTINITIALIZED
constexpr int32_t kNoClass = static_cast<int32_t>(0x80040154);         // REGDB_E_CLASSNOTREG
// FindApplication returns this when the stored path is not in the list.
constexpr int32_t kNotFound = static_cast<int32_t>(0x80070002);

// The firewall's list of authorized applications: image path -> enabled.
using FirewallList = std::map<std::wstring, bool>;

// A session over a FirewallList; `failAt` names the one call that fails
// with `failure`. It records the calls in order, its release last.
class FakeSession : public FirewallSession {
 public:
  // failAt is compared with each call's name, so an empty string makes no call fail.
  FakeSession(FirewallList& list, std::vector<std::string>& calls, std::string failAt,
              int32_t failure)
      : list_(list), calls_(calls), fail_at_(std::move(failAt)), failure_(failure) {}
  ~FakeSession() override { calls_.push_back("released"); }

  int32_t CreateManager() override { return Step("CreateManager"); }
  int32_t ReadLocalPolicy() override { return Step("ReadLocalPolicy"); }
  int32_t ReadCurrentProfile() override { return Step("ReadCurrentProfile"); }
  int32_t ReadAuthorizedApplications() override { return Step("ReadAuthorizedApplications"); }
  // The bool allocation calls turn a failing step into false. With a failure code of 0, a matched
  // step still succeeds.
  bool AllocateImagePath(const std::wstring& path) override {
    path_ = path;
    return Step("AllocateImagePath") >= 0;
  }
  bool AllocateName(const std::wstring& name) override {
    name_ = name;
    return Step("AllocateName") >= 0;
  }
  // A failing step's code is passed back unchanged. Otherwise the result depends on whether the
  // stored path is listed, and its enabled flag is kept for ReadFoundEnabled.
  int32_t FindApplication() override {
    const int32_t result = Step("FindApplication");
    if (result < 0) return result;
    const auto entry = list_.find(path_);
    if (entry == list_.end()) return kNotFound;
    found_enabled_ = entry->second;
    return 0;
  }
  // The pointer is written only on success, so a failing read leaves the caller's value untouched.
  int32_t ReadFoundEnabled(bool* enabled) override {
    const int32_t result = Step("ReadFoundEnabled");
    if (result >= 0) *enabled = found_enabled_;
    return result;
  }
  int32_t CreateApplication() override { return Step("CreateApplication"); }
  int32_t PutProcessImageFileName() override { return Step("PutProcessImageFileName"); }
  int32_t PutName() override { return Step("PutName"); }
  // A successful add enables the stored path, which also flips an existing disabled entry to true.
  int32_t AddApplication() override {
    const int32_t result = Step("AddApplication");
    if (result >= 0) list_[path_] = true;
    return result;
  }

 private:
  int32_t Step(const std::string& name) {
    calls_.push_back(name);
    return name == fail_at_ ? failure_ : 0;
  }

  FirewallList& list_;
  std::vector<std::string>& calls_;
  std::string fail_at_;
  int32_t failure_;
  std::wstring path_;
  std::wstring name_;
  bool found_enabled_ = false;
};

struct Attempt {
  FirewallOutcome outcome;
  std::string printed;
  std::vector<std::string> calls;
};

// com stands for the calling thread's COM initialisation result. failure is used only when failAt
// names a call.
Attempt Authorize(FirewallList& list, const std::string& failAt = "",
                  int32_t failure = kAccessDenied, int32_t com = 0,
                  const std::wstring& path = L"C:\\Games\\launch.exe",
                  const std::wstring& name = L"tovylaunch") {
  Attempt run{};
  std::wstring printed;
  {
    // The session is destroyed at the end of this block, so "released" is already the last
    // recorded call when the Attempt is built.
    FakeSession session(list, run.calls, failAt, failure);
    run.outcome = AuthorizeApplication(session, com, path, name,
                                       [&](const std::wstring& line) { printed += line; });
  }
  run.printed = ToUtf8(printed);
  return run;
}

// Printed once the query finds the path unlisted or disabled, before any add step.
const char kDisabled[] =
    "Authorized application C:\\Games\\launch.exe is disabled in the firewall.\n";
const char kNowEnabled[] =
    "Authorized application C:\\Games\\launch.exe is now enabled in the firewall.\n";

TEST(FirewallAuthorizationTest, AddsAnUnlistedApplicationOnceAndStopsTheSecondTime) {
  FirewallList list;
  const Attempt first = Authorize(list);
  EXPECT_EQ(first.outcome, FirewallOutcome::kAdded);
  EXPECT_EQ(first.printed, std::string(kDisabled) + kNowEnabled);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[L"C:\\Games\\launch.exe"]);
  // After the lookup finds nothing, the applications list is read again and the image path is
  // allocated a second time for the new entry.
  const std::vector<std::string> expected = {"CreateManager",
                                             "ReadLocalPolicy",
                                             "ReadCurrentProfile",
                                             "ReadAuthorizedApplications",
                                             "AllocateImagePath",
                                             "FindApplication",
                                             "ReadAuthorizedApplications",
                                             "CreateApplication",
                                             "AllocateImagePath",
                                             "PutProcessImageFileName",
                                             "AllocateName",
                                             "PutName",
                                             "AddApplication",
                                             "released"};
  EXPECT_EQ(first.calls, expected);

  // The second run finds the entry enabled, so it stops without adding.
  const Attempt second = Authorize(list);
  EXPECT_EQ(second.outcome, FirewallOutcome::kAlreadyEnabled);
  EXPECT_EQ(second.printed,
            "Authorized application C:\\Games\\launch.exe is enabled in the firewall.\n");
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(second.calls.back(), "released");
  for (const std::string& call : second.calls) EXPECT_NE(call, "AddApplication");
}

TEST(FirewallAuthorizationTest, AListedButDisabledApplicationIsAddedAgain) {
  FirewallList list{{L"C:\\Games\\launch.exe", false}};
  const Attempt run = Authorize(list);
  EXPECT_EQ(run.outcome, FirewallOutcome::kAdded);
  EXPECT_EQ(run.printed, std::string(kDisabled) + kNowEnabled);
  // The existing false entry becomes true through AddApplication.
  EXPECT_TRUE(list[L"C:\\Games\\launch.exe"]);
}

// Each failing call prints its own line, then its stage's line, and stops;
// the session is released in every case.
TEST(FirewallAuthorizationTest, EveryFailurePrintsItsLinesAndStops) {
  const struct {
    const char* failAt;
    FirewallOutcome outcome;
    const char* printed;
  } cases[] = {
      {"CreateManager", FirewallOutcome::kInitializeFailed,
       "CoCreateInstance failed: 0x80070005\nWindowsFirewallInitialize failed: 0x80070005\n"},
      {"ReadLocalPolicy", FirewallOutcome::kInitializeFailed,
       "get_LocalPolicy failed: 0x80070005\nWindowsFirewallInitialize failed: 0x80070005\n"},
      {"ReadCurrentProfile", FirewallOutcome::kInitializeFailed,
       "get_CurrentProfile failed: 0x80070005\nWindowsFirewallInitialize failed: 0x80070005\n"},
      {"ReadAuthorizedApplications", FirewallOutcome::kQueryFailed,
       "get_AuthorizedApplications failed: 0x80070005\n"
       "WindowsFirewallAppIsEnabled failed: 0x80070005\n"},
      {"AllocateImagePath", FirewallOutcome::kQueryFailed,
       "SysAllocString failed: 0x8007000e\nWindowsFirewallAppIsEnabled failed: 0x8007000e\n"},
      // Not listed: not an error.
      {"FindApplication", FirewallOutcome::kAdded, nullptr},
      {"CreateApplication", FirewallOutcome::kAddFailed,
       "CoCreateInstance failed: 0x80070005\nWindowsFirewallAddApp failed: 0x80070005\n"},
      {"PutProcessImageFileName", FirewallOutcome::kAddFailed,
       "put_ProcessImageFileName failed: 0x80070005\nWindowsFirewallAddApp failed: 0x80070005\n"},
      {"AllocateName", FirewallOutcome::kAddFailed,
       "SysAllocString failed: 0x8007000e\nWindowsFirewallAddApp failed: 0x8007000e\n"},
      {"PutName", FirewallOutcome::kAddFailed,
       "put_Name failed: 0x80070005\nWindowsFirewallAddApp failed: 0x80070005\n"},
      // Without administrative rights.
      {"AddApplication", FirewallOutcome::kAddFailed,
       "Add failed: 0x80070005\nWindowsFirewallAddApp failed: 0x80070005\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failAt);
    FirewallList list;
    const Attempt run = Authorize(list, c.failAt);
    EXPECT_EQ(run.outcome, c.outcome);
    // Any run that got past the query stage prints the disabled line before its failure lines.
    const bool queried =
        run.outcome == FirewallOutcome::kAddFailed || run.outcome == FirewallOutcome::kAdded;
    // Text is left unchecked for the FindApplication row: a failing lookup is treated like an
    // unlisted path, so the run goes on to add.
    if (c.printed) {
      EXPECT_EQ(run.printed, (queried ? std::string(kDisabled) : "") + c.printed);
    }
    EXPECT_EQ(run.calls.back(), "released");
    // Nothing after the failing call.
    const std::string last = run.calls[run.calls.size() - 2];
    if (run.outcome != FirewallOutcome::kAdded) {
      EXPECT_EQ(last, c.failAt);
    }
    // Only a successful add puts anything in the list.
    EXPECT_EQ(list.empty(), run.outcome != FirewallOutcome::kAdded);
  }
}

TEST(FirewallAuthorizationTest, AFailedEnabledQueryStopsBeforeAdding) {
  FirewallList list{{L"C:\\Games\\launch.exe", false}};
  const Attempt run = Authorize(list, "ReadFoundEnabled");
  EXPECT_EQ(run.outcome, FirewallOutcome::kQueryFailed);
  EXPECT_EQ(run.printed,
            "get_Enabled failed: 0x80070005\nWindowsFirewallAppIsEnabled failed: 0x80070005\n");
  // A failing ReadFoundEnabled ends at the query stage, so the disabled entry stays false.
  EXPECT_FALSE(list[L"C:\\Games\\launch.exe"]);
}

// Results 0, 1 and kFirewallChangedMode let the attempt go ahead. kNotInitialized ends it as
// kNoCom before any session call, though the session is still released. Codes print as lowercase
// hex, e.g. 0x800401F0 becomes 0x800401f0.
TEST(FirewallAuthorizationTest, ComStateOfTheCallingThread) {
  const struct {
    const char* name;
    int32_t com;
    bool tried;
  } cases[] = {
      {"initialised", 0, true},
      {"already initialised (S_FALSE)", 1, true},
      {"other apartment", kFirewallChangedMode, true},
      {"failed", kNotInitialized, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FirewallList list;
    const Attempt run = Authorize(list, "", kAccessDenied, c.com);
    if (c.tried) {
      EXPECT_EQ(run.outcome, FirewallOutcome::kAdded);
    } else {
      EXPECT_EQ(run.outcome, FirewallOutcome::kNoCom);
      EXPECT_EQ(run.printed, "CoInitializeEx failed: 0x800401f0\n");
      EXPECT_EQ(run.calls, std::vector<std::string>{"released"});
    }
  }
}

// failure is 0 and failAt empty, so no fake step fails; the failures come from
// AuthorizeApplication treating an empty text as a failed allocation. An empty name fails at the
// add stage, after the disabled line. An empty path fails at the query stage.
TEST(FirewallAuthorizationTest, EmptyTextsFailAsAnAllocationWould) {
  FirewallList list;
  const Attempt noName = Authorize(list, "", 0, 0, L"C:\\Games\\launch.exe", L"");
  EXPECT_EQ(noName.outcome, FirewallOutcome::kAddFailed);
  EXPECT_EQ(noName.printed, std::string(kDisabled) +
                                "SysAllocString failed: 0x8007000e\n"
                                "WindowsFirewallAddApp failed: 0x8007000e\n");
  const Attempt noPath = Authorize(list, "", 0, 0, L"", L"tovylaunch");
  EXPECT_EQ(noPath.outcome, FirewallOutcome::kQueryFailed);
  EXPECT_EQ(noPath.printed,
            "SysAllocString failed: 0x8007000e\nWindowsFirewallAppIsEnabled failed: 0x8007000e\n");
  EXPECT_TRUE(list.empty());
}

// Whatever code creating the manager fails with is printed in both lines, here kNoClass.
TEST(FirewallAuthorizationTest, SystemNotListedStopsAtTheManager) {
  FirewallList list;
  const Attempt run = Authorize(list, "CreateManager", kNoClass);
  EXPECT_EQ(run.printed,
            "CoCreateInstance failed: 0x80040154\nWindowsFirewallInitialize failed: 0x80040154\n");
}

}  // namespace
}  // namespace lumora
