#pragma once
// Treasure digging (高级选择夹5 / 挖宝) and the treasure hunter (每周 / 宝藏猎人), each request a
// step table on the one runner; the replies are read in C++ around the tables.
#include <string>
#include <string_view>

#include "activities/steps.h"
#include "shell/runtime.h"

namespace jc::act {

// The four reward item ids of a reward string (8 characters from 1, 10, 19 and 28).
struct RewardIds {
  std::string ids[4];
};
RewardIds rewardIds(std::string_view reward);
// The reward string of the last 更换奖励 (empty before the first).
std::string rewardString();

// The hunter label and what the automatic run reads back from it.
std::string hunterLabel(std::string_view task, std::string_view multiple);
std::string labelTask(std::string_view label);
std::string labelMultiple(std::string_view label);

// Paid re-rolls one automatic pass may make before it gives up on the wanted multiple.
inline constexpr int kMaxRerolls = 20;
inline constexpr std::string_view kRerollUnchanged = "宝藏猎人已停止：更换任务后任务没有变化(次数用完或更换被拒绝)";
inline constexpr std::string_view kRerollLimit = "宝藏猎人已停止：更换任务20次仍未达到所选倍数";
inline constexpr std::string_view kHunterNoTask = "宝藏猎人已停止：没有读到任务(回复中没有任务编号)";
inline constexpr std::string_view kHunterDoneToday = "今天您已经完成任务啦，不能再领取了！";

void loadDigRewards();
void dig();
bool refreshHunterInfo();  // true when the reply held a task
void rerollHunterTask();
void runTreasureHunter();

void installTreasure(Runtime& rt);

}  // namespace jc::act
