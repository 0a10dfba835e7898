// One-key collection: the boxes play in their order and the fixed tour makes its visits;
// mining reads both replies; the shooting machine shows the prize of its own reply, fetched
// only for a plain-number id; the daily list plays its ticked rows and ticks all at once.
#include <algorithm>
#include <filesystem>

#include "activities/collection.h"
#include "core/frames.h"
#include "session/login.h"
#include "trace.h"

namespace jc::testing {
namespace {

using namespace act;
using Trace = std::vector<std::string>;
// The player id that goes into every expected frame.
const std::string me = "00BC614E";

// Every expected teleport starts from map "0090", which SetUp sets as the current map.
std::string teleportTo(int map) { return teleportFrame(me, "0090", map, teleportVariant(map)); }

class Collection : public KeyedActivity {
 protected:
  void SetUp() override {
    KeyedActivity::SetUp();
    // Sets the start map before the activities are installed, so the teleport frames match
    // teleportTo.
    sessionState().map.update([](MapPosition& m) { m.mapHex = "0090"; });
    installCollection(runtime());
  }
  std::string claim(int award) const {
    return "GET /cgi-bin/scene_game_award?id=" + std::to_string(award) + "&condition=1&type=1" + tailU;
  }
};

// With nothing ticked, the run fetches only the login2 keys, reports completion and moves to map
// 144. The button is enabled again afterwards.
TEST_F(Collection, NothingTickedFetchesKeysAndEndsOnTheTheatreMap) {
  click("一键取物");
  EXPECT_EQ(wire->get(), (Trace{"GET " + runtime().config.gameWeb2 + "/fcgi-bin/login2?platfrom_src=2",
                                "status 一键取物完成", teleportTo(144)}));
  EXPECT_TRUE(mainForm().enabled("一键取物"));
}

// The scene tour: the fixed part always, each ticked group before it.
TEST_F(Collection, SceneTourMakesItsVisitsAndClaims) {
  struct Case {
    std::vector<std::string> groups;
    // Visits are counted by their "pause 2300" entries and claims by their award requests.
    std::size_t visits, claims;
    std::string firstTeleport;
  };
  // Without groups the tour starts at map 1; with the sky group it starts at map 62, and each
  // added group adds visits and claims.
  const Case cases[] = {{{}, 46, 62, teleportTo(1)},
                        {{"天空场景"}, 49, 66, teleportTo(62)},
                        {{"天空场景", "VIP场景", "海底场景"}, 54, 73, teleportTo(62)}};
  // 每日物品 is ticked so that the scene tour runs at all.
  mainForm().setChecked("每日物品", true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.groups.size());
    // Unticks every group first, because ticks carry over from the previous case.
    for (const char* g : {"天空场景", "VIP场景", "海底场景"}) mainForm().setChecked(g, false);
    for (const auto& g : c.groups) mainForm().setChecked(g, true);
    click("一键取物");
    const Trace t = wire->get();
    EXPECT_EQ(count(t, "pause 2300"), c.visits);
    EXPECT_EQ(count(t, "GET /cgi-bin/scene_game_award?"), c.claims);
    EXPECT_EQ(t.at(1), c.firstTeleport);
    // The last visit: map 287, its pause, award 309; then the closing text and map 144.
    const auto last = std::find(t.rbegin(), t.rend(), claim(309));
    ASSERT_NE(last, t.rend());
    // Two steps along the reverse iterator is two entries earlier in the trace: the teleport to
    // 287, then its pause, then the claim.
    EXPECT_EQ(*(last + 2), teleportTo(287));
    EXPECT_EQ(t.back(), teleportTo(144));
  }
  // The undersea group casts its spell on map 47 before its visits.
  const Trace t = wire->get();
  // The expected spell frame is matched as a literal.
  const auto spell = std::find(t.begin(), t.end(), "9527000000030009" + me + "000000000000000E0101000000000000000000000000");
  ASSERT_NE(spell, t.end());
  // The teleport to 47 comes two entries before the spell, and the teleport to 147 comes right
  // after it.
  EXPECT_EQ(*(spell - 2), teleportTo(47));
  EXPECT_EQ(*(spell + 1), teleportTo(147));
}

// Boxes play in their fixed order whatever order they were ticked in.
TEST_F(Collection, TickedBoxesPlayInTheirOrder) {
  // The ticks are set in a different order from the one the run uses.
  mainForm().setChecked("小酒坛", true);
  mainForm().setChecked("爱心种子", true);
  mainForm().setChecked("五职打工", true);
  click("一键取物");
  Trace requests;
  // Keeps only the cgi requests, so teleports, pauses and statuses do not affect the comparison.
  for (const auto& e : wire->get())
    if (e.rfind("GET /cgi-bin/", 0) == 0) requests.push_back(e);
  EXPECT_EQ(requests, (Trace{"GET /cgi-bin/career_work?cmd=1&type=1" + tailU, "GET /cgi-bin/career_work?cmd=1&type=2" + tailU,
                             "GET /cgi-bin/career_work?cmd=1&type=3" + tailU, "GET /cgi-bin/career_work?cmd=1&type=4" + tailU,
                             "GET /cgi-bin/career_work?cmd=1&type=5" + tailU,
                             "GET /cgi-bin/weektaskwork?cmd=0&type=80" + tailU,
                             "GET /cgi-bin/weektaskwork?cmd=1&type=80" + tailU, claim(134), claim(134),
                             "GET /cgi-bin/hitmonster?cmd=1" + tailU}));
}

TEST_F(Collection, GameCoinsMakeThirtyTwoPassesAndFreeTheButton) {
  click("获取游戏币");
  const Trace t = wire->get();
  EXPECT_EQ(t.front(), teleportTo(18));
  // Each of the 32 passes sends both frames, waits twice for 200 ms and claims the award once.
  EXPECT_EQ(count(t, "9527000000030025" + me + "000000000000000400000BBA"), 32u);
  EXPECT_EQ(count(t, "9527000000050001" + me + "00000000000000050C730BBA03"), 32u);
  EXPECT_EQ(count(t, "pause 200"), 64u);
  EXPECT_EQ(count(t, "GET /cgi-bin/hurdle_game_award?id=3002&score=5000&type=3" + tailU), 32u);
  // The run ends with its status, and the button is enabled again.
  EXPECT_EQ(t.back(), "status 领取游戏币完成!");
  EXPECT_TRUE(mainForm().enabled("获取游戏币"));
}

// Each mine: the look's item shown, then one message for the dig's id or the limit.
TEST_F(Collection, MiningReportsEachMinesOre) {
  // Every look replies with item id 1, which is shown as the quoted id.
  canned("mining?cmd=1", {{"", "<item id=\"1\"/>"}});
  // The three digs get an id, an empty reply and another id, in that order. The empty reply yields
  // the limit message, and each id yields its own ore text.
  canned("mining?cmd=2", {{"", "<item id=\"67239980\" count=\"1\"/>"}, {"", ""}, {"", "<item id=\"67239982\"/>"}});
  mainForm().setChecked("一键挖矿", true);
  click("一键取物");
  Trace statuses;
  for (const auto& e : wire->get())
    if (e.rfind("status ", 0) == 0) statuses.push_back(e.substr(7));
  EXPECT_EQ(statuses, (Trace{"\"1\"", "获得铁矿！还有其他矿，请自己打开背包检查。", "\"1\"", "挖矿已经到极限。", "\"1\"",
                             "获得水晶矿！还有其他矿，请自己打开背包检查。", "一键取物完成"}));
  // All mines are reached with a single teleport to 42.
  EXPECT_EQ(count(wire->get(), teleportTo(42)), 1u);
}

TEST_F(Collection, ShootingMachinePrizePictures) {
  struct Case {
    const char* name;
    bool gold;
    std::string extra;
    // A gold draw uses the icon path, a pet id is used ahead of an item id, and a plain item uses
    // the item path. An id that is not a plain number, or a reply with no id, fetches nothing.
    std::string picture;  // the resource request, empty for none
  } const cases[] = {
      {"gold: item id, icon path", true, "<item id=\"1234\"/>", "/res/combat/icons/1234-.png"},
      {"normal: a pet wins over an item", false, "<item id=\"77\"/><pet>321</pet>", "/res/combat/icons/321-.png"},
      {"normal: item", false, "<item id=\"16842756\"/>", "/res/item/16842756.png"},
      {"an id that is a path fetches nothing", false, "<item id=\"../../x\"/>", ""},
      {"no id", true, "", ""},
  };
  const std::string res = runtime().config.resources;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    canned(c.gold ? "vip_shoot_machine" : "new_shoot_machine?cmd=1", {{"抽中了", c.extra}});
    mainForm().setSelected("弹弹机_类型", c.gold ? 1 : 0);
    // The picture is preset so that the test can see whether it is replaced or cleared.
    mainForm().update("弹弹机_图片", [](ControlState& s) { s.picture = "old"; });
    click("弹弹机_操作");
    const Trace t = wire->get();
    // Counts every wire entry that mentions the resource base.
    const std::size_t fetched = std::count_if(t.begin(), t.end(), [&](const std::string& e) { return e.find(res) != std::string::npos; });
    if (c.picture.empty()) {
      EXPECT_EQ(fetched, 0u);
      EXPECT_EQ(mainForm().get("弹弹机_图片").picture, "");
    } else {
      EXPECT_EQ(count(t, "GET " + res + c.picture), 1u);
      const std::string jpeg = mainForm().get("弹弹机_图片").picture;
      ASSERT_GE(jpeg.size(), 3u);
      // The stored picture has to start with the JPEG start-of-image bytes.
      EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");
    }
    EXPECT_EQ(count(t, "status 抽中了"), 1u);
    EXPECT_EQ(t.back(), "status 弹弹机操作完成！");
    EXPECT_TRUE(mainForm().enabled("弹弹机_操作"));
  }
  // Nothing named after a reply's id reaches the disk.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() / "../../x.png"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() / "1234.jpg"));
}

TEST_F(Collection, ShootingMachineCountsItsDraws) {
  // "3" gives three draws, while text that is not a number and a negative number give none; the
  // run still ends with its status.
  for (const auto& [text, draws] : std::vector<std::pair<std::string, std::size_t>>{{"3", 3}, {"x", 0}, {"-2", 0}}) {
    SCOPED_TRACE(text);
    mainForm().setText("弹弹机_次数", text);
    click("弹弹机_操作");
    const Trace t = wire->get();
    EXPECT_EQ(count(t, "GET /cgi-bin/new_shoot_machine?cmd=1"), draws);
    EXPECT_EQ(count(t, "pause 500"), draws);
    EXPECT_EQ(t.back(), "status 弹弹机操作完成！");
  }
}

TEST_F(Collection, DailyListTicksAllAndPlaysTickedRows) {
  EXPECT_EQ(mainForm().rowCount("超级列表框5"), kDailyRows);
  // The 日常_选中 box ticks or unticks all daily rows on each click, depending on its own state.
  mainForm().setChecked("日常_选中", true);
  click("日常_选中");
  for (int r = 0; r < kDailyRows; ++r) EXPECT_TRUE(mainForm().row("超级列表框5", r).checked) << r;
  mainForm().setChecked("日常_选中", false);
  click("日常_选中");
  for (int r = 0; r < kDailyRows; ++r) EXPECT_FALSE(mainForm().row("超级列表框5", r).checked) << r;

  // Ticks rows 3 and 2 only, directly in the list's state.
  mainForm().update("超级列表框5", [](ControlState& s) { s.rows.setChecked(3, true); s.rows.setChecked(2, true); });
  click("日常活动");
  // The two ticked rows play one after the other, each closed by its own status, and the whole run
  // ends with "日常活动完成！".
  Trace expected{"9527000000120404" + me + "000001D00000000400000000", "pause 1000",
                 "9527000000120404" + me + "000001D10000000400000001", "status 神奇的可可树已经完成"};
  for (const char* serial : {"C4", "C5", "C6", "C7", "C8", "C9"})
    expected.push_back("9527000000032231" + me + "000000" + serial + "00000000");
  expected.insert(expected.end(), {"status 恭喜你！岚朵探宝已经完成", "status 日常活动完成！"});
  EXPECT_EQ(wire->get(), expected);
  // The 日常活动 button is enabled again after the run.
  EXPECT_TRUE(mainForm().enabled("日常活动"));
}

}  // namespace
}  // namespace jc::testing
