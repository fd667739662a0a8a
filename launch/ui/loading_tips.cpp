/*
 * Holds the fixed tip texts and turns random numbers from the caller into the current tip,
 * translating each tip as it is picked. Tick acts as a 500 ms clock that swaps the tip once the
 * configured duration is reached.
 */
#include "loading_tips.h"

#include "translate.h"

namespace lumora {
namespace {

constexpr const wchar_t* kTips[kTipCount] = {
    L"小提示：每天首次登录可在主城的星泉旁领取一份补给。",
    L"小提示：组队挑战遗迹首领，掉落的符文会按伤害分配。",
    L"小提示：坐骑在野外可以加快行进，进入副本后会自动收起。",
    L"小提示：背包满时拾取的材料会暂存到驿站信箱，请及时领取。",
    L"小提示：夜晚的林地会出现稀有的萤光兽，捕获后可以孵化宠物。",
    L"小提示：装备强化失败不会降级，但会消耗全部强化石。",
    L"小提示：加入公会后每周可参加一次公会远征，奖励丰厚。",
    L"小提示：按下快捷键可以快速切换两套技能栏。",
    L"小提示：请勿向他人透露账号密码，官方人员不会索要您的密码。",
};

// The operator's notice under the player id (deployment text).
constexpr wchar_t kServiceNotice[] =
    L" 《Lumora》由星岚互娱运营，游戏问题请联系客服QQ：800012345，祝您游戏愉快。";

}  // namespace

std::wstring TipText(int index) {
  // The double modulo keeps negative indices in range: -1 gives ((-1 % 9) + 9) % 9 = 8.
  const int wrapped = ((index % kTipCount) + kTipCount) % kTipCount;
  return Translate(kTips[wrapped]);
}

void LoadingTips::NextTip(uint32_t random) {
  current_ = TipText(static_cast<int>(random % kTipCount));
}

void LoadingTips::Tick(uint32_t random) {
  // The check runs before the add. With 5000 ms the first change comes on the 11th call, then on
  // every 10th call, which is 5 s at 500 ms per call.
  if (durationMs_ <= elapsedMs_) {
    NextTip(random);
    elapsedMs_ = 0;
  }
  elapsedMs_ += 500;
}

std::wstring AboutText(const std::wstring& playerId) {
  return Translate(L"玩家id:（") + playerId + L"）" + Translate(kServiceNotice);
}

}  // namespace lumora
