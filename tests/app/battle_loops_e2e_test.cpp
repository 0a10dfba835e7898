// Battle loops of the proxy and challenge pages run by the whole program, headless, against the
// stand-in: started and stopped through the driver, checked on the wire.
#include <gtest/gtest.h>

#include <algorithm>

#include "program_run.h"

namespace jc {
namespace {

class BattleLoopsE2E : public ProgramRun {
 protected:
  void SetUp() override { start(); }
  // Exit code and stderr of the program under `script`, on a fast clock.
  std::pair<int, std::string> run(const std::string& script) {
    const Outcome r = ProgramRun::run(script, {"--time-scale", "0.05"});
    return {r.code, r.err};
  }
  long framesStartingWith(const std::string& head) {
    const auto f = server->framesReceived();
    return std::count_if(f.begin(), f.end(), [&](const std::string& x) { return x.rfind(head, 0) == 0; });
  }
};

TEST_F(BattleLoopsE2E, PetProxyStartsAndStops) {
  const auto [code, err] = run(R"(waitfor 30000 @main visible
form main
select 宠物代刷列表 #5
click 开始宠物代刷
assert 宠物代刷列表 disabled
waitfor 10000 宠物代刷间隔 text "400"
waitstatus 1 "正在进行第1次音速刷熙铭将军中..." 10000
click 停止宠物代刷
waitstatus 1 "宠物代刷已经停止,总共战斗:" 30000
waitfor 5000 开始宠物代刷 enabled
assert 宠物代刷间隔 text "600"
)");
  ASSERT_EQ(code, 0) << err;
  // The battle went out on the wire: entered against 000236CC.
  EXPECT_GE(framesStartingWith("95270000000B0001"), 1);
}

TEST_F(BattleLoopsE2E, DarkPrisonFightsItsFloorsAndHandsThemIn) {
  const auto [code, err] = run(R"(waitfor 30000 @main visible
form main
waitfor 10000 一号技能 text "寒冰箭"
tick 一号技能
set 暗黑_1 1
set 暗黑_2 3
click 暗黑_开始
waitstatus 1 "暗黑囚笼活动完成！" 30000
waitfor 10000 暗黑_开始 enabled
)");
  ASSERT_EQ(code, 0) << err;
  int requests = 0;
  for (const auto& e : server->events())
    if (e.kind == standin::Event::Kind::Http && e.target.rfind("/cgi-bin/dark_cage?cmd=1&index=", 0) == 0) ++requests;
  EXPECT_EQ(requests, 2);
  EXPECT_EQ(framesStartingWith("95270000000B0001"), 2);
}

// Starts the loops turn down, as the player meets them: a message box or a status text, the
// controls usable again, nothing on the wire.
TEST_F(BattleLoopsE2E, RefusedStartsSendNothing) {
  const auto [code, err] = run(std::string(kLoggedIn) + R"(select boss列表 自定义BOSS
set 自定义BOSS 3A2G1
click 开始刷BOSS
assertbox "你输入BOSS代码错误！请重新输入！"
assert 开始刷BOSS enabled
set 暗黑_1 1
set 暗黑_2 9
click 暗黑_开始
waitstatus 1 "每天最大5次,你输入错误,请重新输入。"
waitfor 10000 暗黑_开始 enabled
tick 关数
set 关数内容 ""
click 冒险
waitfor 5000 @box text "请输入挑战的关数"
waitfor 5000 冒险 enabled
waitfor 10000 关数内容 enabled
)");
  ASSERT_EQ(code, 0) << err;
  EXPECT_EQ(framesStartingWith("95270000000B0001"), 0);
  EXPECT_EQ(framesStartingWith("9527000000032282"), 0);
}

}  // namespace
}  // namespace jc
