// Smart levelling through its buttons: the frame sequence of heal cycles, the counter, the stop
// after the current battle and the cycle's heal, the battle id, the proxy swap, waiting on the
// battle lock, and a run against the stand-in's battle reports.
#include <algorithm>
#include <atomic>
#include <future>

#include "battle/loop.h"
#include "battle/smart_levelling.h"
#include "core/gamedata.h"
#include "data/datablock.h"
#include "harness.h"

namespace jc::testing {
namespace {

constexpr const char* kSkill = "01B7";

class SmartLevelling : public BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    setFirstPetSkills({kSkill, "0102", "0203", "0304"});
    mainForm().setChecked("一号技能", true);
    smartBattleCounter() = 0;
  }

  // Clicks start and runs the GUI thread until the loop has ended.
  void runUntilStopped() {
    click("开始刷级");
    waitUntilStopped();
  }
  void waitUntilStopped() {
    ASSERT_TRUE(pumpUntil([this] {
      const auto p = panes(1);
      return !p.empty() && p.back() == "智能刷级已经停止..." && runningWorkers() == 0;
    }, 20000));
  }

  // One battle: enter, start, `uses` × (skill, confirm).
  static std::vector<std::string> battle(const std::string& id, int uses, int interval = 1400) {
    std::vector<std::string> out = {enterF("01", id), pause(interval), kStartF, pause(interval)};
    for (int k = 0; k < uses; ++k) out.insert(out.end(), {skillF(1, kSkill), pause(500), kConfirmF, pause(400)});
    return out;
  }
};

TEST(SmartBattleId, DecimalToTheMonsterField) {
  const std::pair<const char*, const char*> cases[] = {
      {"42", "0000002A"},       {"待读取", "00000000"}, {"", "00000000"},
      {"4a", "00000000"},       {"-1", "00000000"},     {"65535", "0000FFFF"},
      {"65536", "00010000"},    // wider than 4 digits: the whole id field, not a shifted frame
      {"4294967295", "FFFFFFFF"}, {"4294967296", "00000000"},
  };
  for (const auto& [caption, id] : cases) EXPECT_EQ(smartBattleId(caption), id) << caption;
}

TEST_F(SmartLevelling, TwoHealCyclesThenStop) {
  mainForm().setText("战斗回血", "3");
  mainForm().setText("单个技能", "2");
  mainForm().setText("自定义对战", "42");
  runtime().events.dispatch(Event{kMainForm, "自定义对战", EventKind::Change});
  EXPECT_EQ(mainForm().text("对战编号"), "42");

  std::vector<int> counterAtEnter;
  setSendObserver([&](std::string_view hex) {
    trace.add(std::string(hex));
    if (hex.starts_with("95270000000B0001")) counterAtEnter.push_back(smartBattleCounter());
  });
  // Stop is pressed during the sixth battle.
  clock().setPauseObserver([&](int64_t ms) {
    trace.add(pause(int(ms)));
    if (smartBattleCounter() == 6 && mainForm().enabled("停止刷级")) stopSmartLevelling();
  });
  runUntilStopped();

  std::vector<std::string> expected = {kRefreshF, pause(300)};
  for (int cycle = 0; cycle < 2; ++cycle) {
    for (int b = 0; b < 3; ++b) {
      const auto one = battle("0000002A", 2);
      expected.insert(expected.end(), one.begin(), one.end());
    }
    expected.insert(expected.end(), {kVipHealF, pause(100)});
  }
  EXPECT_EQ(trace.items(), expected);
  EXPECT_EQ(counterAtEnter, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(battleStatuses(), (std::vector<std::string>{"正在第1次智能刷怪中....", "正在第2次智能刷怪中....",
                                                        "正在第3次智能刷怪中....", "正在第4次智能刷怪中....",
                                                        "正在第5次智能刷怪中....", "正在第6次智能刷怪中...."}));
}

TEST_F(SmartLevelling, StopInTheSecondBattleFinishesItAndHeals) {
  mainForm().setText("战斗回血", "3");
  mainForm().setText("单个技能", "1");
  mainForm().setSelected("全局回血", 2);  // 岚朵币回血: pet 1 only without proxy mode
  std::vector<std::pair<bool, bool>> inputsAndStop;
  trace.attach([&](int64_t) {
    if (smartBattleCounter() == 2 && mainForm().enabled("停止刷级")) {
      click("停止刷级");  // the worker pauses; the model is shared
      EXPECT_EQ(pane(1), "正在停止智能刷怪...请稍后...");
    }
    inputsAndStop.emplace_back(mainForm().enabled("战斗回血"), mainForm().enabled("停止刷级"));
  });
  runUntilStopped();

  // "待读取" was never replaced: monster 0000.
  std::vector<std::string> expected = {kRefreshF, pause(300)};
  for (int b = 0; b < 2; ++b) {
    const auto one = battle("00000000", 1);
    expected.insert(expected.end(), one.begin(), one.end());
  }
  expected.insert(expected.end(), {coinHealF(1), pause(100)});
  EXPECT_EQ(trace.items(), expected);
  EXPECT_EQ(inputsAndStop.front(), std::make_pair(false, true));  // during the run
  Form& main = mainForm();
  for (const char* c : {"开始刷级", "自定义对战", "智能间隔", "战斗回血", "单个技能"})
    EXPECT_TRUE(main.enabled(c)) << c;
  EXPECT_FALSE(main.enabled("停止刷级"));
  // The lock is free again.
  std::thread([] {
    EXPECT_TRUE(battleLock().try_lock());
    battleLock().unlock();
  }).join();
}

TEST_F(SmartLevelling, ProxyModeSwapsInPetTwoAndHealsBoth) {
  mainForm().setChecked("智能代刷", true);
  mainForm().setText("智能间隔", "900");
  mainForm().setSelected("全局回血", 2);
  mainForm().setText("对战编号", "7");
  trace.attach([&](int64_t) {
    if (smartBattleCounter() == 1 && mainForm().enabled("停止刷级")) stopSmartLevelling();
  });
  runUntilStopped();
  EXPECT_EQ(trace.items(),
            (std::vector<std::string>{kRefreshF, pause(300), enterF("01", "00000007"), pause(900), kStartF,
                                      pause(900), swapInF(1, 2), pause(500), kConfirmF, pause(300),
                                      skillF(1, kSkill), pause(500), kConfirmF, pause(400), coinHealF(1),
                                      pause(100), coinHealF(2), pause(100)}));
  const auto p1 = panes(1);
  EXPECT_NE(std::find(p1.begin(), p1.end(), "正在进行替换宠物..."), p1.end());
}

TEST_F(SmartLevelling, WithoutTheChosenSkillNoBattleStarts) {
  petState().reset();  // the backpack was never read
  trace.attach();
  click("开始刷级");
  ASSERT_TRUE(pumpUntil([] { return mainForm().enabled("开始刷级"); }));
  EXPECT_EQ(trace.items(), (std::vector<std::string>{kRefreshF, pause(300)}));
  EXPECT_EQ(pane(1), "首选宠物没有所选的技能,请先读取宠物信息");
  EXPECT_FALSE(mainForm().enabled("停止刷级"));
  EXPECT_TRUE(mainForm().enabled("战斗回血"));
}

TEST_F(SmartLevelling, WaitsForTheBattleLockOfAnotherLoop) {
  std::promise<void> release;
  std::atomic<bool> holding{false};
  std::thread other([&] {  // another battle loop in the middle of its run
    std::lock_guard lock(battleLock());
    holding = true;
    release.get_future().wait();
  });
  ASSERT_TRUE(pumpUntil([&] { return holding.load(); }));

  trace.attach([&](int64_t) {
    if (smartBattleCounter() == 1 && mainForm().enabled("停止刷级")) stopSmartLevelling();
  });
  click("开始刷级");
  for (const char* c : {"开始刷级", "自定义对战", "智能间隔", "战斗回血", "单个技能"})
    EXPECT_FALSE(mainForm().enabled(c)) << c;
  EXPECT_TRUE(mainForm().enabled("停止刷级"));
  pumpUntil([] { return false; }, 300);
  EXPECT_EQ(trace.items(), (std::vector<std::string>{kRefreshF, pause(300)}));

  release.set_value();
  other.join();
  waitUntilStopped();
  const auto items = trace.items();
  ASSERT_GT(items.size(), 2u);
  EXPECT_EQ(items[2], enterF("01", "00000000"));
  EXPECT_EQ(std::count(items.begin(), items.end(), kRefreshF), 1);
}

// Counts and intervals pass through one reading: non-numeric and negative as 0, never more
// than the notation takes.
TEST(EditNumbers, OneReadingForCountsAndIntervals) {
  freshProgram();
  mainForm().declare({{"试_数", Kind::Edit, "", ""}});
  const std::pair<const char*, int> cases[] = {
      {"7", 7},     {" 12次", 12}, {"+3", 3}, {"-5", 0}, {"abc", 0}, {"", 0},
      {"100000000", kMaxEditNumber}, {"100000001", kMaxEditNumber}, {"99999999999", kMaxEditNumber},
  };
  for (const auto& [text, value] : cases) {
    mainForm().setText("试_数", text);
    EXPECT_EQ(controlInt("试_数"), value) << text;
    EXPECT_EQ(oversizedNumber({"试_数"}).empty(), leadingInt(text) <= kMaxEditNumber) << text;
  }
}

// A number too large for a count or an interval refuses the start with a plain text before
// anything is sent; negative and non-numeric ones count as 0.
TEST_F(SmartLevelling, CountsAndIntervalsThatDoNotFit) {
  struct Case {
    const char* control;
    const char* text;
    std::string refusal;  // empty: the run goes ahead with the value as 0
  };
  const Case cases[] = {
      {"单个技能", "99999999999", "单个技能数值过大(最大100000000),请重新输入"},
      {"战斗回血", "100000001", "战斗回血数值过大(最大100000000),请重新输入"},
      {"智能间隔", "99999999999", "智能间隔数值过大(最大100000000),请重新输入"},
      {"单个技能", "-5", ""},
      {"单个技能", "很多", ""},
      {"智能间隔", "-1400", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.control) + " = " + c.text);
    for (const char* box : {"单个技能", "战斗回血"}) mainForm().setText(box, "1");
    mainForm().setText("智能间隔", "1400");
    mainForm().setText(c.control, c.text);
    setStatus("");
    trace.clear();
    trace.attach([&](int64_t) {
      if (smartBattleCounter() == 1 && mainForm().enabled("停止刷级")) stopSmartLevelling();
    });
    if (!c.refusal.empty()) {
      click("开始刷级");
      EXPECT_EQ(pane(1), c.refusal);
      EXPECT_TRUE(trace.items().empty());
      for (const char* control : {"开始刷级", "单个技能", "战斗回血", "智能间隔", "自定义对战"})
        EXPECT_TRUE(mainForm().enabled(control)) << control;
      EXPECT_FALSE(mainForm().enabled("停止刷级"));
      continue;
    }
    smartBattleCounter() = 0;
    runUntilStopped();
    const bool noUses = std::string(c.control) == "单个技能";
    std::vector<std::string> expected = {kRefreshF, pause(300)};
    const auto one = battle("00000000", noUses ? 0 : 1, noUses ? 1400 : 0);
    expected.insert(expected.end(), one.begin(), one.end());
    expected.insert(expected.end(), {kVipHealF, pause(100)});
    EXPECT_EQ(trace.items(), expected);
  }
}

// The stand-in's pets carry skills the built-in list names, so the skill choosers read as in
// the game. (A skill missing from the list gives an empty caption: the pet parser's tests.)
TEST(StandInPets, SkillsHaveNamesInTheBuiltInList) {
  const std::string bank = "\r\n" + decipherGameData(data::dataBlock()).skillBank;
  auto named = [&bank](std::uint16_t id) {
    return bank.find("\r\n" + padZeros(convertRadix(std::to_string(id), 10, 16), 4) + "-") != std::string::npos;
  };
  ASSERT_TRUE(named(0x01B7));
  EXPECT_FALSE(named(0x0102));  // what the first pet carried before
  const standin::Scenario s;
  for (const auto* pets : {&s.bag, &s.storage})
    for (const standin::Pet& pet : *pets)
      for (const standin::PetSkill& skill : pet.skills) EXPECT_TRUE(named(skill.id)) << pet.number << ": " << skill.id;
  for (std::uint16_t id : s.learnableSkills) EXPECT_TRUE(named(id)) << id;
}

TEST_F(SmartLevelling, HelpBox) {
  click("智能说明");
  const auto boxes = desk->boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "智能刷级说明");
  EXPECT_TRUE(boxes[0].text.starts_with("选中自动读取宠物编号,手动战斗一次"));
  EXPECT_TRUE(boxes[0].text.ends_with("这个也根据个人设置\r\n默认全局回血"));
}

// What the player sees against the stand-in: the battle state in pane 2 and the experience
// line in pane 1 while smart levelling fights, then the stop message.
TEST_F(SmartLevelling, AgainstTheStandIn) {
  standin::Scenario s;
  s.battleTurns = 1;
  StandInLink link(s);
  ASSERT_TRUE(link.connect());
  mainForm().setText("对战编号", "42");
  std::atomic<bool> afterStart{false}, afterSkill{false}, stuck{false};
  setSendObserver([&](std::string_view hex) {
    afterStart = hex.starts_with("95270000000B0002");
    afterSkill = hex.starts_with("95270000000B0003");
  });
  battleOver = true;
  clock().setPauseObserver([&](int64_t) {
    if (onGuiThread() || (!afterStart && !afterSkill)) return;
    const bool want = afterSkill;  // the start report clears the flag, the result sets it
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (battleOver != want && !stuck)
      if (std::chrono::steady_clock::now() > end) stuck = true;
      else std::this_thread::sleep_for(1ms);
    if (smartBattleCounter() == 1 && afterSkill && mainForm().enabled("停止刷级")) stopSmartLevelling();
  });
  link.standIn.clearEvents();
  runUntilStopped();
  EXPECT_FALSE(stuck);
  const auto p2 = panes(2);
  const std::vector<std::string> battleStates(p2.end() - std::min<std::ptrdiff_t>(3, p2.size()), p2.end());
  EXPECT_EQ(battleStates, (std::vector<std::string>{"正在进入战斗", "进入战斗状态", "战斗胜利"}));
  const auto p1 = panes(1);
  EXPECT_NE(std::find(p1.begin(), p1.end(), "战斗胜利!本次战斗获得经验:1234┊当前等级:30┊距升级还有经验:5678"),
            p1.end());
  // The battle frames as the server received them (log-in follow-ups filtered out).
  std::vector<std::string> battleFrames;
  ASSERT_TRUE(link.standIn.waitFor([&](const std::vector<standin::Event>& events) {
    battleFrames.clear();
    for (const auto& e : events)
      if (e.kind == standin::Event::Kind::Frame && e.data.starts_with("95270000000B") &&
          !e.data.starts_with("95270000000B0069"))
        battleFrames.push_back(e.data);
    return battleFrames.size() >= 6;
  }, 3s));
  EXPECT_EQ(battleFrames, (std::vector<std::string>{kRefreshF, enterF("01", "0000002A"), kStartF, skillF(1, kSkill),
                                                    kConfirmF, kVipHealF}));
}

}  // namespace
}  // namespace jc::testing
