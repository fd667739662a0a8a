#include "platform_helper.h"

#include "platform_message.h"
#include "text.h"

namespace lumora {
namespace {

// Parses into `message`; on failure fills `reaction` as rejected.
bool Parse(const uint8_t* data, uint32_t length, PlatformMessage& message,
           PlatformReaction& reaction) {
  const PlatformParse parsed =
      data ? ParsePlatformMessage(data, length, message) : PlatformParse::kTruncated;
  if (parsed == PlatformParse::kOk) return true;
  reaction.rejected = true;
  std::wstring type = L"?";
  if (data && length >= 4) {
    type = Widen(PlatformTypeName(static_cast<uint32_t>(data[0]) | (data[1] << 8) |
                                  (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24)));
  }
  reaction.trace = L"平台消息无效:" + type +
                   (parsed == PlatformParse::kTooLong ? L",内容超过65536字节" : L",消息长度不足");
  return false;
}

// The fresh connection parameter of SC_RESPONSE_NEWCONN, or a rejection: a
// cut name would lead to another host's pipe, and an empty one to none.
bool NewConnection(const PlatformMessage& message, PlatformReaction& reaction) {
  const std::optional<std::string> parameter = ConnectionParameter(message);
  if (!parameter) {
    reaction.rejected = true;
    reaction.trace = L"新连接参数无效(为空或超过127字节),不重启";
    return false;
  }
  reaction.action = PlatformAction::kRestartWith;
  reaction.parameter = FromAnsi(*parameter);
  reaction.trace = L"收到新连接参数:" + reaction.parameter;
  return true;
}

}  // namespace

PlatformReaction LauncherPlatformReaction(const uint8_t* data, uint32_t length) {
  PlatformReaction reaction;
  PlatformMessage message;
  if (!Parse(data, length, message, reaction)) return reaction;
  switch (message.type) {
    case SC_BOSS_KEY: {
      // A flag too short to read counts as 0: hiding is the safe reading of
      // a boss key.
      const bool show = PayloadNumber(message).value_or(0) != 0;
      reaction.action = show ? PlatformAction::kShow : PlatformAction::kHide;
      reaction.trace = show ? L"老板键信息(1显示，0隐藏),1" : L"老板键信息(1显示，0隐藏),0";
      break;
    }
    case SC_BRING_TO_TOP:
      reaction.action = PlatformAction::kBringToTop;
      break;
    case SC_HALL_PARAM:
      reaction.trace = L"收到大厅参数：" + FromAnsi(PayloadText(message));
      break;
    case SC_HALL_VERSION:
      reaction.trace =
          L"收到大厅版本号信息：" + std::to_wstring(PayloadNumber(message).value_or(0));
      break;
    case SC_RESPONSE_NEWCONN:
      NewConnection(message, reaction);
      break;
    case SC_RESPONSE_NEWCONN_RUFUSE:
      reaction.action = PlatformAction::kRestartRefused;
      reaction.trace = L"SC_RESPONSE_NEWCONN_RUFUSE，拒绝新连接";
      break;
    default:
      break;
  }
  return reaction;
}

PlatformReaction UpdaterPlatformReaction(const uint8_t* data, uint32_t length) {
  PlatformReaction reaction;
  PlatformMessage message;
  if (!Parse(data, length, message, reaction)) return reaction;
  if (message.type == SC_RESPONSE_NEWCONN) NewConnection(message, reaction);
  // A refusal is an answer too: waiting on for another would only hold up
  // the install.
  if (message.type == SC_RESPONSE_NEWCONN_RUFUSE) {
    reaction.action = PlatformAction::kRestartRefused;
    reaction.trace = L"SC_RESPONSE_NEWCONN_RUFUSE，拒绝新连接";
  }
  return reaction;
}

}  // namespace lumora
