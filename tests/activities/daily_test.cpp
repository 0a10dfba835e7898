// The event boxes and the daily buttons: the boxes' passes, the gymnastics battle with its
// skill check, the online-gift toggle, the maze confirmation and the discovery journey.
#include <algorithm>
#include <optional>

#include "activities/daily.h"
#include "battle/battle.h"
#include "battle/loop.h"
#include "core/pets.h"
#include "session/flags.h"
#include "support/pump.h"
#include "trace.h"

namespace jc::testing {
namespace {

using namespace act;
using Trace = std::vector<std::string>;
const std::string me = "00BC614E";

// Fixture for the daily buttons. It runs the base FightingActivity setup and then installs the
// daily handlers into the same runtime, so each click below reaches them. The helpers only filter
// the shared wire log, which holds requests, frames, pauses and status lines in the order they
// were produced.
class Daily : public FightingActivity {
 protected:
  void SetUp() override {
    FightingActivity::SetUp();
    installDaily(runtime());
  }
  // rfind(prefix, 0) == 0 is a starts-with test, so only entries beginning with "GET " are kept,
  // in log order.
  Trace requests() {
    Trace out;
    for (const auto& e : wire->get())
      if (e.rfind("GET ", 0) == 0) out.push_back(e);
    return out;
  }
  // Frames are the entries that start with "9527". Entries such as "pause 2500" or "status ..."
  // fail the test and are dropped.
  Trace frames() {
    Trace out;
    for (const auto& e : wire->get())
      if (e.rfind("9527", 0) == 0) out.push_back(e);
    return out;
  }
  // Counts exact matches over a fresh copy of the log. A prefix never matches, so callers pass
  // whole entries, tail included.
  std::size_t count(const std::string& entry) {
    const Trace log = wire->get();
    return std::size_t(std::count(log.begin(), log.end(), entry));
  }
};

// Each case unticks every box, ticks its own, clears the log, clicks 活动 and pumps until no worker
// runs. The request total is the one leading fiery_eyes cmd=0 request plus each ticked box's pass.
// For example, the three-box case expects 1 + 6 + 6 + 16 = 29.
TEST_F(Daily, EventBoxesPlayTheirPassesOnly) {
  const std::string jump = "GET /cgi-bin/ultimate_jump?cmd=1&count=3&unkown=" + kTailB;
  const std::string eyes = "GET /cgi-bin/fiery_eyes?cmd=3&unkown=" + kTailB;
  const std::string princess = "GET /cgi-bin/princess_form_plan?cmd=0&unkown=" + kTailB;
  const std::string virus = "GET /cgi-bin/clean_virus?cmd=0&unkown=" + kTailB;
  struct Case {
    std::vector<const char*> boxes;
    std::size_t requests;
    std::vector<std::pair<std::string, std::size_t>> counted;
  };
  // With nothing ticked, only the leading request goes out. 极限 adds 17 identical ultimate_jump
  // count=3 requests, which gives 18.
  const Case cases[] = {
      {{}, 1, {}},
      {{"极限"}, 18, {{jump, 17}}},
      {{"火眼", "公主", "清扫"}, 1 + 6 + 6 + 16, {{eyes, 3}, {princess, 3}, {virus, 8}}},
      {{"王者"}, 7, {{"GET /cgi-bin/king_come_back?cmd=1&index=6&unkown=" + kTailB, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.boxes.empty() ? "none" : c.boxes.front());
    // Unticking all kEventBoxes boxes first keeps the previous case's ticks from adding their
    // passes to this one.
    for (int i = 0; i < kEventBoxes; ++i) mainForm().setChecked(std::string(eventBox(i).name), false);
    for (const char* b : c.boxes) mainForm().setChecked(b, true);
    // Clearing the log just before the click means every count below belongs to this case alone.
    wire->log.clear();
    click("活动");
    // The worker runs on its own. Without this wait the log could still be growing when it is
    // read. The assertion gives up after 60000 ms.
    ASSERT_TRUE(pumpUntil([] { return runningWorkers() == 0; }, 60000));
    const Trace r = requests();
    ASSERT_EQ(r.size(), c.requests);
    EXPECT_EQ(r.front(), "GET /cgi-bin/fiery_eyes?cmd=0&unkown=" + kTailB);
    for (const auto& [entry, n] : c.counted) EXPECT_EQ(count(entry), n) << entry;
    // Every case expects the same 480 pauses, including the case with no box ticked.
    EXPECT_EQ(count("pause 2500"), 480u);
    EXPECT_EQ(wire->get().back(), "status 活动完成！");
    EXPECT_TRUE(mainForm().enabled("活动"));
  }
}

// 冬虫夏草 is item 3 with the value 6; a battle nobody ends takes its ten skill turns.
TEST_F(Daily, GymnasticsFightsForTheChosenItem) {
  // The four-hex-digit code set here comes back as the last four digits of f[2].
  setSkill("01B7");
  battleOver = false;
  // List index 3 is what the single request below carries as id=3.
  mainForm().setSelected("练兵_列表", 3);
  mainForm().setText("练兵_次数", "1");
  click("练兵_开始");
  const Trace f = frames();
  ASSERT_EQ(f.size(), 2u + 20u + 1u);  // enter, start, 10 × (skill, confirm), VIP heal
  EXPECT_EQ(f[0], "95270000000B0001" + me + "000000000000000902000C3966" "00000000");
  EXPECT_EQ(f[2], "95270000000B0003" + me + "000000000000000601010000" "01B7");
  EXPECT_EQ(requests(), (Trace{"GET /cgi-bin/gymnastics_princess?cmd=1&id=3&unkown=" + kTailC}));
  EXPECT_EQ(wire->get().back(), "status 完成！");
  EXPECT_TRUE(mainForm().enabled("练兵_开始"));
}

TEST_F(Daily, GymnasticsWithoutAUsableSkillSendsNothing) {
  // Three unusable codes: an empty one, one with the non-hex letter G, and one of only three
  // digits. Each must leave exactly one status line and all three controls enabled.
  for (const char* code : {"", "01G7", "1B7"}) {
    SCOPED_TRACE(code);
    setSkill(code);
    wire->log.clear();
    click("练兵_开始");
    // The whole log equals this one status, so nothing was sent before the refusal.
    EXPECT_EQ(wire->get(), (Trace{"status " + std::string(kNoSkillText)}));
    for (const char* c : {"练兵_开始", "练兵_列表", "练兵_次数"}) EXPECT_TRUE(mainForm().enabled(c)) << c;
  }
}

TEST_F(Daily, GymnasticsRefusesACountItCannotRun) {
  setSkill("01B7");
  // "101" is above the range, "2x" has trailing text, "" is empty and "0" is below 1. The skill is
  // usable, so only the count can cause the refusal.
  for (const char* count : {"101", "2x", "", "0"}) {
    SCOPED_TRACE(count);
    mainForm().setText("练兵_次数", count);
    wire->log.clear();
    click("练兵_开始");
    EXPECT_EQ(wire->get(), (Trace{"status 体操公主次数请输入1到100之间的整数"}));
    EXPECT_TRUE(mainForm().enabled("练兵_开始"));
  }
}

TEST_F(Daily, OnlineGiftSendsOnEveryClickAndTick) {
  const std::string gift = "95270000000324F7" + me + "0000003C00000000";
  // The first click flips the label to the stop text and sets the timer interval to 500000 ms.
  click("在线礼包");
  EXPECT_EQ(mainForm().text("在线礼包"), "停止领取在线礼包");
  EXPECT_EQ(mainForm().get("时钟_在线礼包").timerMs, 500000);
  // The tick is dispatched by hand instead of waiting out the 500000 ms interval.
  runtime().events.dispatch({kMainForm, "时钟_在线礼包", EventKind::Tick});
  click("在线礼包");
  EXPECT_EQ(mainForm().text("在线礼包"), "开始领取在线礼包");
  EXPECT_EQ(mainForm().get("时钟_在线礼包").timerMs, 0);
  // Three identical frames: one for the starting click, one for the tick and one for the stopping
  // click.
  EXPECT_EQ(frames(), (Trace{gift, gift, gift}));
  EXPECT_EQ(wire->get().back(), "status 已经停止领取在线礼包。");
}

TEST_F(Daily, MazeAsksFirstAndCountsItsRuns) {
  struct Case {
    int answer;
    const char* runs;
    std::size_t requests;
    const char* status;
  };
  // A count that cannot be run is refused before the question, naming the range.
  const char* kRange = "无尽迷宫次数请输入1到100之间的整数";
  // An answer of -1 queues nothing and expects no box, because a refused count is turned down
  // before any question. A cancelled question sends nothing. An accepted one sends ten requests
  // per run: "2" gives 20 and "100" gives 1000.
  const Case cases[] = {{kAnswerCancel, "5", 0, "请重新选择。"}, {kAnswerOk, "2", 20, "无尽迷宫完成！"},
                        {kAnswerOk, "100", 1000, "无尽迷宫完成！"}, {-1, "x", 0, kRange},
                        {-1, "101", 0, kRange}, {-1, "3次", 0, kRange}, {-1, "0", 0, kRange},
                        {-1, "", 0, kRange}, {-1, "-2", 0, kRange}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runs);
    wire->log.clear();
    mainForm().setText("迷宫次数", c.runs);
    // The number of boxes is taken before the click. The check below then sees exactly one new
    // question when an answer was queued, and none when the count was refused.
    const std::size_t boxes = program.desk->boxes().size();
    // The answer must be queued before the click so the question finds its reply.
    if (c.answer >= 0) program.desk->queueAnswer(c.answer);
    click("开始迷宫");
    EXPECT_EQ(program.desk->boxes().size(), boxes + (c.answer >= 0 ? 1 : 0));
    const Trace r = requests();
    ASSERT_EQ(r.size(), c.requests);
    if (!r.empty()) {
      EXPECT_EQ(r.back(), "GET /cgi-bin/endless_maze?cmd=3&unkown=" + kTailC);
    }
    EXPECT_EQ(wire->get().back(), "status " + std::string(c.status));
    EXPECT_TRUE(mainForm().enabled("开始迷宫"));
  }
}

TEST_F(Daily, DiscoveryJourneyVisitsEveryIconThenEveryReward) {
  click("发现之旅");
  Trace r;
  // Only discovery requests count, and each is cut where "&angel_uin=" begins so the renewed keys
  // don't enter the comparison.
  for (const auto& e : requests())
    if (e.rfind("GET /cgi-bin/discovery", 0) == 0) r.push_back(e.substr(0, e.find("&angel_uin=")));  // keys were renewed
  // The asserted entries fit 4 pages × 3 series × 4 icons = 48 visits, at index (page−1)·12 +
  // series·4 + icon. For example, page 4, series 2, icon 3 gives 36 + 8 + 3 = 47. They are
  // followed by 12 rewards, one per page and series, so page 4, series 2 lands at 48 + 11 = 59.
  ASSERT_EQ(r.size(), 60u);
  EXPECT_EQ(r[0], "GET /cgi-bin/discovery?cmd=1&page=1&series=0&icon=0");
  EXPECT_EQ(r[5], "GET /cgi-bin/discovery?cmd=1&page=1&series=1&icon=1");
  EXPECT_EQ(r[47], "GET /cgi-bin/discovery?cmd=1&page=4&series=2&icon=3");
  EXPECT_EQ(r[59], "GET /cgi-bin/discovery?cmd=2&page=4&series=2");
  EXPECT_EQ(wire->get().back(), "status 发现之旅完成");
}

TEST_F(Daily, TurtleCardsKeepTheirRhythmAndTheButtonStaysOff) {
  click("抽乌龟");
  ASSERT_TRUE(pumpUntil([] { return runningWorkers() == 0; }, 60000));
  const std::string draw = "9527000000032138" + me + "000000850000000508C2111002";
  // Per the counts below, 15 frames of this kind are sent, with 120 draws, which is 8 draws for
  // each.
  EXPECT_EQ(count("9527000000032135" + me + "0000008400000000"), 15u);
  EXPECT_EQ(count(draw), 120u);
  long total = 0;
  for (const auto& e : wire->get())
    if (e.rfind("pause ", 0) == 0) total += std::stol(e.substr(6));
  // 1000 + 15 × 75000 = 1126000 ms of pauses in all.
  EXPECT_EQ(total, 1000 + 15 * 75000);
  EXPECT_EQ(wire->get().back(), "status 乌龟抽卡牌完成");
  // Unlike the other daily buttons, this one stays disabled after the run.
  EXPECT_FALSE(mainForm().enabled("抽乌龟"));
}

TEST(DailyCounts, OnlyWholeNumbersInRange) {
  const std::optional<int> none;
  const std::pair<const char*, std::optional<int>> cases[] = {{"3", 3},     {"0", none},   {"", none},
                                                              {"x", none},  {"3x", none},  {"-1", none},
                                                              {"+3", none}, {"101", none}, {"100", 100}};
  // countOf accepts only plain decimal digits from 1 to the given limit of 100. A sign, trailing
  // text, an empty string, 0 and 101 all give an empty optional.
  for (const auto& [text, n] : cases) EXPECT_EQ(countOf(text, 100), n) << text;
}

}  // namespace
}  // namespace jc::testing
