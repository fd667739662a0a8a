// libFuzzer target for what the launcher reads from outside during its own
// upgrade: the version service's reply and the platform host's messages.
// Input: the first byte picks the reader, the rest is the reply text (as
// 8-bit text) or the message bytes. Properties, beyond not crashing:
// - a reply group is kept whole or not at all, and "nothing new" keeps none;
// - a download is decided only with an address, a numeric size and a
//   version other than our own;
// - a host message either is rejected (and does nothing) or is acted on; a
//   restart parameter is 1..127 characters.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform_helper.h"
#include "self_update.h"
#include "text.h"

namespace {

using namespace lumora;

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckReply(const std::string& bytes) {
  const LauncherVersionReply reply = ParseVersionReply(FromAnsi(bytes));
  if (reply.nothingNew) Require(reply.version.empty() && reply.uver.empty());
  if (reply.version.empty()) Require(reply.size.empty() && reply.url.empty());
  if (reply.uver.empty()) Require(reply.usize.empty() && reply.uurl.empty());
  for (const bool after : {false, true}) {
    LauncherCheckInput input;
    input.afterServerChoice = after;
    input.ownVersion = 2210;
    input.reply = reply;
    if (DecideLauncherCheck(input) != LauncherCheckResult::kDownload) continue;
    Require(!reply.url.empty() && !reply.size.empty() && reply.version != L"2210");
    for (wchar_t c : reply.size) Require(c >= L'0' && c <= L'9');
  }
}

void CheckMessage(const std::string& bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<uint32_t>(bytes.size());
  for (const PlatformReaction& r :
       {LauncherPlatformReaction(data, length), UpdaterPlatformReaction(data, length)}) {
    if (r.rejected) Require(r.action == PlatformAction::kNone && !r.trace.empty());
    if (r.action == PlatformAction::kRestartWith) {
      Require(!r.parameter.empty() && r.parameter.size() <= 127);
    } else {
      Require(r.parameter.empty());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    CheckMessage(rest);
  } else {
    CheckReply(rest);
  }
  return 0;
}
