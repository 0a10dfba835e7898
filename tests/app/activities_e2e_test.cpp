// The web activity lists in the whole program against the stand-in: ticked rows, the pass
// workers, frames, the POST of the running series and the status texts, as the stand-in
// recorded them.
#include <gtest/gtest.h>

#include <algorithm>

#include "program_run.h"

namespace jc {
namespace {

class ActivitiesE2E : public ProgramRun {
 protected:
  std::vector<standin::Event> requests(const std::string& prefix) {
    std::vector<standin::Event> out;
    for (const auto& e : server->events())
      if (e.kind == standin::Event::Kind::Http && e.target.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }
};

TEST_F(ActivitiesE2E, BothListsPlayTheirTickedRows) {
  standin::Scenario s;
  s.cgiReplies["rebuild_army?cmd=1"] = {"重建1", "", {{"重建2", ""}, {"重建3", ""}, {"重建4", ""}, {"重建5", ""}}};
  s.cgiReplies["go_super_man?cmd=2"] = {"超人奖励已领取", ""};
  start(s);
  std::ofstream(dir / "deploy.ini", std::ios::app) << "\n[keys]\nbossyToken=@Tok123456\n";
  // Status texts are asserted where one thread writes them: the driver keeps every text a
  // pane showed, but two writers at once can overwrite one another before it looks.
  const Outcome r = run(std::string(kLoggedIn) + R"(tickrow 超级列表框4 20
click 活动_一般开始
waitfor 60000 状态条1 paneshowed 1 "星空指引1-10关全部完成"
untickrow 超级列表框4 20
tickrow 超级列表框4 14
click 活动_一般开始
waitfor 60000 状态条1 paneshowed 1 "奔跑吧活动完成！"
assert 状态条1 paneshowed 1 "超人奖励已领取"
assert 状态条1 paneshowed 1 "正在进行奔跑吧超人活动,自动等待中"
untickrow 超级列表框4 14
tickrow 超级列表框4 10
click 活动_一般开始
waitfor 60000 状态条1 paneshowed 1 "霸道总裁活动完成！"
tickrow 活动_列表 24
click 活动_开始
waitfor 60000 活动_开始 enabled
assert 状态条1 paneshowed 1 "岚朵总动员活动已经完成！"
untickrow 活动_列表 24
tickrow 活动_列表 11
tickrow 活动_列表 14
click 活动_开始
waitfor 60000 活动_开始 enabled
waitfor 60000 状态条1 paneshowed 1 "重建5"
untickrow 活动_列表 11
untickrow 活动_列表 14
tickrow 活动_列表 2
click 活动_开始
waitfor 60000 状态条1 paneshowed 1 "乘风破浪活动已经完成了3次了"
assert 状态条1 paneshowed 1 "乘风破浪活动已经完成了1次了"
assert 状态条1 paneshowed 1 "乘风破浪活动已经完成了2次了"
)",
                        {"--time-scale", "0"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;

  const std::string tail = "&angel_uin=12345678&angel_key=";
  const std::string skey = server->scenario().skey;
  auto countOf = [&](const std::string& target) { return requests(target).size(); };
  EXPECT_EQ(countOf("/cgi-bin/rebuild_army?cmd=1&succ=0&unkown=" + skey + "&skey=" + skey + "&platfrom=2" + tail), 5u);
  EXPECT_EQ(countOf("/cgi-bin/fly_away?cmd=2&score=25&unkown="), 3u);
  EXPECT_EQ(countOf("/cgi-bin/ball_feather?cmd=1&score=993&unkown="), 6u);  // a VIP: 3 at once, 3 in passes
  EXPECT_EQ(countOf("/cgi-bin/star_guide?cmd=2&step="), 10u);
  EXPECT_EQ(countOf("/cgi-bin/star_guide?cmd=2&step=9&suc=3" + tail), 1u);
  EXPECT_EQ(countOf("/cgi-bin/bossy_president?cmd=1&answer=1&unkown=@Tok123456&skey=@Tok123456&platfrom=2" + tail),
            5u);

  // The frames of 岚朵总动员, the last one with its own head.
  std::vector<std::string> heads;
  for (const auto& f : frames())
    if (f.rfind("95270000000325B", 0) == 0 || f.rfind("952700000003241", 0) == 0) heads.push_back(f);
  EXPECT_EQ(heads, (std::vector<std::string>{"95270000000325B600BC614E00000035000000020800",
                                             "952700000003241E00BC614E0000003800000003089910",
                                             "952700000003241F00BC614E0000003900000003089910",
                                             "95270000000325B500BC614E0000003A00000000"}));

  // The running series' POSTs: three with succ=1, then the claim.
  const auto posts = requests("/cgi-bin/go_super_man");
  ASSERT_EQ(posts.size(), 4u);
  const std::string key = server->scenario().effectiveAngelKey();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(posts[i].method, "POST");
    EXPECT_EQ(posts[i].body, "angel%5Fkey=" + key + "&unkown=&angel%5Fuin=12345678&cmd=1&skey=&time=&succ=1");
  }
  EXPECT_EQ(posts[3].body, "angel%5Fkey=" + key + "&unkown=&angel%5Fuin=12345678&cmd=2&skey=&time=");
}

}  // namespace
}  // namespace jc
