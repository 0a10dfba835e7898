// Earnings statistics through the whole program: smart levelling, a mini-game and a dig against
// the stand-in, then `--stats` and the window must show the sums of what the stand-in paid.
#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>
#include <sstream>

#include "program_run.h"

namespace jc {
namespace {

// Account passed to `--stats`; the CSV rows checked below carry the same number in their account
// column.
constexpr const char* kQQ = "12345678";

class StatsE2E : public ProgramRun {
 protected:
  long requests(const std::string& prefix) {
    long n = 0;
    for (const auto& e : server->events()) n += e.kind == standin::Event::Kind::Http && e.target.starts_with(prefix);
    return n;
  }
  // Counts frames whose eight characters from offset 8 equal `command`. For example,
  // "95270000000B0001…" matches "000B0001".
  long framesWith(const std::string& command) {
    const auto f = frames();
    return std::count_if(f.begin(), f.end(), [&](const std::string& x) { return x.compare(8, 8, command) == 0; });
  }
  // Runs the program again as a separate command-line invocation, such as `--stats` or
  // `--stats-csv`, and returns its outcome.
  Outcome stats(QStringList args) { return command(std::move(args)); }
};

// The columns of the summary line that starts with `caption` (today, 7 days, everything).
std::vector<std::string> figure(const std::string& out, const std::string& caption) {
  // Reads the report line by line and splits each line on whitespace. The first word is the
  // caption; the first line whose caption matches returns its remaining words. If no line matches,
  // the result is empty, so the comparisons below fail instead of throwing.
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    if (!w.empty() && w[0] == caption) return {w.begin() + 1, w.end()};
  }
  return {};
}

TEST_F(StatsE2E, TotalsAndWindowShowWhatTheStandInPaid) {
  standin::Scenario s;
  // These three values reappear in the status text awaited below and in each victory row of the
  // CSV.
  s.expGained = 777;
  s.level = 41;
  s.expNeeded = 3210;
  // Each award pays 5 岚朵贝 and 2 学分, so the expected totals are 5 and 2 times the number of award
  // requests.
  s.cgiReplies["hurdle_game_award"] = {"", "<xml><money>5</money><exp>2</exp></xml>"};
  s.cgiReplies["normaldigtreasure?cmd=0"] = {"", "<angel><![CDATA[今日可挖]]><gamestr>11111111,22222222,33333333,44444444</gamestr></angel>"};
  s.cgiReplies["normaldigtreasure?cmd=1"] = {"挖到了宝贝", ""};
  start(s);
  const Outcome play = run(std::string(kLoggedIn) + R"(waitfor 10000 一号技能 text "寒冰箭"
click 开始刷级
waitstatus 1 "战斗胜利!本次战斗获得经验:777┊当前等级:41┊距升级还有经验:3210" 20000
wait 3000
click 停止刷级
waitstatus 1 "智能刷级已经停止..." 30000
waitfor 10000 开始刷级 enabled
select 游戏列表 自定义小游戏
set 游戏编号 02022
set 游戏间隔 1
click 开始刷小游戏
waitfor 30000 状态条1 paneshowed 1 "上次游戏共获得岚朵贝：5个,学分：2个"
click 停止刷小游戏
waitfor 30000 状态条1 paneshowed 1 "刷小游戏已经停止"
waitfor 10000 开始刷小游戏 enabled
select 挖宝方式 冰山挖宝
click 更换奖励
waitfor 30000 not 图片框4 picture none
click 开始挖宝
waitfor 60000 状态条1 paneshowed 1 "挖宝状态：挖到了宝贝"
waitfor 10000 开始挖宝 enabled
)",
                           {"--time-scale", "0.05", "--local-time", "2026-03-10 10:00:00"});
  // The statistics can only be checked after the playing run has exited with code 0.
  ASSERT_EQ(play.code, 0) << play.out << play.err;

  const long battles = framesWith("000B0001");
  // The victories the player was shown (a battle cut short by the stop has none).
  long won = 0;
  const std::string victory = "[状态1] 战斗胜利!本次战斗获得经验:777┊";
  // Moving `at` one past each hit keeps the search going, so every victory line is counted once.
  for (std::size_t at = 0; (at = play.out.find(victory, at)) != std::string::npos; ++at) ++won;
  const long awards = requests("/cgi-bin/hurdle_game_award");
  ASSERT_GT(battles, 0);
  ASSERT_GT(awards, 0);
  // Same day as the play, 40 minutes later, so today, 7 days and everything should all hold the
  // same sums.
  const Outcome summary = stats({"--stats", "--account", kQQ, "--local-time", "2026-03-10 10:40:00"});
  ASSERT_EQ(summary.code, 0) << summary.out << summary.err;
  ASSERT_GT(won, 0);
  // For example, 3 victories give an experience total of 777 × 3 = 2331.
  const std::string n = std::to_string(battles), w = std::to_string(won), exp = std::to_string(777 * won);
  const std::string bei = std::to_string(5 * awards);
  EXPECT_EQ(figure(summary.out, "战斗"), (std::vector<std::string>{n, n, n})) << summary.out;
  EXPECT_EQ(figure(summary.out, "胜利"), (std::vector<std::string>{w, w, w})) << summary.out;
  EXPECT_EQ(figure(summary.out, "获得经验"), (std::vector<std::string>{exp, exp, exp})) << summary.out;
  EXPECT_EQ(figure(summary.out, "获得岚朵贝"), (std::vector<std::string>{bei, bei, bei})) << summary.out;
  // This line has two words after the caption: the word 学分 and the total 学分 earned.
  EXPECT_EQ(figure(summary.out, "小游戏"), (std::vector<std::string>{"学分", std::to_string(2 * awards)})) << summary.out;
  EXPECT_EQ(figure(summary.out, "挖宝").at(0), "挖到了宝贝") << summary.out;
  EXPECT_EQ(figure(summary.out, "刷级").at(0), "1") << summary.out;  // one run
  // Another day: nothing today, all of it in the 7 days.
  const Outcome later = stats({"--stats", "--local-time", "2026-03-12 09:00:00"});
  EXPECT_EQ(figure(later.out, "战斗"), (std::vector<std::string>{"0", n, n})) << later.out;

  // The CSV of the battles with the figures of their victory frames.
  const std::string csv = (dir / "out.csv").string();
  ASSERT_EQ(stats({"--stats-csv", QString::fromStdString(csv), "--since", "2026-03-10"}).code, 0);
  std::ifstream in(csv, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // The export must start with a UTF-8 byte order mark directly followed by the header.
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF时间,账号,类型", 0), 0u);
  long rows = 0;
  // Each victory row carries the scenario's 777 experience, level 41 and 3210 to go, so the row
  // count must equal the victories shown.
  for (std::size_t at = 0; (at = text.find(",12345678,战斗,刷级,胜利,777,41,3210,", at)) != std::string::npos; ++at) ++rows;
  EXPECT_EQ(rows, won) << text.substr(0, 2000);

  // The window of the account logged in again shows the same numbers, and the chart the hour.
  const Outcome window = run(std::string(kLoggedIn) + "click 收益统计\nform stats\n" +
                                 "waitfor 10000 今天_战斗 text \"" + n + "\"\n" +
                                 "assert 今天_胜利 text \"" + w + "\"\n" +
                                 "assert 全部_获得经验 text \"" + exp + "\"\n" +
                                 "assert 最近7天_获得岚朵贝 text \"" + bei + "\"\n" +
                                 "assert 统计账号 text \"账号：12345678\"\n" +
                                 "assert 统计图表 rows 24\n" +
                                 "assert 统计图表 cell 23 0 \"10:00\"\n" +
                                 "assert 统计图表 cell 23 1 \"" + exp + "\"\n" +
                                 "assert 统计图表 cell 23 2 \"" + n + "\"\n" +
                                 "assert 统计图表 cell 22 2 \"0\"\n" +
                                 "select 统计图表范围 最近7天\n" +
                                 "assert 统计图表 rows 168\n" +
                                 "select 统计时段 全部\n" +
                                 "assert 统计_循环 cell 0 2 \"" + n + "\"\n" +
                                 "file " + (dir / "window.csv").string() + "\n" +
                                 "click 导出CSV\n" +
                                 "waitstatus 1 \"已导出全部的统计到\" 10000\n",
                             {"--time-scale", "0.02", "--local-time", "2026-03-10 10:40:00"});
  ASSERT_EQ(window.code, 0) << window.out << window.err;
  std::ifstream exported(dir / "window.csv", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(exported)), {});
  EXPECT_EQ(all.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_NE(all.find(",12345678,战斗,刷级,胜利,777,41,3210,"), std::string::npos) << all.substr(0, 1000);
  // The mini-game award row records 2 学分, with the battle columns empty.
  EXPECT_NE(all.find(",12345678,奖励,小游戏,学分,,,,2,0,"), std::string::npos) << all.substr(0, 1000);
}

TEST_F(StatsE2E, StatsWithoutADatabaseSaysSo) {
  start();
  // With no statistics database yet, `--stats` exits with 1 and explains why on stderr.
  const Outcome r = stats({"--stats"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("no statistics yet"), std::string::npos) << r.err;
  EXPECT_EQ(stats({"--stats", "--since", "yesterday"}).code, 1);  // still no file to read
}

}  // namespace
}  // namespace jc
