#pragma once
// 收益统计: the window of what the account's hours earned, its button in 常用操作 and the
// retention setting in 设置. Recording itself starts with stats::startRecording (stats/recorder.h).
namespace jc {

struct Runtime;

inline constexpr const char* kStatsForm = "stats";

void installStats(Runtime& rt);

namespace stats {
// Redraws the open window from the database (GUI thread); the window's timer calls it.
void refreshWindow(bool force = false);
// The retention setting of 设置 (days; 0 keeps everything).
int retentionDays();
}  // namespace stats

}  // namespace jc
