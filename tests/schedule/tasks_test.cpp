// Tasks as data: triggers, parameters, the INI file and the daily times a tick crosses.
#include <gtest/gtest.h>

#include "schedule/tasks.h"

namespace jc::schedule {
namespace {

// A trigger that parses must render its window text and must parse again from what triggerIni
// writes. A refused trigger must leave an error that begins with the expected words, which
// rfind(prefix, 0) == 0 tests.
TEST(ScheduleTrigger, ReadsEveryFormAndRefusesBadOnes) {
  struct Case {
    const char* text;
    bool ok;
    const char* window;  // the window's text, or the start of the refusal
  };
  // Intervals run from 1 to 10080 minutes, 7 × 1440, so 0, 10081 and a non-number are refused.
  // Times need HH:MM with hours below 24 and minutes below 60, though a single-digit hour such as
  // 9:05 is accepted.
  const Case cases[] = {
      {"daily 09:00,21:30", true, "每天 09:00,21:30"},
      {"daily 21:30, 9:05,21:30", true, "每天 09:05,21:30"},  // sorted, repeats once
      {"每天 00:00", true, "每天 00:00"},
      {"every 30", true, "每隔 30 分钟"},
      {"每隔 45 分钟", true, "每隔 45 分钟"},
      {"login", true, "登录后"},
      {"首次登录后", true, "首次登录后"},
      {"daily 24:00", false, "时间有误:24:00"},
      {"daily 09:60", false, "时间有误:09:60"},
      {"daily 9", false, "时间有误:9"},
      {"daily", false, "缺少时间"},
      {"every 0", false, "间隔须为"},
      {"every 10080", true, "每隔 10080 分钟"},
      {"every 10081", false, "间隔须为"},
      {"every x", false, "间隔须为"},
      {"weekly 09:00", false, "无法识别"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto t = parseTrigger(c.text, &error);
    EXPECT_EQ(t.has_value(), c.ok) << c.text;
    if (t) {
      EXPECT_EQ(triggerText(*t), c.window) << c.text;
      std::string again;
      EXPECT_TRUE(parseTrigger(triggerIni(*t), &again)) << "round trip of " << c.text;
    } else {
      EXPECT_EQ(error.rfind(c.window, 0), 0u) << c.text << " → " << error;
    }
  }
}

// When parsing succeeds, minutes, battles and passes default to 0, 0 and 1. For 智能刷级 a plain
// number counts battles and a 分钟 suffix counts minutes, while 刷小游戏 reads its number as minutes.
// For 发送封包文件 a number after the last comma is the pass count: /tmp/a,b.ini,3 keeps /tmp/a,b.ini as
// the file with 3 passes, and a count of 0 is refused.
TEST(ScheduleParam, EachActionReadsWhatItNeeds) {
  struct Case {
    const char* action;
    const char* param;
    bool ok;
    int minutes, battles, passes;
    const char* file;
  };
  const Case cases[] = {
      {"一键取物", "", true, 0, 0, 1, ""},
      {"智能刷级", "20", true, 0, 20, 1, ""},
      {"智能刷级", "20场", true, 0, 20, 1, ""},
      {"智能刷级", "30分钟", true, 30, 0, 1, ""},
      {"智能刷级", "", false, 0, 0, 0, ""},
      {"智能刷级", "many", false, 0, 0, 0, ""},
      {"刷小游戏", "15", true, 15, 0, 1, ""},
      {"刷小游戏", "", false, 0, 0, 0, ""},  // runs until stopped: its minutes are needed
      {"勇者BOSS", "", true, 0, 0, 1, ""},   // ends by itself after its count
      {"发送封包文件", "/tmp/a,b.ini,3", true, 0, 0, 3, "/tmp/a,b.ini"},
      {"发送封包文件", "WPE封包.ini", true, 0, 0, 1, "WPE封包.ini"},
      {"发送封包文件", "WPE封包.ini,0", false, 0, 0, 0, ""},
      {"发送封包文件", "", false, 0, 0, 0, ""},
      {"运行脚本", "daily.txt", true, 0, 0, 1, "daily.txt"},
      {"运行脚本", "", false, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    const ActionSpec* a = findAction(c.action);
    ASSERT_NE(a, nullptr) << c.action;
    std::string error;
    const auto p = parseParam(*a, c.param, &error);
    EXPECT_EQ(p.has_value(), c.ok) << c.action << " " << c.param;
    if (!p) {
      // Refused params only need some error text; its wording is not checked here.
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(p->minutes, c.minutes) << c.action << " " << c.param;
    EXPECT_EQ(p->battles, c.battles) << c.action << " " << c.param;
    EXPECT_EQ(p->passes, c.passes) << c.action << " " << c.param;
    EXPECT_EQ(p->file, c.file) << c.action << " " << c.param;
  }
}

TEST(ScheduleIni, SectionsBecomeTasksAndBadOnesSayWhy) {
  // The text opens with a UTF-8 byte order mark and a ; comment line. Its values carry trailing
  // blanks and ; comments that must not reach the fields.
  const std::string ini =
      "\xEF\xBB\xBF; routines\n"
      "[task1]\n"
      "enabled=1\n"
      "trigger=daily 09:00,21:30      ; two times\n"
      "action=一键取物                 ; the caption\n"
      "param=\n"
      "timeout=30\n"
      "[task2]\n"
      "enabled=0\n"
      "trigger=every 30\n"
      "action=刷小游戏\n"
      "param=20\n"
      "timeout=45\n"
      "[bad action]\n"
      "trigger=login\n"
      "action=飞天遁地\n"
      "[bad time]\n"
      "trigger=daily 25:00\n"
      "action=钻石任务\n"
      "[bad timeout]\n"
      "trigger=firstlogin\n"
      "action=钻石任务\n"
      "timeout=soon\n";
  // Sections become tasks in file order, bad ones included, each carrying its problem text rather
  // than being dropped.
  const std::vector<Task> tasks = parseIni(ini);
  ASSERT_EQ(tasks.size(), 5u);
  EXPECT_TRUE(tasks[0].problem.empty()) << tasks[0].problem;
  EXPECT_EQ(tasks[0].action, "一键取物");
  // 09:00 and 21:30 as minutes of the day: 9 × 60 = 540 and 21 × 60 + 30 = 1290.
  EXPECT_EQ(tasks[0].parsed.minutesOfDay, (std::vector<int>{540, 1290}));
  EXPECT_TRUE(tasks[1].problem.empty()) << tasks[1].problem;
  EXPECT_FALSE(tasks[1].enabled);
  EXPECT_EQ(tasks[1].parsed.everyMinutes, 30);
  EXPECT_EQ(tasks[1].timeoutMinutes, 45);
  EXPECT_EQ(tasks[2].problem, "未知操作:飞天遁地");
  EXPECT_EQ(tasks[3].problem, "时间有误:25:00(应为HH:MM)");
  EXPECT_EQ(tasks[4].problem, "超时有误:soon");

  // What the profile keeps reads back the same.
  const std::vector<Task> again = parseIni(toIni(tasks));
  ASSERT_EQ(again.size(), tasks.size());
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    EXPECT_EQ(again[i].enabled, tasks[i].enabled) << i;
    EXPECT_EQ(again[i].action, tasks[i].action) << i;
    EXPECT_EQ(again[i].param, tasks[i].param) << i;
    EXPECT_EQ(again[i].parsed.minutesOfDay, tasks[i].parsed.minutesOfDay) << i;
    EXPECT_EQ(again[i].problem.empty(), tasks[i].problem.empty()) << i;
  }
  EXPECT_EQ(again[1].timeoutMinutes, 45);
}

TEST(ScheduleDaily, ATimeIsDueOnlyWhenATickCrossesIt) {
  std::string error;
  // Dailies are checked on a minute count: day is the start of day 100, so day + 540 is that day's
  // 09:00 and day + 1440 the next day's 00:00.
  const Trigger t = *parseTrigger("daily 00:00,09:00", &error);
  const int64_t day = 1440 * 100;
  struct Case {
    int64_t from, to;
    bool due;
  };
  // A time is due when it lies after from and at or before to. (539, 540] holds 540, (540, 541]
  // does not, and from == to holds nothing.
  const Case cases[] = {
      {day + 539, day + 540, true},    // 08:59 → 09:00
      {day + 538, day + 539, false},   // not before
      {day + 540, day + 541, false},   // once
      {day + 300, day + 900, true},    // a tick that took long still sees it
      {day + 1439, day + 1440, true},  // midnight of the next day
      {day + 541, day + 1439, false},
      {day + 540, day + 540, false},
  };
  for (const Case& c : cases) EXPECT_EQ(dailyDueBetween(t, c.from, c.to), c.due) << c.from - day << "→" << c.to - day;
  // nextDaily gives the first listed time strictly after the given minute, so from 09:00 itself it
  // moves on to the next day's 00:00.
  EXPECT_EQ(nextDaily(t, day + 540), day + 1440);
  EXPECT_EQ(nextDaily(t, day + 539), day + 540);
}

}  // namespace
}  // namespace jc::schedule
