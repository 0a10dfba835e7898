#pragma once
// The two web activity lists of the weekly page: 活动_列表 (played on a worker, with the
// five-pass and ten-pass workers beside it) and 超级列表框4 (played inside its click, some
// rows on threads of their own). Each row is a step table on the one runner.
#include <string_view>

#include "activities/steps.h"
#include "shell/runtime.h"

namespace jc::act {

struct ActivityRow {
  std::string_view text;
  std::string_view note;
  Steps steps;          // what the row plays where it is played (for 活动_列表 row 14: the main runner's)
  bool thread = false;  // 超级列表框4: played on a thread of its own
};

inline constexpr int kActivityRows = 26;
inline constexpr int kEventRows = 24;
const ActivityRow& activityRow(int index);
const ActivityRow& eventRow(int index);
// 活动_列表 row 14 as the ten-pass worker plays it.
Steps activityRow14TenPass();

inline constexpr std::string_view kBossyTokenMissing = "霸道总裁需要活动令牌(部署配置[keys] bossyToken),未发送";

void runActivityList();
void runEventList();

// Declares both lists with their rows and buttons and binds the buttons; checks every table.
void installWebActivities(Runtime& rt);

}  // namespace jc::act
