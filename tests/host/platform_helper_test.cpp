// How the launcher and the updater read the platform host's messages.
#include "platform_helper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform_message.h"
#include "text.h"

namespace lumora {
namespace {

// Hands the vector to the launcher parser as a pointer and a byte count, narrowing the size to
// uint32_t.
PlatformReaction Launcher(const std::vector<uint8_t>& bytes) {
  return LauncherPlatformReaction(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Builds a well-formed message, then makes its header announce a different payload length, so that
// length checks can be tested.
std::vector<uint8_t> Raw(uint32_t type, uint32_t announced, const std::string& payload) {
  std::vector<uint8_t> bytes = EncodePlatformMessage(type, payload);
  // Overwrites bytes 4 to 7 with announced, lowest byte first (8 becomes 08 00 00 00), and relies
  // on the encoding being at least eight bytes long.
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(announced >> (8 * i));
  return bytes;
}

TEST(PlatformHelper, LauncherReactions) {
  using A = PlatformAction;
  // 127 bytes is the accepted limit for a new connection parameter, and name127 + "p" makes the
  // 128-byte case just past it.
  const std::string name127(127, 'p');
  // Each row holds the expected action, parameter, trace text and rejected flag, and its name
  // labels any failure through SCOPED_TRACE.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    A action;
    std::wstring parameter;
    std::wstring trace;
    bool rejected;
  } cases[] = {
      {"boss key hide", EncodePlatformNumber(3, 0), A::kHide, L"", L"老板键信息(1显示，0隐藏),0",
       false},
      {"boss key show", EncodePlatformNumber(3, 1), A::kShow, L"", L"老板键信息(1显示，0隐藏),1",
       false},
      {"boss key any non-zero shows", EncodePlatformNumber(3, 0x100), A::kShow, L"",
       L"老板键信息(1显示，0隐藏),1", false},
      // Fewer than four flag bytes: read as 0, the launcher hides.
      {"boss key short flag", EncodePlatformMessage(3, std::string("\x01\x01", 2)), A::kHide, L"",
       L"老板键信息(1显示，0隐藏),0", false},
      {"boss key no flag", EncodePlatformMessage(3, ""), A::kHide, L"",
       L"老板键信息(1显示，0隐藏),0", false},
      {"bring to top", EncodePlatformMessage(4, ""), A::kBringToTop, L"", L"", false},
      {"hall parameters", EncodePlatformMessage(6, std::string("a=1,b=2\0junk", 12)), A::kNone, L"",
       L"收到大厅参数：a=1,b=2", false},
      {"hall version", EncodePlatformNumber(10, 305419896), A::kNone, L"",
       L"收到大厅版本号信息：305419896", false},
      {"new connection", EncodePlatformMessage(11, "_p_42"), A::kRestartWith, L"_p_42",
       L"收到新连接参数:_p_42", false},
      {"new connection with terminator", EncodePlatformMessage(11, std::string("_p_7\0", 5)),
       A::kRestartWith, L"_p_7", L"收到新连接参数:_p_7", false},
      // 127 bytes is the longest parameter and is passed on whole.
      {"new connection 127 bytes", EncodePlatformMessage(11, name127), A::kRestartWith,
       Widen(name127), L"收到新连接参数:" + Widen(name127), false},
      // 128 bytes would be cut to another pipe's name: rejected.
      {"new connection 128 bytes", EncodePlatformMessage(11, name127 + "p"), A::kNone, L"",
       L"新连接参数无效(为空或超过127字节),不重启", true},
      {"new connection empty", EncodePlatformMessage(11, ""), A::kNone, L"",
       L"新连接参数无效(为空或超过127字节),不重启", true},
      {"refused", EncodePlatformMessage(12, ""), A::kRestartRefused, L"",
       L"SC_RESPONSE_NEWCONN_RUFUSE，拒绝新连接", false},
      {"type 7 changes nothing", EncodePlatformMessage(7, "x"), A::kNone, L"", L"", false},
      {"header cut",
       {3, 0, 0, 0, 4},
       A::kNone,
       L"",
       L"平台消息无效:SC_BOSS_KEY,消息长度不足",
       true},
      {"payload shorter than announced", Raw(3, 8, "\x01\0\0\0"), A::kNone, L"",
       L"平台消息无效:SC_BOSS_KEY,消息长度不足", true},
      {"payload beyond the buffer", Raw(6, 65537, "x"), A::kNone, L"",
       L"平台消息无效:SC_HALL_PARAM,内容超过65536字节", true},
      {"nothing", {}, A::kNone, L"", L"平台消息无效:?,消息长度不足", true},
  };
  // All four fields of every reaction are compared, so a wrong trace fails a case even when its
  // action is right.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PlatformReaction r = Launcher(c.bytes);
    EXPECT_EQ(r.action, c.action);
    EXPECT_EQ(r.parameter, c.parameter);
    EXPECT_EQ(r.trace, c.trace);
    EXPECT_EQ(r.rejected, c.rejected);
  }
  // A payload of exactly the buffer's size is inside the protocol.
  const std::string full(65536, 'h');
  // The largest payload is accepted, which pairs with the 65537-byte announcement in the table
  // being rejected.
  EXPECT_FALSE(Launcher(EncodePlatformMessage(6, full)).rejected);
  // A null buffer that claims eight bytes must yield no action.
  EXPECT_EQ(LauncherPlatformReaction(nullptr, 8).action, PlatformAction::kNone);
}

// In these cases the updater acts only on types 11 and 12, ignores boss key and bring-to-top, and
// still refuses a 128-byte parameter.
TEST(PlatformHelper, UpdaterHandlesOnlyTheNewConnection) {
  const struct {
    std::vector<uint8_t> bytes;
    PlatformAction action;
    std::wstring parameter;
  } cases[] = {
      {EncodePlatformMessage(11, "_p_9"), PlatformAction::kRestartWith, L"_p_9"},
      {EncodePlatformNumber(3, 0), PlatformAction::kNone, L""},
      {EncodePlatformMessage(4, ""), PlatformAction::kNone, L""},
      {EncodePlatformMessage(12, ""), PlatformAction::kRestartRefused, L""},
      {EncodePlatformMessage(11, std::string(128, 'x')), PlatformAction::kNone, L""},
  };
  for (const auto& c : cases) {
    // Only the action and parameter are checked here, while the trace and the rejected flag are
    // left unchecked.
    const PlatformReaction r =
        UpdaterPlatformReaction(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    // Rows have no names, so a failure is labelled with byte 0, which holds the type's low byte in
    // these messages. Each case is non-empty, so index 0 exists.
    EXPECT_EQ(r.action, c.action) << c.bytes[0];
    EXPECT_EQ(r.parameter, c.parameter) << c.bytes[0];
  }
}

}  // namespace
}  // namespace lumora
