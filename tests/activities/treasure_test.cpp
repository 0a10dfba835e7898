// Treasure digging and the treasure hunter: the reward string and its pictures, the dig
// request carrying it; one paid request per re-roll with its task and multiple read together;
// the automatic run's passes, and its re-roll loop ending on an unchanged task or its bound.
#include <algorithm>

#include "activities/treasure.h"
#include "support/pump.h"
#include "session/login.h"
#include "trace.h"

namespace jc::testing {
namespace {

using namespace act;
using Trace = std::vector<std::string>;
using standin::CgiReply;

CgiReply task(const std::string& id, const std::string& multiple) {
  return {"", "<task id=\"" + id + "\" double=\"" + multiple + "\"/>"};
}

class Treasure : public KeyedActivity {
 protected:
  void SetUp() override {
    KeyedActivity::SetUp();
    installTreasure(runtime());
  }
  Trace statuses() {
    Trace out;
    for (const auto& e : wire->get())
      if (e.rfind("status ", 0) == 0) out.push_back(e.substr(7));
    return out;
  }
  std::string label() { return mainForm().text("任务信息"); }
  // Plays the automatic run as its button does and waits for it to end.
  void runAuto(int multiple, const std::string& times = "1") {
    mainForm().setSelected("宝藏倍数", multiple);
    mainForm().setText("宝藏次数", times);
    click("自动宝藏");
    ASSERT_TRUE(pumpUntil([] { return runningWorkers() == 0 && mainForm().enabled("自动宝藏"); }, 60000));
  }
};

TEST_F(Treasure, LabelReadsBackTaskAndMultiple) {
  EXPECT_EQ(hunterLabel("123", "2"), "当前任务：123       当前倍数：2倍");
  EXPECT_EQ(labelTask(hunterLabel("123", "2")), "123");
  EXPECT_EQ(labelMultiple(hunterLabel("123", "2")), "2");
  EXPECT_EQ(labelMultiple("当前任务：         当前倍数："), "");
  EXPECT_EQ(labelTask("当前任务：         当前倍数："), "");
}

// Loading keeps the reward string without spaces and shows its four ids in their boxes;
// the dig then carries it ("str=" for the dolphin place).
TEST_F(Treasure, DigCarriesTheLoadedRewardString) {
  EXPECT_FALSE(mainForm().enabled("开始挖宝"));
  struct Case {
    int place;
    std::string key, frame, dig;
  } const cases[] = {
      {0, "normaldigtreasure", "9527000000030025" "00BC614E" "000000000000000400000826",
       "GET /cgi-bin/normaldigtreasure?cmd=1&gamestr=11111111,22222222,33333333,44444444" + tailU},
      {3, "digtreasuregeneral", "9527000000030025" "00BC614E" "00000000000000040000083D",
       "GET /cgi-bin/digtreasuregeneral?cmd=1&type=1&str=11111111,22222222,33333333,44444444" + tailU},
  };
  const std::string res = runtime().config.resources;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    canned(c.key + "?cmd=0", {{"", "<angel><![CDATA[今日可挖]]><gamestr>11111111, 22222222,33333333 ,44444444</gamestr></angel>"}});
    canned(c.key + "?cmd=1", {{"挖到了宝贝", ""}});
    mainForm().setSelected("挖宝方式", c.place);
    click("更换奖励");
    EXPECT_EQ(rewardString(), "11111111,22222222,33333333,44444444");
    Trace pictures;
    for (const auto& e : wire->get())
      if (e.find(res) != std::string::npos) pictures.push_back(e.substr(e.find("/res/")));
    EXPECT_EQ(pictures, (Trace{"/res/item/11111111.png", "/res/item/22222222.png", "/res/item/33333333.png",
                               "/res/item/44444444.png"}));
    EXPECT_EQ(count(wire->get(), c.frame), 1u);
    for (const char* box : {"图片框5", "图片框6", "图片框3", "图片框4"})
      EXPECT_EQ(mainForm().get(box).picture.substr(0, 2), "\xFF\xD8") << box;
    ASSERT_TRUE(mainForm().enabled("开始挖宝"));

    click("开始挖宝");
    Trace t = wire->get();
    ASSERT_GE(t.size(), 4u);
    EXPECT_EQ(t[t.size() - 4], "status 挖宝状态：今日可挖");
    EXPECT_EQ(t[t.size() - 3], "pause 30000");
    EXPECT_EQ(t[t.size() - 2], c.dig);
    EXPECT_EQ(t.back(), "status 挖宝状态：挖到了宝贝");
    for (const char* name : {"开始挖宝", "更换奖励", "挖宝方式"}) EXPECT_TRUE(mainForm().enabled(name)) << name;
  }
  // Ids that are not plain numbers fetch nothing and clear the boxes.
  canned("normaldigtreasure?cmd=0", {{"", "<angel><gamestr>../../xx,22222222</gamestr></angel>"}});
  mainForm().setSelected("挖宝方式", 0);
  click("更换奖励");
  Trace pictures;
  for (const auto& e : wire->get())
    if (e.find(res) != std::string::npos) pictures.push_back(e.substr(e.find("/res/")));
  EXPECT_EQ(pictures, Trace{"/res/item/22222222.png"});
  EXPECT_EQ(mainForm().get("图片框5").picture, "");
}

// A re-roll pays once; a refresh shows the task and multiple of one reply.
TEST_F(Treasure, RerollPaysOnceAndTaskComesFromOneReply) {
  canned("treasure_hunter?cmd=2", {task("21", "2"), task("22", "3"), task("23", "1")});
  canned("treasure_hunter?cmd=1", {{"", ""}, task("31", "1"), task("32", "3")});
  click("更新奖励");
  const Trace t = wire->get();
  EXPECT_EQ(count(t, "GET /cgi-bin/treasure_hunter?cmd=2"), 1u);
  // The refresh after it: the first reply has no task, so it asks once more and shows that one.
  EXPECT_EQ(count(t, "GET /cgi-bin/treasure_hunter?cmd=1"), 2u);
  EXPECT_EQ(label(), hunterLabel("31", "1"));
  EXPECT_TRUE(mainForm().enabled("更新奖励"));
  EXPECT_TRUE(mainForm().enabled("刷新宝藏"));
}

// "二倍经验" re-rolls a multiple of 1 until 2, then plays the pass on the label's task.
TEST_F(Treasure, AutomaticRunRerollsThenPlaysThePass) {
  canned("treasure_hunter?cmd=1", {task("5", "1"), task("6", "1"), task("7", "2")});
  canned("treasure_hunter?cmd=2", {task("6", "1"), task("7", "2")});
  canned("treasure_hunter?cmd=3", {{"接受任务成功", ""}});
  canned("treasure_hunter?cmd=5", {{"完成", ""}});
  runAuto(1);
  Trace requests;
  for (const auto& e : wire->get())
    if (e.rfind("GET /cgi-bin/treasure_hunter", 0) == 0) requests.push_back(e.substr(std::string("GET /cgi-bin/treasure_hunter?").size()));
  Trace expected{"cmd=1" + tailU, "cmd=2" + tailU, "cmd=1" + tailU, "cmd=2" + tailU, "cmd=1" + tailU,
                 "cmd=3" + tailU, "cmd=3" + tailU, "cmd=1" + tailU};
  for (int round = 0; round < 2; ++round)
    for (const char* r : {"1", "0", "2", "3"}) expected.push_back(std::string("cmd=5&id=7&result=") + r + tailU);
  expected.push_back("cmd=5&id=7&result=4" + tailU);
  EXPECT_EQ(requests, expected);
  EXPECT_EQ(count(wire->get(), "pause 1400"), 2u);
  EXPECT_EQ(count(wire->get(), "pause 120000"), 0u);
  EXPECT_EQ(statuses().back(), "宝藏猎人完成");
}

TEST_F(Treasure, AutomaticRunStops) {
  struct Case {
    const char* name;
    int multiple;
    std::vector<CgiReply> refresh, reroll, accept;
    std::size_t rerolls;
    std::string last;
  };
  std::vector<CgiReply> fresh{task("5", "1")}, paid;
  for (int i = 0; i < kMaxRerolls + 5; ++i) {
    fresh.push_back(task(std::to_string(100 + i), "1"));
    paid.push_back(task(std::to_string(100 + i), "1"));
  }
  const Case cases[] = {
      // A refused re-roll brings no task and the refresh shows the old one.
      {"refused", 2, {task("5", "1")}, {{"岚朵币不足", ""}}, {{"", ""}}, 1, std::string(kRerollUnchanged)},
      {"daily limit on the re-roll", 1, {task("5", "1")}, {task("5", "1")}, {{"", ""}}, 1, std::string(kRerollUnchanged)},
      {"never the wanted multiple", 1, fresh, paid, {{"", ""}}, kMaxRerolls, std::string(kRerollLimit)},
      {"today's task already done", 0, {task("5", "1")}, {task("6", "1")}, {{std::string(kHunterDoneToday), ""}}, 0,
       "宝藏猎人完成"},
      // A reply that holds no task: nothing is played with an empty id.
      {"no task in the reply", 0, {{"查询成功", ""}}, {task("6", "1")}, {{"", ""}}, 0, std::string(kHunterNoTask)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standIn = std::make_unique<standin::StandIn>();  // counts the canned replies from the start
    ASSERT_TRUE(standIn->start());
    web = runtime().config.gameWeb = standIn->baseUrl(standIn->ports().web);
    runtime().config.gameWeb2 = standIn->baseUrl(standIn->ports().web2);
    canned("treasure_hunter?cmd=1", c.refresh);
    canned("treasure_hunter?cmd=2", c.reroll);
    canned("treasure_hunter?cmd=3", c.accept);
    runAuto(c.multiple, "3");
    const Trace t = wire->get();
    EXPECT_EQ(count(t, "GET /cgi-bin/treasure_hunter?cmd=2"), c.rerolls);
    EXPECT_EQ(count(t, "GET /cgi-bin/treasure_hunter?cmd=5"), 0u);
    EXPECT_EQ(statuses().back(), c.last);
    if (c.last == kHunterNoTask) EXPECT_EQ(count(t, "GET /cgi-bin/treasure_hunter?cmd=3"), 0u);
    for (const char* name : {"自动宝藏", "宝藏次数", "宝藏倍数"}) EXPECT_TRUE(mainForm().enabled(name)) << name;
  }
}

}  // namespace
}  // namespace jc::testing
