// Heals, escape, swap and the skill choice, run through their buttons on the GUI thread on the
// virtual clock: every frame and pause in order.
#include "battle/heals.h"
#include "core/frames.h"
#include "harness.h"
#include "standin/replies.h"

namespace jc::testing {
namespace {

// Drives the heal, escape, swap and skill-choice paths of the battle controls inside the fixture's
// fresh program, and checks the exact order of sent frames and virtual-clock pauses against lists
// built from the harness frame helpers. Most tests loop over a table of cases and clear the trace
// before each one, so items from one case never reach the next. The hospital test installs its own
// send and pause observers in place of Trace::attach, so that it can move the map record after a
// teleport. Status text is checked either as pane 1's current item or as the last entry in the
// fixture's recorded history.
class Heals : public BattleFixture {};

// Each case clicks one button and expects the whole trace in order. "岚朵贝回血" heals slots 1 to 6
// with a 100 ms pause after each slot. A single-pet button sends only its own slot's frame and
// ends on the same status text.
TEST_F(Heals, ButtonsSendTheirFramesAndPauses) {
  struct Case {
    const char* button;
    std::vector<std::string> expected;
    const char* finalStatus;
  };
  std::vector<std::string> allCoins, escapes;
  for (int n = 1; n <= 6; ++n) {
    allCoins.insert(allCoins.end(), {coinHealF(n), pause(100)});
    // Escape frames differ only in the pet digit. For n=3 the body ends "0604" "03" "00000000",
    // and each frame is followed by a 1000 ms pause.
    escapes.insert(escapes.end(),
                   {fr("95270000000B0003", "000000000000000604" "0" + std::to_string(n) + "00000000"), pause(1000)});
  }
  const Case cases[] = {
      {"VIP回血", {kVipHealF, pause(100)}, "VIP回血完成"},
      {"岚朵贝回血", allCoins, "岚朵贝回血完毕"},
      {"宠物2号回血", {fr("95270000000B000F", "000000000000000C0000023E0202000000000001"), pause(100)}, "岚朵贝回血完毕"},
      {"宠物6号回血", {fr("95270000000B000F", "000000000000000C0000023E0602000000000001"), pause(100)}, "岚朵贝回血完毕"},
      {"战斗逃跑", escapes, "发送逃跑指令成功"},
  };
  for (const Case& c : cases) {
    // Clearing the trace and then re-attaching keeps only this case's items.
    trace.clear();
    trace.attach();
    click(c.button);
    EXPECT_EQ(trace.items(), c.expected) << c.button;
    EXPECT_EQ(pane(1), c.finalStatus) << c.button;
  }
}

TEST_F(Heals, EscapeAndSwapLockTheirControlsWhileSending) {
  std::vector<bool> escapeEnabled, swapEnabled;
  // The callback runs on the pausing thread between frames, so it samples the control states while
  // the send is still in progress.
  trace.attach([&](int64_t) {
    escapeEnabled.push_back(mainForm().enabled("战斗逃跑"));
    swapEnabled.push_back(mainForm().enabled("更改位置") || mainForm().enabled("切换前") ||
                          mainForm().enabled("切换后"));
  });
  click("战斗逃跑");
  // There are six pauses, one after each escape frame, and the escape button is disabled at every
  // one of them. Once the click returns, the button is enabled again.
  EXPECT_EQ(escapeEnabled, std::vector<bool>(6, false));
  EXPECT_TRUE(mainForm().enabled("战斗逃跑"));

  trace.clear();
  // The indices are zero-based, so index 1 shows "2" and index 4 shows "5". The swap frame carries
  // these as 02 and 05.
  mainForm().setSelected("切换前", 1);  // "2"
  mainForm().setSelected("切换后", 4);  // "5"
  click("更改位置");
  EXPECT_EQ(trace.items(), (std::vector<std::string>{fr("95270000000B000C", "0000000000000002" "0205"), pause(500)}));
  // Only the last sample is checked, which is taken at the single pause after the swap frame.
  EXPECT_EQ(swapEnabled.back(), false);
  EXPECT_EQ(pane(1), "更改位置完成！");
  EXPECT_TRUE(mainForm().enabled("更改位置") && mainForm().enabled("切换前") && mainForm().enabled("切换后"));
}

// The map record changes when the server reports the move; the pause after a teleport
// stands in for that report.
TEST_F(Heals, HospitalOnAndOffMap57) {
  struct Case {
    const char* name;
    std::string mapHex;       // where the player is
    std::string previousHex;  // the map the last teleport left
    bool goThere, comeBack;
    std::vector<std::string> expected;
  };
  const std::string heal = kVipHealF;
  std::string lastFrame;
  const Case cases[] = {
      {"away, there and back", "0090", "", true, true,
       {teleportFrame(kUin, "0090", 57, teleportVariant(57)), pause(1000), heal, pause(9500),
        teleportFrame(kUin, "0039", 144, teleportVariant(144)), pause(1000)}},
      {"away, there only", "0090", "", true, false,
       {teleportFrame(kUin, "0090", 57, teleportVariant(57)), pause(1000), heal, pause(9500)}},
      {"away, no teleport at all", "0090", "", false, false, {heal, pause(9500)}},
      {"on 57, back to the map left last", "0039", "0090", true, true,
       {heal, pause(9500), teleportFrame(kUin, "0039", 144, teleportVariant(144)), pause(1000)}},
      {"on 57, last left 57", "0039", "0039", true, true, {heal, pause(9500)}},
      // no log-in reply yet: no current map to start a teleport from, no map left to go back to
      {"no map at all", "", "", true, true, {heal, pause(9500)}},
      {"away, never teleported", "0090", "", false, true, {heal, pause(9500)}},
  };
  for (const Case& c : cases) {
    // The decimal number is derived from the hex: "0039" gives 57 and "0090" gives 144, which
    // matches the teleport targets in the expected frames.
    sessionState().map.set(MapPosition{c.mapHex, convertRadix(c.mapHex, 16, 10), ""});
    sessionState().previousMapHex.set(c.previousHex);
    trace.clear();
    setSendObserver([&](std::string_view hex) {
      lastFrame = hex;
      trace.add(std::string(hex));
    });
    clock().setPauseObserver([&](int64_t ms) {
      trace.add(pause(int(ms)));
      // When a teleport frame came just before this pause, the map is set to the target read from
      // that frame. lastFrame is then cleared, so a later pause with no frame in between moves
      // nothing.
      if (lastFrame.starts_with("9527000000030004")) {  // arrived: body digits 5-8 are the target
        const std::string target = lastFrame.substr(44, 4);
        sessionState().map.set(MapPosition{target, convertRadix(target, 16, 10), ""});
      }
      lastFrame.clear();
    });
    hospitalHeal(c.goThere, c.comeBack);
    EXPECT_EQ(trace.items(), c.expected) << c.name;
    // This reads the listener's history rather than the pane itself.
    EXPECT_EQ(panes(1).back(), "医院回血完成") << c.name;
  }
  // The button goes there and comes back.
  sessionState().map.set(MapPosition{"0090", "144", ""});
  trace.clear();
  click("宠物医院");
  // Going there and back gives six items: a teleport, its pause, the heal, its pause, the return
  // teleport and its pause.
  EXPECT_EQ(trace.items().size(), 6u);
  EXPECT_EQ(trace.items().front(), teleportFrame(kUin, "0090", 57, teleportVariant(57)));
}

TEST_F(Heals, PolicyPicksTheHeal) {
  struct Case {
    int policy;
    HealChoice choice;
    std::vector<std::string> expected;
  };
  // The player is on 57 and the map left last is also 57, so no case here teleports. Policy 1's
  // hospital heal is only the heal frame and its 9500 ms pause.
  sessionState().map.set(MapPosition{"0039", "57", ""});
  sessionState().previousMapHex.set("0039");
  // With the choice's third field at 3, policy 2 sends coin heals for slots 1 to 3.
  const Case cases[] = {
      {0, {true, true, 2}, {kVipHealF, pause(100)}},
      {1, {true, true, 2}, {kVipHealF, pause(9500)}},
      {2, {true, true, 3}, {coinHealF(1), pause(100), coinHealF(2), pause(100), coinHealF(3), pause(100)}},
  };
  for (const Case& c : cases) {
    mainForm().setSelected("全局回血", c.policy);
    trace.clear();
    trace.attach();
    healByPolicy(c.choice);
    EXPECT_EQ(trace.items(), c.expected) << c.policy;
  }
}

TEST_F(Heals, AutoHealBoxAndTheBattleReportHook) {
  struct Case {
    int vip;
    const char* onText;
    std::vector<std::string> healFrames;
  };
  std::vector<std::string> allCoins;
  for (int n = 1; n <= 6; ++n) allCoins.push_back(coinHealF(n));
  const Case cases[] = {
      {1, "已开启VIP自动回血", {kVipHealF}},
      {0, "已开启VIP自动回血,你是非vip用户,自动开启岚朵币回血！", allCoins},
  };
  standin::Scenario s;
  const std::string victory = standin::replies::battleResult(s, s.uin, false);
  for (const Case& c : cases) {
    sessionState().session.update([&](Session& x) { x.vip = c.vip; });
    // The box is checked before the click so the handler sees it on. For a non-VIP session the
    // handler falls back to coin heals of all six slots.
    mainForm().setChecked("vip自动回血", true);
    click("vip自动回血");
    EXPECT_TRUE(autoHeal);
    EXPECT_EQ(pane(1), c.onText);

    std::vector<std::string> frames;
    setSendObserver([&](std::string_view hex) { frames.emplace_back(hex); });
    handleBattleState(victory);  // what the dispatcher hands over for a won battle
    EXPECT_EQ(frames, c.healFrames) << "vip " << c.vip;
    EXPECT_TRUE(battleOver);

    mainForm().setChecked("vip自动回血", false);
    click("vip自动回血");
    EXPECT_FALSE(autoHeal);
    EXPECT_EQ(pane(1), "已关闭VIP自动回血");
    frames.clear();
    // Once the box is unchecked, the same report sends nothing.
    handleBattleState(victory);
    EXPECT_TRUE(frames.empty());
  }
}

TEST_F(Heals, ChosenSkillCode) {
  struct Case {
    const char* checked;  // nullptr: none
    std::array<std::string, 4> skills;
    const char* expected;
  };
  const Case cases[] = {
      {"一号技能", {"01B7", "0102", "0203", "0304"}, "01B7"},
      {"三号技能", {"01B7", "0102", "0203", "0304"}, "0203"},
      {nullptr, {"01B7", "0102", "0203", "0304"}, "0304"},  // none checked: the fourth
      {"二号技能", {"01B7", "", "", ""}, ""},                // slot without a skill
  };
  for (const Case& c : cases) {
    // All four skill boxes are cleared first, so a check from the previous case cannot carry over.
    for (const char* r : {"一号技能", "二号技能", "三号技能", "四号技能"}) mainForm().setChecked(r, false);
    if (c.checked) mainForm().setChecked(c.checked, true);
    setFirstPetSkills(c.skills);
    EXPECT_EQ(chosenSkillCode(), c.expected) << (c.checked ? c.checked : "none");
  }
  // After reset no bag has been parsed, so there is no skill to pick.
  petState().reset();  // no backpack parsed yet
  EXPECT_EQ(chosenSkillCode(), "");
  // Boss farming's group gives nothing when none is checked.
  setFirstPetSkills({"01B7", "0102", "0203", "0304"});
  // Unlike chosenSkillCode, which falls back to the fourth skill, this group gives an empty code
  // when nothing in it is checked.
  EXPECT_EQ(skillCodeOfGroup({"技能1", "技能2", "技能3", "技能4"}, false), "");
  mainForm().setChecked("技能2", true);
  EXPECT_EQ(skillCodeOfGroup({"技能1", "技能2", "技能3", "技能4"}, false), "0102");
}

}  // namespace
}  // namespace jc::testing
