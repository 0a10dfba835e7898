// Scene monsters through the whole program, headless, against the stand-in: detection lists the
// monsters of the map the player arrives on, and fight once fights each of them.
#include <gtest/gtest.h>

#include <algorithm>

#include "program_run.h"

namespace jc {
namespace {

class SceneE2E : public ProgramRun {
 protected:
  void SetUp() override { start(); }
};

TEST_F(SceneE2E, TeleportListsTheMonstersAndFightOnceFightsThem) {
  // Map 26 holds species 42 and 101 on the stand-in.
  const Outcome r = run(std::string(kLoggedIn) + R"(waitfor 10000 一号技能 text "寒冰箭"
tick 一号技能
tick 场景宠物检测
waitstatus 1 "开启场景宠物检测成功！" 5000
set 瞬移地图 26
click 瞬移
waitfor 10000 超级列表框2 rows 2
assert 超级列表框2 cell 0 0 "42"
assert 超级列表框2 cell 0 1 "002A"
assert 超级列表框2 cell 1 0 "101"
assert 超级列表框2 cell 1 1 "0065"
waitfor 10000 场景_预览 picture 32x32
click 场景打怪
waitstatus 1 "打怪一次完成！" 30000
waitfor 10000 场景打怪 enabled
waitfor 10000 超级列表框2 enabled
)",
                        {"--time-scale", "0.05"});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  std::vector<std::string> entered;
  for (const std::string& f : frames())
    if (f.rfind("95270000000B0001", 0) == 0) entered.push_back(f.substr(46, 4));
  EXPECT_EQ(entered, (std::vector<std::string>{"002A", "0065"}));
  bool preview = false;
  for (const auto& e : server->events())
    if (e.kind == standin::Event::Kind::Http && e.target == "/res/combat/icons/042-.png?B5011") preview = true;
  EXPECT_TRUE(preview);
}

}  // namespace
}  // namespace jc
