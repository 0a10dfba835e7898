// One-key collection and the treasure hunter in the whole program against the stand-in: the
// clicks, the requests and frames the stand-in recorded, the texts and the pictures shown.
#include <gtest/gtest.h>

#include <algorithm>

#include "program_run.h"

namespace jc {
namespace {

class CollectionTreasureE2E : public ProgramRun {
 protected:
  std::size_t count(const std::string& prefix) {
    std::size_t n = 0;
    for (const auto& e : server->events())
      if (e.kind == standin::Event::Kind::Http && e.target.rfind(prefix, 0) == 0) ++n;
    return n;
  }
};

TEST_F(CollectionTreasureE2E, CollectionMiningShootingAndDailyList) {
  standin::Scenario s;
  s.cgiReplies["mining?cmd=2"] = {"", "<item id=\"67239981\"/>"};
  s.cgiReplies["new_shoot_machine?cmd=1"] = {"恭喜获得物品", "<item id=\"16842756\"/>"};
  start(s);
  const Outcome r = run(std::string(kLoggedIn) + R"(tick 一键挖矿
tick 小酒坛
click 一键取物
waitfor 60000 状态条1 paneshowed 1 "一键取物完成"
waitfor 一键取物 enabled
assert 状态条1 paneshowed 1 "获得金矿！还有其他矿，请自己打开背包检查。"
assert 状态条1 paneshowed 1 "VIP小酒坛完成!"
set 弹弹机_次数 2
click 弹弹机_操作
waitfor 60000 状态条1 paneshowed 1 "弹弹机操作完成！"
assert 状态条1 paneshowed 1 "恭喜获得物品"
assert not 弹弹机_图片 picture none
tick 日常_选中
assert 超级列表框5 rowticked 7
untick 日常_选中
tickrow 超级列表框5 3
click 日常活动
waitfor 60000 状态条1 paneshowed 1 "日常活动完成！"
)",
                        {"--time-scale", "0"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(count("/cgi-bin/mining?cmd=2&type="), 3u);
  EXPECT_EQ(count("/cgi-bin/hitmonster?cmd=1"), 1u);
  EXPECT_EQ(count("/cgi-bin/new_shoot_machine?cmd=1"), 2u);
  EXPECT_EQ(count("/res/item/16842756.png"), 2u);
  const auto frames = server->framesReceived();
  EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [](const std::string& f) { return f.rfind("9527000000032231", 0) == 0; }),
            6);
}

TEST_F(CollectionTreasureE2E, TreasureHunterStopsWhenRerollsAreRefused) {
  standin::Scenario s;
  s.cgiReplies["treasure_hunter?cmd=1"] = {"", "<task id=\"9\" double=\"1\"/>"};
  s.cgiReplies["treasure_hunter?cmd=2"] = {"岚朵币不足", ""};
  start(s);
  const Outcome r = run(std::string(kLoggedIn) + R"(select 宝藏倍数 二倍经验
click 自动宝藏
waitfor 60000 自动宝藏 enabled
assert 任务信息 text "当前任务：9       当前倍数：1倍"
assert 状态条1 paneshowed 1 "宝藏猎人已停止"
)",
                        {"--time-scale", "0"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(count("/cgi-bin/treasure_hunter?cmd=2"), 1u);
  EXPECT_EQ(count("/cgi-bin/treasure_hunter?cmd=5"), 0u);
}

// Digging shows the loaded rewards and digs with them half a minute later; the magic lamp
// plays its half-minute game between its two requests. The clock runs a hundred times faster
// than real time, and the gaps are checked with room for arrival times that bunch up.
TEST_F(CollectionTreasureE2E, DigAndLampTakeTheirPauses) {
  standin::Scenario s;
  s.cgiReplies["normaldigtreasure?cmd=0"] = {"", "<angel><![CDATA[今日可挖]]><gamestr>11111111,22222222,33333333,44444444</gamestr></angel>"};
  s.cgiReplies["normaldigtreasure?cmd=1"] = {"挖到了宝贝", ""};
  start(s);
  const Outcome r = run(std::string(kLoggedIn) + R"(tick 魔法灯
click 一键取物
waitfor 60000 状态条1 paneshowed 1 "一键取物完成"
waitfor 10000 一键取物 enabled
select 挖宝方式 冰山挖宝
click 更换奖励
waitfor 30000 not 图片框4 picture none
assert not 图片框5 picture none
click 开始挖宝
waitfor 60000 状态条1 paneshowed 1 "挖宝状态：挖到了宝贝"
waitfor 10000 开始挖宝 enabled
)",
                        {"--time-scale", "0.01"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  auto at = [this](const std::string& prefix) {
    std::vector<double> out;
    for (const auto& e : server->events())
      if (e.kind == standin::Event::Kind::Http && e.target.starts_with(prefix)) out.push_back(e.ms);
    return out;
  };
  EXPECT_EQ(count("/res/item/11111111.png") + count("/res/item/44444444.png"), 2u);
  EXPECT_EQ(count("/cgi-bin/normaldigtreasure?cmd=1&gamestr=11111111,22222222,33333333,44444444&"), 1u);
  // Load, then the dig's own look at the rewards, 30 s, and the dig.
  const auto looks = at("/cgi-bin/normaldigtreasure?cmd=0"), digs = at("/cgi-bin/normaldigtreasure?cmd=1");
  ASSERT_EQ(looks.size(), 2u);
  ASSERT_EQ(digs.size(), 1u);
  EXPECT_GE(digs[0] - looks[1], 225);  // 30 s at a hundredth
  const auto lampStart = at("/cgi-bin/lulumagiclampgame?cmd=0"), lampEnd = at("/cgi-bin/lulumagiclampgame?cmd=1");
  ASSERT_EQ(lampStart.size(), 1u);
  ASSERT_EQ(lampEnd.size(), 1u);
  EXPECT_GE(lampEnd[0] - lampStart[0], 235);  // 31.5 s at a hundredth
}

}  // namespace
}  // namespace jc
