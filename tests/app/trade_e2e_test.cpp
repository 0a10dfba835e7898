// Item trade and use and the handheld service through the whole program, headless, against the
// stand-in: buy, list a category and sell from it, feed a fruit to pet 2, and start, refresh,
// stop and draw on the handheld service with the start time in a fixed time zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

#include "program_run.h"

namespace jc {
namespace {

// Pins `TZ` to the POSIX zone "CST-8", eight hours ahead of UTC, so the handheld start time shows
// as the same wall-clock text on any host.
class TradeE2E : public ProgramRun {
 protected:
  // The previous value is saved before it is overwritten. `start()` comes after `setenv`, so the
  // program it launches sees the pinned zone.
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) oldZone = tz;
    ::setenv("TZ", "CST-8", 1);  // the program inherits it
    ::tzset();
    start();
  }
  void TearDown() override {
    // The base teardown runs first; the zone is then restored, or removed again if it was unset
    // before.
    ProgramRun::TearDown();
    if (oldZone)
      ::setenv("TZ", oldZone->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  // Collects matching HTTP targets, cut before "&angel_uin=" so comparisons ignore that tail. If a
  // target has no such tail, `find` gives npos and the whole target is kept.
  std::vector<std::string> requests(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : server->events())
      if (e.kind == standin::Event::Kind::Http && e.target.rfind(prefix, 0) == 0)
        out.push_back(e.target.substr(0, e.target.find("&angel_uin=")));
    return out;
  }
  // Empty when `TZ` was not set before the test.
  std::optional<std::string> oldZone;
};

TEST_F(TradeE2E, BuySellUseAndHandheldLevelling) {
  const Outcome r = run(std::string(kLoggedIn) + R"(select 购买列表 小瓶HP药水
set 购买数量 2
click 一键购买
waitstatus 1 "购买成功,你获得了2个物品16842754"
select 跳跳_类型 普通道具
waitstatus 1 "读取当前数据完成！"
assert 跳跳_列表 rows 2
assert 跳跳_列表 cell 0 0 "67239980"
assert 跳跳_列表 cell 0 2 "5"
assert 跳跳_列表 cell 0 3 "铁矿石"
assert not 跳跳_预览 picture none
tickrow 跳跳_列表 0
set 跳跳_数量 3
click 跳跳_出售
waitstatus 1 "出售当前物品完成！"
waitfor 10000 跳跳_类型 enabled
select 经验果位置 2
select 经验果种类 #3
set 经验数量 4
click 吃经验
waitstatus 1 "使用火龙果完成┊预计获得经验:20000"
click 掌上_刷新
waitfor 掌上_列表 items 3
assert 掌上_信息1 text ""
select 掌上_列表 #0
click 掌上_挂机
waitstatus 1 "开始挂机成功"
waitfor 掌上_信息1 text "2012年7月24日 16:24:11"
assert 掌上_信息 text "12345/99999\r\n12/5S"
assert not 图片框7 picture none
waitfor 掌上_刷新 enabled
click 掌上_刷新
waitfor 掌上_刷新 enabled
assert 掌上_信息1 text "2012年7月24日 16:24:11"
click 掌上_停止
waitstatus 1 "停止挂机成功,经验已发送到邮箱"
waitfor 掌上_信息1 text ""
waitfor 掌上_刷新 enabled
click 掌上_抽奖
waitstatus 1 "恭喜你在幸运摩天轮中获得了中级咕噜球×2"
)",
                        {"--time-scale", "0.05"});
  ASSERT_EQ(r.code, 0) << r.err << r.out;

  // The id and count in the request come from the chosen list item and 购买数量 2.
  EXPECT_EQ(requests("/cgi-bin/buy_items"), std::vector<std::string>{"/cgi-bin/buy_items?id=16842754&num=2"});
  // Choosing the category lists it (cmd=0); selling the ticked row sends its goods id with 跳跳_数量 3
  // (cmd=1).
  EXPECT_EQ(requests("/cgi-bin/reclaim_goods"),
            (std::vector<std::string>{"/cgi-bin/reclaim_goods?cmd=0&type=4",
                                      "/cgi-bin/reclaim_goods?cmd=1&type=4&goodsid=67239980&goodsnum=3"}));
  // Each refresh sends cmd=7 followed by cmd=2. Between those pairs come the start of the hang-up
  // (cmd=8 with the chosen index 0), the stop (cmd=9) and, last, the draw (cmd=1).
  EXPECT_EQ(requests("/cgi-bin/mobile_phone"),
            (std::vector<std::string>{"/cgi-bin/mobile_phone?cmd=7%20", "/cgi-bin/mobile_phone?cmd=2",
                                      "/cgi-bin/mobile_phone?cmd=8&index=0", "/cgi-bin/mobile_phone?cmd=7%20",
                                      "/cgi-bin/mobile_phone?cmd=2", "/cgi-bin/mobile_phone?cmd=7%20",
                                      "/cgi-bin/mobile_phone?cmd=2", "/cgi-bin/mobile_phone?cmd=9%20",
                                      "/cgi-bin/mobile_phone?cmd=7%20", "/cgi-bin/mobile_phone?cmd=2",
                                      "/cgi-bin/mobile_phone?cmd=1%20"}));
  // One frame for the fruit, pet 2, count 4.
  std::vector<std::string> used;
  for (const std::string& f : frames())
    if (f.rfind("95270000000B000F", 0) == 0) used.push_back(f);
  EXPECT_EQ(used, std::vector<std::string>{"95270000000B000F00BC614E000000000000000C000002C1020101060003"
                                           "0004"});
}

}  // namespace
}  // namespace jc
