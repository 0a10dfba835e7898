// The farm, the mini-games, the diamond tasks, the event boxes and the daily buttons in the whole
// program against the stand-in: driven by clicks, checked on the requests and frames the
// stand-in recorded and on the status texts the player reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "program_run.h"

namespace jc {
namespace {

const std::string me = "00BC614E";
// 44 characters of the token alphabet, as a deployment would set it.
const std::string kToken = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_*AbCdE";

class FarmDailyE2E : public ProgramRun {
 protected:
  void withFarmTokens() {
    std::ofstream(dir / "deploy.ini", std::ios::app)
        << "[keys]\nfarmHarvestToken=" << kToken << "\nfarmScarecrowToken=" << kToken << "\n";
  }
  long requests(const std::string& prefix) {
    long n = 0;
    for (const auto& e : server->events())
      n += e.kind == standin::Event::Kind::Http && e.target.starts_with(prefix);
    return n;
  }
  long framesStartingWith(const std::string& head) {
    const auto f = frames();
    return std::count_if(f.begin(), f.end(), [&](const std::string& x) { return x.starts_with(head); });
  }
  // The map ids the program teleported to, in order.
  std::vector<std::string> teleports() {
    std::vector<std::string> out;
    for (const auto& f : frames())
      if (f.starts_with("9527000000030004")) out.push_back(f.substr(44, 4));  // after the current map
    return out;
  }
};


TEST_F(FarmDailyE2E, FarmButtonsAndAMiniGameRun) {
  standin::Scenario s;
  s.cgiReplies["hurdle_game_award"] = {"", "<xml><money>5</money><exp>2</exp></xml>"};
  start(s);
  withFarmTokens();
  const Outcome r = run(std::string(kLoggedIn) + R"(click 一键收获
waitstatus 1 "自己农场收菜完毕..." 30000
click 一键全产
waitstatus 1 "铲除完毕" 30000
click 打稻草
click 领取玩具
waitstatus 1 "领取玩具完成" 30000
select 游戏列表 自定义小游戏
set 游戏编号 02022
set 游戏间隔 1
click 开始刷小游戏
assert 开始刷小游戏 disabled
waitfor 30000 状态条1 paneshowed 1 "上次游戏共获得岚朵贝：5个,学分：2个"
click 停止刷小游戏
waitfor 30000 状态条1 paneshowed 1 "刷小游戏已经停止,总共获得：岚朵贝："
waitfor 开始刷小游戏 enabled
waitfor 10000 游戏编号 enabled
)",
                        {"--time-scale", "0"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // Harvest and clearing: the farm entered, then sixteen plots each.
  EXPECT_EQ(framesStartingWith("9527000000120005" + me), 16);
  EXPECT_EQ(framesStartingWith("9527000000120006" + me), 16);
  EXPECT_EQ(framesStartingWith("9527000000120017" + me), 1);
  EXPECT_EQ(framesStartingWith("9527000000120022" + me), 1);
  // The parsed number, not the typed text, in the frame and in every award request.
  const long awards = requests("/cgi-bin/hurdle_game_award?id=2022&score=99999&type=2&angel_uin=");
  EXPECT_GE(awards, 1);
  EXPECT_EQ(requests("/cgi-bin/hurdle_game_award"), awards);
  EXPECT_GE(framesStartingWith("9527000000030025" + me + "0000000000000004" "000007E6"), awards);
  // The sums are those of every award the stand-in paid out.
  EXPECT_NE(r.out.find("刷小游戏已经停止,总共获得：岚朵贝：" + std::to_string(5 * awards) + "个,学分：" +
                       std::to_string(2 * awards) + "个"),
            std::string::npos)
      << r.out;
}

TEST_F(FarmDailyE2E, FarmWithoutTokensSendsNothing) {
  start();
  const Outcome r = run(std::string(kLoggedIn) + R"(click 一键收获
waitstatus 1 "收菜需要农场令牌" 10000
click 打稻草
waitstatus 1 "打稻草人需要农场令牌" 10000
select 游戏列表 自定义小游戏
set 游戏编号 99999999999
click 开始刷小游戏
waitstatus 1 "您输入的游戏编号有误，请重新输入！" 10000
waitfor 10000 开始刷小游戏 enabled
)",
                        {"--time-scale", "0"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(framesStartingWith("95270000001200"), 0);
  EXPECT_EQ(framesStartingWith("9527000000030025"), 0);
}

// The diamond run presses the mini-game and smart-levelling buttons itself and then plays its
// own frames; it ends back in the room it came from.
TEST_F(FarmDailyE2E, DiamondTasksDriveTheirButtons) {
  start();
  const Outcome r = run(std::string(kLoggedIn) + R"(waitfor 10000 一号技能 text "寒冰箭"
tick 一号技能
tick 钻石_1
tick 钻石_3
tick 钻石_6
tick 钻石_8
click 钻石任务
waitfor 120000 状态条1 paneshowed 1 "钻石任务已经完成！"
waitfor 10000 钻石任务 enabled
assert 游戏编号 text "2022"
assert 游戏间隔 text "8"
assert 对战编号 text "10"
assert 是否自定义对战 checked
waitfor 30000 开始刷级 enabled
waitfor 10000 开始刷小游戏 enabled
)",
                        {"--time-scale", "0.01"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const auto maps = teleports();
  // Mini-games from the park, wild monsters from map 18, home to 144 at the end.
  ASSERT_GE(maps.size(), 3u);
  EXPECT_NE(std::find(maps.begin(), maps.end(), "001C"), maps.end());
  EXPECT_NE(std::find(maps.begin(), maps.end(), "0012"), maps.end());
  EXPECT_EQ(maps.back(), "0090");
  EXPECT_GE(framesStartingWith("9527000000030025" + me + "0000000000000004" "000007E6"), 1);
  EXPECT_GE(framesStartingWith("95270000000B0001"), 1);  // smart levelling fought
  EXPECT_EQ(framesStartingWith("95270000000B0052" + me + "000000000000000102"), 1);
  EXPECT_EQ(framesStartingWith("9527000000032417"), 3);
  EXPECT_EQ(requests("/cgi-bin/diamond_task?cmd=0&index="), 2);
}

TEST_F(FarmDailyE2E, EventBoxesAndDailyButtons) {
  start();
  const Outcome r = run(std::string(kLoggedIn) + R"(waitfor 10000 一号技能 text "寒冰箭"
tick 一号技能
tick 火眼
tick 王者
click 活动
assert 活动 disabled
waitfor 60000 状态条1 paneshowed 1 "活动完成！"
waitfor 10000 活动 enabled
click 抽乌龟
waitfor 60000 状态条1 paneshowed 1 "乌龟抽卡牌完成"
assert 抽乌龟 disabled
click 龙系
waitfor 30000 状态条1 paneshowed 1 "领取龙系徽章完成。"
set 迷宫次数 2
answer cancel
click 开始迷宫
waitstatus 1 "请重新选择。" 10000
answer ok
click 开始迷宫
waitfor 30000 状态条1 paneshowed 1 "无尽迷宫完成！"
select 练兵_列表 冬虫夏草
set 练兵_次数 1
click 练兵_开始
waitfor 30000 状态条1 paneshowed 1 "完成！"
waitfor 10000 练兵_开始 enabled
click 在线礼包
assert 在线礼包 text "停止领取在线礼包"
click 在线礼包
assert 在线礼包 text "开始领取在线礼包"
click 发现之旅
waitfor 30000 状态条1 paneshowed 1 "发现之旅完成"
)",
                        {"--time-scale", "0"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // Event boxes: the opening, 火眼 in the first three passes, 王者's six indexes before them.
  EXPECT_EQ(requests("/cgi-bin/fiery_eyes?cmd=0&"), 1);
  EXPECT_EQ(requests("/cgi-bin/fiery_eyes?cmd=3&"), 3);
  EXPECT_EQ(requests("/cgi-bin/king_come_back?cmd=1&index="), 6);
  EXPECT_EQ(requests("/cgi-bin/princess_form_plan"), 0);
  // Turtle cards: fifteen rounds of one start and eight draws.
  EXPECT_EQ(framesStartingWith("9527000000032135" + me), 15);
  EXPECT_EQ(framesStartingWith("9527000000032138" + me), 120);
  EXPECT_EQ(requests("/cgi-bin/dragon_medal_task?cmd=2&step="), 5);
  // The cancelled maze sent nothing; the confirmed one ran twice.
  EXPECT_EQ(requests("/cgi-bin/endless_maze"), 20);
  // Gymnastics: entered for 冬虫夏草, fought with the ticked skill, rewarded.
  EXPECT_EQ(framesStartingWith("95270000000B0001" + me + "000000000000000902000C3966"), 1);
  EXPECT_EQ(requests("/cgi-bin/gymnastics_princess?cmd=1&id=3&"), 1);
  EXPECT_EQ(framesStartingWith("95270000000324F7" + me), 2);
  EXPECT_EQ(requests("/cgi-bin/discovery?cmd=1&"), 48);
  EXPECT_EQ(requests("/cgi-bin/discovery?cmd=2&"), 12);
}

// The pauses of the step tables reach the wire, on a clock ten times faster than real time:
// gymnastics waits 900 ms after entering the battle, and a one-second mini-game claims every
// two seconds (the countdown's second and the one after the claim). Arrival times can bunch
// up a little, so the gaps are checked with room to spare.
TEST_F(FarmDailyE2E, PausesReachTheWire) {
  standin::Scenario s;
  s.cgiReplies["hurdle_game_award"] = {"", "<xml><money>5</money></xml>"};
  start(s);
  const Outcome r = run(std::string(kLoggedIn) + R"(waitfor 10000 一号技能 text "寒冰箭"
tick 一号技能
set 练兵_次数 1
click 练兵_开始
waitfor 60000 状态条1 paneshowed 1 "完成！"
waitfor 10000 练兵_开始 enabled
select 游戏列表 自定义小游戏
set 游戏编号 2022
set 游戏间隔 1
click 开始刷小游戏
waitfor 60000 状态条1 paneshowed 1 "上次游戏共获得岚朵贝：15个"
click 停止刷小游戏
waitfor 30000 开始刷小游戏 enabled
)",
                        {"--time-scale", "0.1"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  double entered = -1, started = -1;
  std::vector<double> awards;
  for (const auto& e : server->events()) {
    if (e.kind == standin::Event::Kind::Frame && e.data.starts_with("95270000000B0001" + me + "000000000000000902000C3963"))
      entered = e.ms;
    else if (e.kind == standin::Event::Kind::Frame && entered >= 0 && started < 0 && e.data.starts_with("95270000000B0002"))
      started = e.ms;
    else if (e.kind == standin::Event::Kind::Http && e.target.starts_with("/cgi-bin/hurdle_game_award"))
      awards.push_back(e.ms);
  }
  ASSERT_GE(entered, 0);
  ASSERT_GE(started, 0);
  EXPECT_GE(started - entered, 70);  // 900 ms at a tenth
  ASSERT_GE(awards.size(), 3u);
  for (std::size_t i = 1; i < awards.size(); ++i) EXPECT_GE(awards[i] - awards[i - 1], 150) << i;  // 2 s at a tenth
}

}  // namespace
}  // namespace jc
