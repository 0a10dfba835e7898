#pragma once
// One-key collection (高级选择夹5 / 取物 and 弹弹/黄金机) and the daily list (高级选择夹7 / 日常活动):
// every claim is a step table on the one runner; mining and the shooting machine read their
// replies in C++ around their tables.
#include <string>
#include <string_view>

#include "activities/steps.h"
#include "shell/runtime.h"

namespace jc::act {

// A check box of the group "一键操作" and the table it plays (empty for the ones played in C++).
struct CollectBox {
  std::string_view name;
  std::string_view caption;
  Steps steps;
};
inline constexpr int kCollectBoxes = 16;
// In the order 一键取物 plays them.
const CollectBox& collectBox(int index);

struct DailyRow {
  std::string_view text;
  std::string_view note;
  Steps steps;
};
inline constexpr int kDailyRows = 8;
const DailyRow& dailyRow(int index);

// The scene tour of 每日物品: the groups ticked, then the fixed tour.
Steps sceneTourSky();
Steps sceneTourVip();
Steps sceneTourUndersea();
Steps sceneTourFixed();

// The prize of one shooting-machine reply: its id and the resource path of its picture.
struct Prize {
  std::string id;
  std::string picture;  // empty when the id is not a plain number
};
Prize shootingPrize(std::string_view reply, bool gold);

void collectAll();
void collectGameCoins();
void runShootingMachine();
void runDailyList();
void mine();

void installCollection(Runtime& rt);

}  // namespace jc::act
