// The web activity lists: every table is sound, the rows with counted requests send exactly
// them, the activity list's workers keep their passes, and the token event stays silent
// without its token.
#include <algorithm>

#include "activities/web_activities.h"
#include "support/pump.h"
#include "trace.h"

namespace jc::testing {
namespace {

using namespace act;

class WebActivities : public ActivityFixture {
 protected:
  void SetUp() override {
    ActivityFixture::SetUp();
    installWebActivities(runtime());
  }
  void TearDown() override {
    // Waits up to 60000 for every worker to end before the base TearDown removes the web observer,
    // so no late worker writes into a trace that is gone.
    EXPECT_TRUE(pumpUntil([] { return runningWorkers() == 0; }, 60000));
    ActivityFixture::TearDown();
  }
  // Keeps only the web requests of the trace, dropping frames, pauses and status texts, so request
  // counts are not disturbed by them.
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    for (const auto& e : wire->get())
      if (e.rfind("GET ", 0) == 0 || e.rfind("POST ", 0) == 0) out.push_back(e);
    return out;
  }
  // The same prefix count as KeyedActivity's, needed here because this fixture derives from
  // ActivityFixture directly.
  static std::size_t countPrefix(const std::vector<std::string>& v, const std::string& p) {
    return std::count_if(v.begin(), v.end(), [&](const std::string& e) { return e.rfind(p, 0) == 0; });
  }
  // Checks each given row of `list` and leaves the others as they are, so a caller that wants only
  // these rows must clear the list first.
  void tick(const char* list, std::initializer_list<int> rows) {
    for (int r : rows)
      mainForm().update(list, [r](ControlState& c) { c.rows.setChecked(std::size_t(r), true); });
  }
};

TEST_F(WebActivities, ListsShowEveryRowWithItsNote) {
  // Every row of both tables is present, the activity list and the event list having their own
  // counts.
  EXPECT_EQ(mainForm().rowCount("活动_列表"), kActivityRows);
  EXPECT_EQ(mainForm().rowCount("超级列表框4"), kEventRows);
  EXPECT_EQ(mainForm().row("活动_列表", 22).cells,
            (std::vector<std::string>{"系铃妖狐", "自动挑战5次,背包带上6个最厉害宠物"}));
  EXPECT_EQ(mainForm().row("超级列表框4", 16).cells,
            (std::vector<std::string>{"联盟学院系列", "包括守卫宝塔、致命一击、小索运动记、神剑大师"}));
  EXPECT_EQ(mainForm().text("活动_开始"), "开始操作");
}

// Rows whose requests are counted: the number, the first and last request, the last status.
TEST_F(WebActivities, CountedRowsSendExactlyTheirRequests) {
  // `event` picks the event list or the activity list; `requests` is the exact number of GET and
  // POST entries the row sends.
  struct Case {
    bool event;
    int row;
    std::size_t requests;
    std::string first, last, status;
  };
  const Case cases[] = {
      {true, 0, 126, "GET /cgi-bin/poster_gift?cmd=1&unkown=" + kTailA, "GET /cgi-bin/poster_gift?cmd=2&npc=800308" + kTailU,
       "形象大使活动完成！"},
      {true, 9, 14, "GET /cgi-bin/pin_game?cmd=0&unkown=" + kTailB, "GET /cgi-bin/pin_game?cmd=1&unkown=" + kTailB,
       "见缝插针活动完成！"},
      {true, 20, 10, "GET /cgi-bin/star_guide?cmd=2&step=0&suc=3" + kTailU, "GET /cgi-bin/star_guide?cmd=2&step=9&suc=3" + kTailU,
       "星空指引1-10关全部完成"},
      {true, 21, 19, "GET /cgi-bin/vemo_legends?cmd=1&chapter=1" + kTailU, "GET /cgi-bin/vemo_legends?cmd=1&chapter=19" + kTailU,
       "阅读岚朵传奇1-19章完成"},
      {true, 23, 50, "GET /cgi-bin/soul_singer?cmd=1&index=0&score=1&unkown=" + kTailB,
       "GET /cgi-bin/soul_singer?cmd=1&index=9&score=1&unkown=" + kTailB, "灵魂歌手完成！"},
      {true, 8, 31, "GET /cgi-bin/arrest_him?cmd=0&unkown=" + kTailB, "GET /cgi-bin/arrest_him?cmd=6&unkown=" + kTailB,
       "穷追不舍活动完成！"},
      {true, 22, 31, "GET /cgi-bin/rock_style?cmd=2&unkown=" + kTailB, "GET /cgi-bin/rock_style?cmd=4&unkown=" + kTailB,
       "浪子活动材料获取完成。"},
      {false, 18, 10, "GET /cgi-bin/dive_monkey?cmd=1&score=20&unkown=" + kTailC,
       "GET /cgi-bin/dive_monkey?cmd=1&score=20&unkown=" + kTailC, "跳水猴跳水梦活动已经完成！"},
      {false, 3, 30, "GET /cgi-bin/lobster_goku?cmd=0&unkown=" + kTailC, "GET /cgi-bin/lobster_goku?cmd=2&type=1&unkown=" + kTailC,
       "龙虾悟空活动已经完成！"},
      {false, 12, 40, "GET /cgi-bin/dimo_backup?cmd=1&add_num=30&unkown=" + kTailC,
       "GET /cgi-bin/dimo_backup?cmd=4&add_num=30&unkown=" + kTailC, "国际后援会活动已经完成！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.event ? "event " : "activity ") + std::to_string(c.row));
    // Each case starts on an empty trace, so the count, first and last request belong to this row
    // alone.
    wire->log.clear();
    // Runs the row's steps directly rather than through a button, so no worker is involved and the
    // trace is complete when this returns.
    runSteps((c.event ? eventRow(c.row) : activityRow(c.row)).steps);
    const auto r = requests();
    // Asserted rather than expected, so the front and back reads below never touch an empty list.
    ASSERT_EQ(r.size(), c.requests);
    EXPECT_EQ(r.front(), c.first);
    EXPECT_EQ(r.back(), c.last);
    EXPECT_EQ(wire->get().back(), "status " + c.status);
  }
  // 灵魂歌手 says so after each of its five passes.
  EXPECT_EQ(countPrefix(wire->get(), "status 灵魂歌手完成！"), 0u);  // the last case was another row
  // The last case above was row 12, so row 23 is run again on a fresh trace to count its per-pass
  // texts.
  wire->log.clear();
  runSteps(eventRow(23).steps);
  EXPECT_EQ(countPrefix(wire->get(), "status 灵魂歌手完成！"), 5u);
}

TEST_F(WebActivities, FramesKeepTheirPausesAndTheLastGoesWithout) {
  const std::string me = "00BC614E";
  runSteps(activityRow(24).steps);
  std::vector<std::string> log = wire->get();
  // With the status texts removed, what remains alternates frame and pause; frames carry the
  // session's uinHex, and only the last frame has no pause after it.
  log.erase(std::remove_if(log.begin(), log.end(), [](const std::string& e) { return e.rfind("status", 0) == 0; }),
            log.end());
  EXPECT_EQ(log, (std::vector<std::string>{"GET /cgi-bin/vemo_mobilize?cmd=0&type=0&unkown=" + kTailC,
                                           "95270000000325B6" + me + "00000035000000020800", "pause 200",
                                           "952700000003241E" + me + "0000003800000003089910", "pause 200",
                                           "952700000003241F" + me + "0000003900000003089910", "pause 200",
                                           "95270000000325B5" + me + "0000003A00000000"}));
  EXPECT_EQ(wire->get().back(), "status 岚朵总动员活动已经完成！");
}

// Only row 11 ticked: the ten-pass worker asks in passes 1 to 5, the five-pass worker only
// waits; row 14 sends its three main requests for a VIP only, its pass requests regardless.
TEST_F(WebActivities, ActivityListWorkersKeepTheirPasses) {
  // One round without VIP and one with it; only row 14's three main requests depend on it.
  for (int vip : {0, 1}) {
    SCOPED_TRACE(vip);
    // The previous round's workers must end before the trace is cleared, or their late requests
    // would count in this round.
    ASSERT_TRUE(pumpUntil([] { return runningWorkers() == 0; }, 60000));
    wire->log.clear();
    sessionState().session.update([vip](Session& s) { s.vip = vip; });
    // Clears every row, since tick only adds checks and the previous round's rows would stay
    // ticked.
    mainForm().update("活动_列表", [](ControlState& c) {
      for (std::size_t r = 0; r < c.rows.size(); ++r) c.rows.setChecked(r, false);
    });
    tick("活动_列表", {11, 14, 2});  // 2: five-pass, passes 1 to 3
    // Returns while the pass workers still run; the start button is already usable again.
    runActivityList();
    EXPECT_TRUE(mainForm().enabled("活动_开始"));
    ASSERT_TRUE(pumpUntil([] { return runningWorkers() == 0; }, 60000));
    const auto r = requests();
    EXPECT_EQ(countPrefix(r, "GET /cgi-bin/rebuild_army?cmd=1&succ=0&unkown=" + kTailC), 5u);
    EXPECT_EQ(countPrefix(r, "GET /cgi-bin/ball_feather?cmd=1&score=993&unkown=" + kTailC), vip ? 6u : 3u);
    EXPECT_EQ(countPrefix(r, "GET /cgi-bin/fly_away?cmd=1&unkown="), 3u);
    // 5 from row 11, row 14's main requests, and six more that include the three fly_away ones.
    EXPECT_EQ(r.size(), 5u + (vip ? 6u : 3u) + 6u);
    const auto log = wire->get();
    // Pauses are counted on the full trace because requests() drops them.
    EXPECT_EQ(countPrefix(log, "pause 5000"), 300u);
    EXPECT_EQ(countPrefix(log, "pause 3000"), 600u);
  }
}

// Only the five-pass worker writes here, so its status texts come in order.
TEST_F(WebActivities, PassMessagesNameTheRowAndThePass) {
  tick("活动_列表", {8, 4});
  runActivityList();
  ASSERT_TRUE(pumpUntil([] { return runningWorkers() == 0; }, 60000));
  std::vector<std::string> said;
  for (const auto& e : wire->get())
    if (e.find("次了") != std::string::npos) said.push_back(e.substr(7));
  EXPECT_EQ(said, (std::vector<std::string>{"乱花眯眼活动已经完成了1次了", "乱花眯眼活动已经完成了1次了",
                                            "你追我跑活动已经完成了1次了", "乱花眯眼活动已经完成了2次了",
                                            "乱花眯眼活动已经完成了2次了", "你追我跑活动已经完成了2次了",
                                            "乱花眯眼活动已经完成了3次了", "乱花眯眼活动已经完成了3次了",
                                            "你追我跑活动已经完成了3次了"}));
}

TEST_F(WebActivities, TokenEventWaitsForItsToken) {
  tick("超级列表框4", {10});
  runEventList();
  ASSERT_TRUE(pumpUntil([] { return runningWorkers() == 0; }, 60000));
  // With no token configured the event sends nothing, and its one status text is the whole trace.
  EXPECT_EQ(requests(), std::vector<std::string>{});
  EXPECT_EQ(wire->get(), std::vector<std::string>{"status " + std::string(kBossyTokenMissing)});

  // Once set, the token stands in both the unkown and skey fields of the request.
  runtime().config.bossyToken = "@Tok123456";
  runEventList();
  ASSERT_TRUE(pumpUntil([] { return runningWorkers() == 0; }, 60000));
  const auto r = requests();
  ASSERT_EQ(r.size(), 10u);
  EXPECT_EQ(r.front(), "GET /cgi-bin/bossy_president?cmd=1&answer=1&unkown=@Tok123456&skey=@Tok123456&platfrom=2" + kTailU);
  EXPECT_EQ(wire->get().back(), "status 霸道总裁活动完成！");
}

}  // namespace
}  // namespace jc::testing
