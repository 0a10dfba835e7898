// The traffic record and the protocol guard run by the whole program against the stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "program_run.h"

namespace jc {
namespace {

class InspectorE2E : public ProgramRun {
 protected:
  std::string trace() {
    std::ifstream in(dir / "trace.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  QStringList traced(QStringList more = {}) {
    return QStringList{"--trace", QString::fromStdString((dir / "trace.txt").string())} + more;
  }
  long framesWith(const std::string& command) {
    const auto f = frames();
    return std::count_if(f.begin(), f.end(), [&](const std::string& x) { return x.compare(8, 8, command) == 0; });
  }
};

// Log-in, character information and a battle, each named, with its fields, the key masked.
TEST_F(InspectorE2E, TraceNamesFramesAndFieldsAndMasksTheKey) {
  start();
  const Outcome r = run(R"(waitfor 30000 @main visible
waitstatus 1 "登录成功-VIP用户" 10000
form main
waitfor 10000 一号技能 text "寒冰箭"
click 开始刷级
waitstatus 1 "战斗胜利!本次战斗获得经验:1234" 10000
click 停止刷级
waitstatus 1 "智能刷级已经停止..." 20000
)",
                        traced({"--time-scale", "0.2"}));
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const std::string t = trace();
  for (const char* line : {"\t发送\t登录请求\t12345678\t00000000\t66\t服务器=79 密钥=***\n",
                           "\t接收\t人物信息\t12345678\t", "名称=霁川测试", "岚朵贝=8888",
                           "\t发送\t进入战斗\t12345678\t", "\t接收\t战斗开始\t12345678\t",
                           "\t接收\t战斗结果\t12345678\t", "\t网页\tGET\t\t\t\t/cgi-bin/check_diamond?cmd=0"})
    EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t.substr(0, 3000);
  // The session key the stand-in handed out appears nowhere.
  EXPECT_EQ(t.find(server->scenario().effectiveAngelKey()), std::string::npos);
}

// After an update the battle replies come under other commands: three unanswered battles and
// smart levelling stops with the guard's status, the reason in the record.
TEST_F(InspectorE2E, GuardStopsSmartLevellingWhenBattleRepliesChange) {
  standin::Scenario s;
  s.battleLayoutChanged = true;
  start(s);
  const Outcome r = run(R"(waitfor 30000 @main visible
waitstatus 1 "登录成功-VIP用户" 10000
form main
waitfor 10000 一号技能 text "寒冰箭"
click 开始刷级
waitstatus 1 "游戏协议可能已更新,已暂停自动操作" 60000
waitfor 10000 开始刷级 enabled
wait 3000
)",
                        traced({"--time-scale", "0.05"}));
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(framesWith("000B0001"), 3);  // no battle after the third
  EXPECT_NE(trace().find("\t协议\t协议不符\t\t\t\t连续3场战斗没有收到战斗回复\n"), std::string::npos) << trace();
}

// A victory without its numbers is not dropped in silence: the guard hears of it and stops
// smart levelling after that battle.
TEST_F(InspectorE2E, GuardStopsOnAVictoryTooShortForItsNumbers) {
  standin::Scenario s;
  s.shortVictory = true;
  start(s);
  const Outcome r = run(std::string(kLoggedIn) + R"(waitfor 10000 一号技能 text "寒冰箭"
click 开始刷级
waitstatus 1 "游戏协议可能已更新,已暂停自动操作" 60000
waitfor 10000 开始刷级 enabled
)",
                        traced({"--time-scale", "0.05"}));
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_LE(framesWith("000B0001"), 2);  // the next battle may have begun when the reply came
  EXPECT_NE(trace().find("\t协议\t协议不符\t\t\t\t战斗结果只有72位,读取需要104位\n"), std::string::npos) << trace();
}

// The VIP dragon challenge finishes by two frames and fights no battle: five of them on a live
// connection with the guard on are five challenges, not three "unanswered battles".
TEST_F(InspectorE2E, ChallengesWithoutABattleDoNotTripTheGuard) {
  start();
  const Outcome r = run(std::string(kLoggedIn) + R"(select 用户选择 VIP用户
set 挑战次数 5
click 经验
waitstatus 1 "经验获取已经完成" 30000
waitfor 10000 经验 enabled
)",
                        traced({"--time-scale", "0.05"}));
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(framesWith("00032284"), 5);
  EXPECT_EQ(trace().find("连续3场战斗没有收到战斗回复"), std::string::npos);
}

TEST_F(InspectorE2E, GuardSwitchedOffLetsTheLoopRun) {
  standin::Scenario s;
  s.battleLayoutChanged = true;
  start(s);
  const Outcome r = run(R"(waitfor 30000 @main visible
waitstatus 1 "登录成功-VIP用户" 10000
form main
waitfor 10000 一号技能 text "寒冰箭"
untick 协议保护
click 开始刷级
wait 20000
assert 开始刷级 disabled
click 停止刷级
waitfor 60000 开始刷级 enabled
)",
                        traced({"--time-scale", "0.05"}));
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_GT(framesWith("000B0001"), 3);
  EXPECT_NE(trace().find("连续3场战斗没有收到战斗回复"), std::string::npos);  // still noted
}

}  // namespace
}  // namespace jc
