// Scene monsters: the list a scene frame gives, the preview, fight once and the popup menu.
#include <gtest/gtest.h>

#include "battle/battle.h"
#include "battle/loop.h"
#include "core/frames.h"
#include "pet_fixture.h"
#include "session/flags.h"
#include "standin/pages.h"
#include "standin/pet_pages.h"
#include "standin/standin.h"
#include "views/scene.h"

namespace jc::testing {
namespace {

// Heads of the enter, battle-started and turn frames. The helpers below find frames by these
// prefixes.
const std::string kEnter = "95270000000B0001";
const std::string kStarted = "95270000000B0002";
const std::string kTurn = "95270000000B0003";

// A scene frame for the test player holding `numbers`.
std::string sceneOf(std::vector<std::uint16_t> numbers) {
  // Every monster gets the same fields apart from its number, in scene 77 of player 12345678.
  standin::Scenario s;
  s.uin = 12345678;
  std::vector<standin::SceneMonster> monsters;
  for (auto n : numbers) monsters.push_back({n, 3, 10, 20});
  s.sceneMonsters = {{77, monsters}};
  return standin::petpages::sceneFrame(s, s.uin, 77);
}

using Cells = std::vector<std::vector<std::string>>;

Cells cellsOf(const std::optional<std::vector<ListRow>>& rows) {
  // A nullopt parse and an empty list both give empty Cells, so tests that need to tell them apart
  // compare with nullopt directly.
  Cells out;
  if (rows)
    for (const ListRow& r : *rows) out.push_back(r.cells);
  return out;
}

class SceneTest : public PetTest {
 protected:
  // The dispatcher, battle and scene handlers are installed on the runtime before each test. The
  // first pet (007) gets four skills, which fights pick from.
  void SetUp() override {
    PetTest::SetUp();
    installDispatcher(runtime());
    installBattle(runtime());
    installScene(runtime());
    setFirstPetSkills({"0001", "000A", "0042", "01B7"});
  }
  void TearDown() override {
    // `battleOver` is set by the send observer in `playBattles`. It is reset so the next test
    // cannot start with a battle already over.
    battleOver = false;
    PetTest::TearDown();
  }

  static void setFirstPetSkills(std::array<std::string, 4> ids) {
    // `update` changes only these fields and keeps the rest of the bag.
    petState().bag.update([&](PetBag& b) {
      b.hasSlots = true;
      b.count = 1;
      b.pets[0].number = "007";
      b.pets[0].skillIds = ids;
    });
  }
  static std::vector<std::vector<std::string>> rows() {
    std::vector<std::vector<std::string>> out;
    for (const RowView r : mainForm().get(kSceneList).rows) out.push_back(r.cells);
    return out;
  }
  static void setRows(const std::vector<std::vector<std::string>>& cells) {
    std::vector<ListRow> r;
    for (const auto& c : cells) r.push_back({c});
    mainForm().setRows(kSceneList, r);
  }
  // Events carry row -1, and `text` names the menu item for MenuItem events.
  static void click(const std::string& control, EventKind kind = EventKind::Click, std::string text = {}) {
    runtime().events.dispatch({kMainForm, control, kind, -1, std::move(text)});
  }
  std::vector<std::string> framesWithHead(const std::string& head) {
    std::vector<std::string> out;
    for (const std::string& e : sent())
      if (e.rfind(head, 0) == 0) out.push_back(e);
    return out;
  }
  // The battle number (4 hex digits) of each battle entered, in order.
  std::vector<std::string> battlesEntered() {
    std::vector<std::string> out;
    // The battle number starts after the 16-digit head, the 8-digit player id and 22 more digits:
    // 16 + 8 + 22 = 46.
    for (const std::string& f : framesWithHead(kEnter)) out.push_back(f.substr(46, 4));
    return out;
  }
};

TEST_F(SceneTest, FrameGivesRowsInOrderWithNames) {
  // 1357 is in the bank; 135 must not take its name, 242 has none.
  EXPECT_EQ(cellsOf(parseSceneRows(sceneOf({7, 135, 242, 1357}), kUinHex, kPetBank)),
            (Cells{{"7", "0007", "小叶子", "7"},
                   {"135", "0087", "", "135"},
                   {"242", "00F2", "", "242"},
                   {"1357", "054D", "黄灵", "1357"}}));
  // Another player's list is not ours.
  EXPECT_EQ(parseSceneRows(sceneOf({7}), "00000001", kPetBank), std::nullopt);
}

TEST_F(SceneTest, TextFromTheEndMarkOnIsNotRead) {
  const std::string scene = sceneOf({7, 12});
  const std::string end = standin::petpages::sceneEndFrame(12345678);
  ASSERT_NE(end.find("9527F07"), std::string::npos);
  // Claim 3 monsters: read on, "AB95" would be a third entry.
  std::string three = scene;
  // Digit 47 is the monster count.
  three[40 + 7] = '3';
  const std::string cut = three + "AB9527F07" + std::string(20, '0');
  EXPECT_EQ(cellsOf(parseSceneRows(cut, kUinHex, kPetBank)),
            (Cells{{"7", "0007", "小叶子", "7"}, {"12", "000C", "雷霆豹", "12"}}));
  // A full end frame after the list does not change the two rows.
  EXPECT_EQ(parseSceneRows(scene + end, kUinHex, kPetBank)->size(), 2u);
}

TEST_F(SceneTest, UnreadableChunksLeaveTheListAsItIs) {
  const std::string scene = sceneOf({7, 12});
  const struct {
    const char* why;
    std::string chunk;
  } cases[] = {
      {"mark first: the cut would be negative", "9527F07" + scene},
      {"mark one digit in: still negative", "A9527F07" + scene},
      {"mark two digits in: nothing left", "AB9527F07" + scene},
      {"mark before the list cuts the list away", scene.substr(0, 20) + "9527F07" + scene},
      {"list header cut short", scene.substr(0, 45)},
      {"count digit not hex", scene.substr(0, 47) + "G" + scene.substr(48)},
  };
  for (const auto& c : cases) {
    // Every unreadable chunk parses to nullopt, and `handleScene` then leaves the row set
    // beforehand untouched.
    EXPECT_EQ(parseSceneRows(c.chunk, kUinHex, kPetBank), std::nullopt) << c.why;
    // The list is refilled on each pass so a change by one case cannot hide behind the next.
    setRows({{"1", "0001", "小火苗", "1"}});
    handleScene(c.chunk);
    EXPECT_EQ(rows(), (std::vector<std::vector<std::string>>{{"1", "0001", "小火苗", "1"}})) << c.why;
  }
}

TEST_F(SceneTest, DetectionSwitchRoutesSceneFrames) {
  const std::string scene = sceneOf({7});
  dispatchChunk(scene);
  EXPECT_TRUE(rows().empty()) << "detection is off at start";

  // The box is checked before the click because the handler reads its state to decide on or off.
  mainForm().setChecked(kSceneDetect, true);
  click(kSceneDetect);
  EXPECT_TRUE(receiveRoutes().sceneDetection);
  EXPECT_EQ(mainForm().get("状态条1").items[1], "开启场景宠物检测成功！");
  // A frame with count 0 empties the list.
  dispatchChunk(sceneOf({}));
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(mainForm().get(kScenePreview).picture.empty()) << "count 0 shows no preview";
  dispatchChunk(scene);
  EXPECT_EQ(rows(), (std::vector<std::vector<std::string>>{{"7", "0007", "小叶子", "7"}}));

  // The list is cleared first, so rows left from before cannot pass for a frame being routed.
  setRows({});
  mainForm().setChecked(kSceneDetect, false);
  click(kSceneDetect);
  EXPECT_FALSE(receiveRoutes().sceneDetection);
  EXPECT_EQ(mainForm().get("状态条1").items[1], "关闭场景宠物检测成功！");
  dispatchChunk(scene);
  EXPECT_TRUE(rows().empty());
}

TEST_F(SceneTest, PreviewDownloadsThePaddedNumberAndShowsItInMemory) {
  // Numbers are padded to three digits (7 → 007). Four-digit numbers are used as they are, and the
  // query suffix is fixed.
  EXPECT_EQ(scenePreviewUrl("http://r", "7"), "http://r/res/combat/icons/007-.png?B5011");
  EXPECT_EQ(scenePreviewUrl("http://r", "1357"), "http://r/res/combat/icons/1357-.png?B5011");

  standin::StandIn server;
  ASSERT_TRUE(server.start());
  runtime().config.resources = server.baseUrl(server.ports().res);
  // With no row selected, the first row (012) is selected and its preview downloaded.
  handleScene(sceneOf({12, 7}));
  // No row selected: the first is chosen and shown.
  EXPECT_EQ(mainForm().currentRow(kSceneList), 0);
  // The picture is compared with the prepared bytes of the PNG the server makes for that path.
  EXPECT_EQ(mainForm().get(kScenePreview).picture,
            prepareForDisplay(standin::makePng("/res/combat/icons/012-.png")));
  mainForm().setCurrentRow(kSceneList, 1);
  click(kSceneList, EventKind::MenuItem, "查看当前小怪[图片预览]");
  EXPECT_EQ(mainForm().get(kScenePreview).picture,
            prepareForDisplay(standin::makePng("/res/combat/icons/007-.png")));
  std::vector<std::string> targets;
  for (const auto& e : server.events())
    if (e.kind == standin::Event::Kind::Http) targets.push_back(e.target);
  // Exactly one request per preview shown, in order.
  EXPECT_EQ(targets, (std::vector<std::string>{"/res/combat/icons/012-.png?B5011",
                                               "/res/combat/icons/007-.png?B5011"}));
  server.stop();
}

// The battle state as the server would drive it: a battle starts with the flag down and ends
// after `turnsToWin` turns (never when 0).
void playBattles(int turnsToWin, std::function<void(std::string)> log) {
  // The counter lives in a shared_ptr so the observer's copies share it. A started frame lowers
  // the flag and resets the count. With `turnsToWin` 2, the second turn frame raises `battleOver`.
  // With 0 the `&&` stops before the counter moves, so no battle ends.
  auto turns = std::make_shared<int>(0);
  setSendObserver([=](std::string_view hex) {
    const std::string f(hex);
    log(f);
    if (f.rfind(kStarted, 0) == 0) {
      battleOver = false;
      *turns = 0;
    } else if (f.rfind(kTurn, 0) == 0 && turnsToWin > 0 && ++*turns == turnsToWin) {
      battleOver = true;
    }
  });
}

TEST_F(SceneTest, FightOnceFightsOneBattlePerRowAndMovesOnWhenItEnds) {
  // Column 3 holds the species number (242 for 火爆猴), not a count of battles.
  handleScene(sceneOf({7, 12, 242}));
  mainForm().setChecked(kSceneDetect, true);
  // Both the check box and the route are set. The route after the fight follows the check box.
  receiveRoutes().sceneDetection = true;
  // 二号技能 picks the second skill, so the turn frame ends with 000A.
  mainForm().setChecked("二号技能", true);
  playBattles(2, [this](std::string f) { log(std::move(f)); });
  clearLog();
  click(kSceneFight);

  EXPECT_EQ(battlesEntered(), (std::vector<std::string>{"0007", "000C", "00F2"}));
  const std::string enter = kEnter + kUinHex + "0000000000000009010000" + "0007" + "00000000";
  const std::string started = kStarted + kUinHex + "000000000000000400000000";
  const std::string turn = kTurn + kUinHex + "000000000000000601010000" + "000A";
  const std::string six = "95270000000B0006" + kUinHex + "000000000000000400000000";
  const std::vector<std::string> log = sent();
  ASSERT_GE(log.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 12),
            (std::vector<std::string>{enter, "pause 1400", started, "pause 1400", turn, "pause 700", six,
                                      "pause 600", turn, "pause 700", six, "pause 600"}));
  // Three battles of two turns each give six turn frames.
  EXPECT_EQ(framesWithHead(kTurn).size(), 6u) << "the battle ends after two turns";
  EXPECT_EQ(framesWithHead(kVipHealHead).size(), 3u) << "a heal after every battle";
  EXPECT_EQ(mainForm().get("状态条1").items[1], "打怪一次完成！");
  // The controls disabled during the fight are all enabled again.
  for (const char* c : {kSceneDetect, kSceneFight, kSceneList}) EXPECT_TRUE(mainForm().enabled(c)) << c;
  EXPECT_TRUE(receiveRoutes().sceneDetection);
}

TEST_F(SceneTest, FightOnceStaysOnARowWhoseBattleDidNotEnd) {
  handleScene(sceneOf({7, 12}));
  mainForm().setChecked(kSceneDetect, false);
  playBattles(0, [this](std::string f) { log(std::move(f)); });
  clearLog();
  click(kSceneFight);
  // No battle ends, so both battles entered are row 1's monster, 0007. Each one gets five turn
  // frames.
  EXPECT_EQ(battlesEntered(), (std::vector<std::string>{"0007", "0007"}));
  EXPECT_EQ(framesWithHead(kTurn).size(), 10u) << "five turns each";
  EXPECT_FALSE(receiveRoutes().sceneDetection) << "the check box is off";
  EXPECT_TRUE(mainForm().enabled(kSceneFight));
}

TEST_F(SceneTest, FightOnceWithAnEmptyListFinishesAtOnce) {
  receiveRoutes().sceneDetection = true;
  mainForm().setChecked(kSceneDetect, true);
  clearLog();
  click(kSceneFight);
  // An empty list sends nothing but still reports the run as done and keeps detection on.
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(mainForm().get("状态条1").items[1], "打怪一次完成！");
  EXPECT_TRUE(receiveRoutes().sceneDetection);
}

TEST_F(SceneTest, FightOnceRefusesASkillThatIsNotFourHexDigits) {
  handleScene(sceneOf({7}));
  mainForm().setChecked(kSceneDetect, true);
  receiveRoutes().sceneDetection = true;
  mainForm().setChecked("一号技能", true);
  // The cases are an empty id, two digits, non-hex and five digits. Each one stops the fight
  // before anything is sent.
  for (const std::string& skill : {std::string(), std::string("01"), std::string("ZZ01"), std::string("000A0")}) {
    setFirstPetSkills({skill, "000A", "0042", "01B7"});
    setStatus("");
    clearLog();
    click(kSceneFight);
    EXPECT_TRUE(sent().empty()) << "'" << skill << "'";
    EXPECT_EQ(mainForm().get("状态条1").items[1], kNoSkillText) << "'" << skill << "'";
    EXPECT_TRUE(receiveRoutes().sceneDetection);
    EXPECT_TRUE(mainForm().enabled(kSceneFight));
  }
}

TEST_F(SceneTest, PopupMenuItems) {
  const std::vector<std::vector<std::string>> list = {{"7", "0007", "小叶子", "7"}, {"12", "000C", "雷霆豹", "12"}};
  EXPECT_EQ(mainForm().menuOf(kSceneList),
            (std::vector<std::string>{"查看当前小怪[图片预览]", "删除当前宠物数据", "复制当前对战编号",
                                      "复制当前宠物编号", "自动输入单刷编号", "单击后,自动输入↑"}));
  const struct {
    const char* item;
    std::string clipboard;
    const char* status;
    Cells rowsAfter;
  } cases[] = {
      {"复制当前对战编号", "000C", "复制当前宠物对战编号完成", list},
      {"复制当前宠物编号", "12", "复制当前宠物编号完成", list},
      {"自动输入单刷编号", "", "自动输入单刷编号完成！", list},
      {"删除当前宠物数据", "", "删除当前宠物信息完成！", {list[0]}},
      {"单击后,自动输入↑", "", "", list},
  };
  for (const auto& c : cases) {
    // Without a selected row nothing happens.
    setRows(list);
    // The first half of each case has no row selected, and nothing may change.
    mainForm().setCurrentRow(kSceneList, -1);
    desktop().setClipboard("");
    setStatus("");
    click(kSceneList, EventKind::MenuItem, c.item);
    EXPECT_EQ(rows(), list) << c.item;
    EXPECT_EQ(desktop().clipboard(), "") << c.item;
    EXPECT_EQ(mainForm().get("状态条1").items[1], "") << c.item;

    // Row 1 (pet 12, battle number 000C) is used for the selected half.
    mainForm().setCurrentRow(kSceneList, 1);
    click(kSceneList, EventKind::MenuItem, c.item);
    EXPECT_EQ(desktop().clipboard(), c.clipboard) << c.item;
    EXPECT_EQ(mainForm().get("状态条1").items[1], c.status) << c.item;
    EXPECT_EQ(rows(), c.rowsAfter) << c.item;
  }

  // The tab controls are moved away first so the item's switch to tabs 1 and 0 shows in the
  // results.
  mainForm().setSelected("高级选择夹1", 3);
  mainForm().setSelected("高级选择夹2", 2);
  setRows(list);
  mainForm().setCurrentRow(kSceneList, 1);
  click(kSceneList, EventKind::MenuItem, "自动输入单刷编号");
  EXPECT_EQ(mainForm().selected("高级选择夹1"), 1);
  EXPECT_EQ(mainForm().selected("高级选择夹2"), 0);
  EXPECT_EQ(mainForm().text("对战编号"), "12");
}

TEST_F(SceneTest, HelpBox) {
  // The cast yields null if the desktop is not a RecordingDesktop, and the ASSERT then stops the
  // test.
  auto desk = std::dynamic_pointer_cast<RecordingDesktop>(runtime().desktop);
  ASSERT_TRUE(desk);
  click(kSceneHelp);
  ASSERT_EQ(desk->boxes().size(), 1u);
  EXPECT_EQ(desk->boxes()[0].title, "场景说明");
  const std::string text = desk->boxes()[0].text;
  // Three line feeds mean four lines. The text must start with the first line and its CR LF.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << "four lines";
  EXPECT_EQ(text.rfind("选中开启检测,进入有场景怪物的地图,就可以查看了\r\n", 0), 0u);
}

}  // namespace
}  // namespace jc::testing
