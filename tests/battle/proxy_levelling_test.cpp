// Pet proxy and super proxy levelling through their buttons: each entry's battle as frames and
// pauses, the faster entries' interval box, headings, phases and the stop.
#include <algorithm>

#include "battle/loop.h"
#include "battle/proxy_levelling.h"
#include "harness.h"

namespace jc::testing {
namespace {

using Items = std::vector<std::string>;

// Sentinel pause values for Battle: kIv stands for the battle's interval, kNo adds no pause item,
// and any positive number is a literal pause in milliseconds.
constexpr int kIv = -1;  // the loop's interval
constexpr int kNo = 0;   // no pause

// A battle written out token by token from the entry tables.
class Battle {
 public:
  // `interval` is what every kIv pause becomes; the pet-proxy table passes the pause the run
  // actually waits, which need not match the typed text (entry 6 types "150" but builds with 0).
  explicit Battle(int interval) : interval_(interval) {}
  // Appends the frame and then at most one pause, and returns *this so calls chain; with interval
  // 600, S() adds kStartF and pause(600), S(500) adds kStartF and pause(500), and S(kNo) adds only
  // kStartF.
  Battle& f(const std::string& frame, int ms) {
    items_.push_back(frame);
    if (ms == kIv) items_.push_back(pause(interval_));
    if (ms > 0) items_.push_back(pause(ms));
    return *this;
  }
  // Entries always use battle kind "02", so only the id varies.
  Battle& E(const std::string& id, int ms = kIv) { return f(enterF("02", id), ms); }
  Battle& S(int ms = kIv) { return f(kStartF, ms); }
  Battle& C(int ms = kIv) { return f(kConfirmF, ms); }
  Battle& K(int p, const std::string& s, int ms = kIv) { return f(skillF(p, s), ms); }
  Battle& W(int p, int q, int ms = kIv) { return f(swapInF(p, q), ms); }
  // Runs `body` n times on this same Battle, so its items follow one another in order; n = 0 adds
  // nothing.
  Battle& times(int n, const std::function<void(Battle&)>& body) {
    for (int i = 0; i < n; ++i) body(*this);
    return *this;
  }
  Items items() const { return items_; }

 private:
  int interval_;
  Items items_;
};

// The expected heal before a battle: a coin-heal frame and a 100 ms pause for each pet from 1 to
// `pets`; 0 pets gives nothing.
Items coinHeal(int pets) {
  Items out;
  for (int p = 1; p <= pets; ++p) out.insert(out.end(), {coinHealF(p), pause(100)});
  return out;
}

class ProxyLevelling : public BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    mainForm().setSelected("全局回血", 2);  // 岚朵币回血: the heal shows which pets an entry heals
  }
  // All three conditions are needed, because the final message comes before the controls are back
  // and the worker may still be finishing; the 20000 ms limit covers the longest scripts.
  bool endedWith(const std::string& start, const std::string& text) {
    return pumpUntil([&] { return runningWorkers() == 0 && mainForm().enabled(start) && pane(1) == text; }, 20000);
  }
  // Keeps pane 1's history in order, filtered by prefix, so a test can pick the last or every
  // status of one kind.
  Items statuses(const std::string& prefix) {
    Items out;
    for (const auto& s : panes(1))
      if (s.starts_with(prefix)) out.push_back(s);
    return out;
  }
};

TEST_F(ProxyLevelling, PetProxyEntriesFightTheirScripts) {
  struct Row {
    int entry;
    const char* interval;  // as typed
    // Entry 4's " 600毫秒" runs with 400 and entry 6's "150" with 0, so this may not be the typed
    // number.
    int pauseMs;           // what "/" waits while it runs
    int pets;
    std::function<void(Battle&)> battle;
    const char* status;
  };
  const Row rows[] = {
      {1, "600", 600, 2,
       [](Battle& b) { b.E("0001ACE8").S().W(1, 2).C().K(2, "012E").C().K(2, "012E").C().K(2, "012E", kNo); },
       "正在进行第1次音速代刷冰封骑士中..."},
      {2, "700", 700, 2,
       [](Battle& b) { b.E("0001ACE8").S().W(1, 2).C().K(2, "012E").C().K(2, "012F").C().K(2, "012F").C(500).K(2, "012F", 500); },
       "正在进行第1次自杀式冰封骑士中..."},
      {4, " 600毫秒", 400, 4,
       [](Battle& b) {
         b.E("0001B1FC").S().K(1, "01F1").C().W(1, 3).W(3, 2).C().K(2, "01BD").C().K(2, "01BD");
         b.times(5, [](Battle& x) { x.C().K(2, "01F0"); }).C().K(2, "01F1").C().W(2, 4).K(4, "0022");
       },
       "正在进行第1次自杀式露西亚中..."},
      {5, "600", 400, 2, [](Battle& b) { b.E("000236CC").S().W(1, 2).times(10, [](Battle& x) { x.C().K(2, "012E"); }); },
       "正在进行第1次音速刷熙铭将军中..."},
      {6, "150", 0, 2,
       [](Battle& b) {
         b.E("000236CC").S().W(1, 2).times(4, [](Battle& x) { x.C().K(2, "012E"); }).C().K(2, "012F");
         b.times(2, [](Battle& x) { x.C().K(2, "0042"); }).C().K(2, "012F");
       },
       "正在进行第1次自杀式熙铭将军中..."},
      {8, "600", 400, 5,
       [](Battle& b) {
         b.E("0002BF84").S().K(1, "01F1").C().W(1, 3).W(3, 2).C().K(2, "01BD").C().K(2, "01BD");
         b.times(4, [](Battle& x) { x.C().K(2, "01F0"); }).C().K(2, "01F1").C().W(2, 4).K(4, "0022").C().W(4, 5).K(5, "0022");
       },
       "正在进行第1次双瓦斯双岩自杀式路易斯中..."},
      {9, "600", 400, 4,
       [](Battle& b) {
         b.E("0002BF84").S().K(1, "01F1").C().W(1, 3).W(3, 2).C().K(2, "01BD").C().K(2, "01BD");
         b.times(4, [](Battle& x) { x.C().K(2, "01F0"); }).C().K(2, "01EB").C().K(2, "01F1").C().W(2, 4).K(4, "0022");
       },
       "正在进行第1次双瓦斯单岩自杀式路易斯中..."},
      {13, "600", 600, 2,
       [](Battle& b) { b.E("0001D011").S().W(1, 2).W(1, 2).times(4, [](Battle& x) { x.C().K(2, "0200"); }).C(400).K(2, "0200", 400); },
       "正在进行第1次风之打击英雄神殿中..."},
      {15, "600", 600, 2,
       [](Battle& b) {
         b.E("0001D268").S().W(1, 2).W(1, 2).times(7, [](Battle& x) { x.C().K(2, "012E"); }).C().K(2, "012F");
         b.times(2, [](Battle& x) { x.C().K(2, "0042"); }).C().K(2, "012F").C().K(2, "012F", 400);
       },
       "正在进行第1次自杀式机关神殿中..."},
      {16, "600", 600, 5,
       [](Battle& b) {
         b.E("0001CFAC").S().K(1, "0198").C().K(1, "0022").C().W(1, 2).W(1, 2).K(2, "01A8").C().K(2, "01F1").C();
         b.W(2, 5).W(5, 3).C().times(5, [](Battle& x) { x.K(3, "0200").C(); }).K(3, "008F").C().K(3, "0200").C();
         b.W(3, 4).C().times(3, [](Battle& x) { x.K(4, "00CB").C(); }).W(4, 3).C().K(3, "00EB").C().W(3, 4);
         b.K(4, "00CB").C().K(4, "00CB").C().K(4, "0022");
       },
       "正在进行第1次自杀式万神殿中..."},
      {17, "600", 600, 2,
       [](Battle& b) {
         b.E("0001D1A0").S().W(1, 2).W(1, 2).C().K(2, "01CA").C().K(2, "01CA");
         b.times(5, [](Battle& x) { x.C().K(2, "022F"); }).C().K(2, "022F", 400).C(360).K(2, "022F", 360);
       },
       "正在进行第1次代刷魔像神殿中..."},
  };
  // Each row gets a cleared trace, its entry and its typed interval, and then fights exactly one
  // battle.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entry);
    trace.clear();
    mainForm().setSelected("宠物代刷列表", r.entry);
    mainForm().setText("宠物代刷间隔", r.interval);
    std::string intervalWhileRunning;
    bool listOffWhileRunning = false;
    // The hook runs at each pause; the first pause records the interval box and the list state
    // while running, and every pause clicks stop once it is enabled, so only the current battle
    // finishes.
    trace.attach([&](int64_t) {
      if (intervalWhileRunning.empty()) {
        intervalWhileRunning = mainForm().text("宠物代刷间隔");
        listOffWhileRunning = !mainForm().enabled("宠物代刷列表");
      }
      if (mainForm().enabled("停止宠物代刷")) click("停止宠物代刷");  // one battle
    });
    click("开始宠物代刷");
    ASSERT_TRUE(endedWith("开始宠物代刷", "宠物代刷已经停止,总共战斗:1次"));
    EXPECT_TRUE(listOffWhileRunning);

    // Expected items: the heal for r.pets pets, then the battle built with the real pause.
    Battle battle(r.pauseMs);
    r.battle(battle);
    Items expected = coinHeal(r.pets);
    const Items fought = battle.items();
    expected.insert(expected.end(), fought.begin(), fought.end());
    EXPECT_EQ(trace.items(), expected);
    // While running, the box keeps the typed text only for 600 and 700 ms runs; otherwise it shows
    // the pause in use, e.g. "400" for entry 4 or "0" for entry 6.
    EXPECT_EQ(intervalWhileRunning, r.pauseMs == 600 || r.pauseMs == 700 ? r.interval : std::to_string(r.pauseMs));
    EXPECT_EQ(mainForm().text("宠物代刷间隔"), r.interval);  // the player's text, exactly
    EXPECT_EQ(statuses("正在进行第").back(), r.status);
    for (const char* c : {"开始宠物代刷", "宠物代刷间隔", "宠物代刷列表"}) EXPECT_TRUE(mainForm().enabled(c)) << c;
    EXPECT_FALSE(mainForm().enabled("停止宠物代刷"));
  }
}

TEST_F(ProxyLevelling, PetProxyRepetitionsEndWithTheBattleAndHeadingsFightNothing) {
  // Entry 3: [C/ K2:01B7/]≤8* leaves after the repetition that sees the battle ended, and the
  // next battle begins with its heal.
  mainForm().setSelected("宠物代刷列表", 3);
  // The hook runs at a pause, so the item before last is the frame just sent; the second confirm
  // sets battleOver and ends the first battle's ≤8* repetition after two rounds, while an enter
  // frame (prefix 95270000000B0001) clears it again.
  int confirms = 0;
  trace.attach([&](int64_t) {
    const auto items = trace.items();
    if (items.size() >= 2 && items[items.size() - 2] == kConfirmF && ++confirms == 2) battleOver = true;
    if (items.size() >= 2 && items[items.size() - 2].starts_with("95270000000B0001")) battleOver = false;
    // Stop waits until the second battle has begun and at least two confirms were sent, so the
    // total is 2.
    if (confirms >= 2 && statuses("正在进行第").back() == "正在进行第2次暗算代刷露西亚中..." &&
        mainForm().enabled("停止宠物代刷"))
      click("停止宠物代刷");
  });
  click("开始宠物代刷");
  ASSERT_TRUE(endedWith("开始宠物代刷", "宠物代刷已经停止,总共战斗:2次"));
  // The first battle leaves after 2 repetitions; the second runs all 8, since `confirms` has
  // passed 2 and nothing sets battleOver again.
  Battle first(600), second(600);
  first.E("0001B1FC").S().W(1, 2).times(2, [](Battle& x) { x.C().K(2, "01B7"); });
  second.E("0001B1FC").S().W(1, 2).times(8, [](Battle& x) { x.C().K(2, "01B7"); });
  Items expected = coinHeal(2);
  for (const auto& s : first.items()) expected.push_back(s);
  for (const auto& s : coinHeal(2)) expected.push_back(s);
  for (const auto& s : second.items()) expected.push_back(s);
  EXPECT_EQ(trace.items(), expected);

  // Entries 0 and 10 fight nothing: the run ends with 0 battles and sends nothing, not even a
  // heal.
  for (int heading : {0, 10}) {
    trace.clear();
    mainForm().setSelected("宠物代刷列表", heading);
    click("开始宠物代刷");
    ASSERT_TRUE(endedWith("开始宠物代刷", "宠物代刷已经停止,总共战斗:0次"));
    EXPECT_TRUE(trace.items().empty());
  }
  // battleOver is shared state, so it is cleared for the tests that follow.
  battleOver = false;
}

// Super proxy: the phases in order, each up to N battles, statuses by phase, the heal before
// every battle; a stop ends the phase and every later one.
TEST_F(ProxyLevelling, SuperProxyPhases) {
  // Each phase is one battle, built with Battle(300) to match the interval typed below; its fixed
  // pauses (500, 600) stay fixed whatever the interval.
  const auto phase01 = [](Battle& b) {
    b.E("000236CC").S().W(1, 2).C().times(3, [](Battle& x) { x.K(2, "012E").C(); });
    b.K(2, "012F", 500).C(500).K(2, "012F", 500).C(500).K(2, "0042", 600).C(500).K(2, "0042", 500).C(500);
    b.K(2, "012F", 500).C(500).K(2, "012F", 500).C(500).K(2, "012F", 500);
  };
  const auto phase02 = [](Battle& b) {
    b.E("0001ACE8").S().W(1, 2).C().K(2, "012E").C().times(2, [](Battle& x) { x.K(2, "012F").C(); });
    b.K(2, "012F", 500).C(500).K(2, "012F", 500);
  };
  const auto phase03 = [](Battle& b) {
    b.E("0001D268").S().W(1, 2).W(1, 2).C().times(7, [](Battle& x) { x.K(2, "012E").C(); }).K(2, "012F").C();
    b.times(2, [](Battle& x) { x.K(2, "0042").C(); }).K(2, "012F").C().K(2, "012F", 500);
  };
  const auto phase04 = [](Battle& b) {
    b.E("0001D13C").S().W(1, 2).C().times(2, [](Battle& x) { x.K(2, "012E").C(); }).K(2, "012F").C();
    b.times(2, [](Battle& x) { x.K(2, "0042").C(); }).K(2, "012F");
  };
  const auto phase11 = [](Battle& b) {
    b.E("0002BF84").S().K(1, "01F1").C().W(1, 2).times(2, [](Battle& x) { x.K(2, "01BD").C(); });
    b.times(4, [](Battle& x) { x.K(2, "01F0").C(); }).K(2, "01F1").C().W(2, 3).W(3, 4).C().K(4, "0022").C();
    b.W(4, 5).K(5, "0022");
  };
  const auto phase12 = [](Battle& b) {
    b.E("0001B1FC").S().times(2, [](Battle& x) { x.K(1, "01BD").C(); }).times(5, [](Battle& x) { x.K(1, "01F0").C(); });
    b.K(1, "01F1").C().W(1, 3).W(3, 4).C().K(4, "0022");
  };
  const auto phase13 = [](Battle& b) {
    b.E("000236CC").S().times(2, [](Battle& x) { x.K(2, "01BD").C(); }).times(6, [](Battle& x) { x.K(2, "01F0").C(); });
    b.K(2, "01F1").C().W(2, 3).W(3, 5).C().K(5, "00CB").C().K(4, "0022");
  };
  using Phase = std::function<void(Battle&)>;
  // `count` is the text typed in 超级次数; `order` lists every battle in the order fought, so entry 0
  // with "2" fights each of its four phases twice, and "零" gives no battles at all.
  struct Row {
    int entry;
    const char* count;
    int pets;
    std::vector<Phase> order;
    Items statuses;
    int fought;
  };
  const Row rows[] = {
      {0, "2", 2, {phase01, phase01, phase02, phase02, phase03, phase03, phase04, phase04},
       {"正在第1次超级代刷1号。。。", "正在第2次超级代刷1号。。。", "正在超级代刷2号。。。", "正在超级代刷2号。。。",
        "正在超级代刷3号。。。", "正在超级代刷3号。。。", "正在超级代刷4号。。。", "正在超级代刷4号。。。"},
       8},
      {1, "1", 5, {phase11, phase12, phase13}, {"正在双瓦双岩超级代刷1", "正在双瓦双岩超级代刷2", "正在双瓦双岩超级代刷3"}, 3},
      {1, "零", 5, {}, {}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entry);
    trace.clear();
    clearPanes();
    mainForm().setSelected("超级代刷列表", r.entry);
    mainForm().setText("超级次数", r.count);
    mainForm().setText("超级代刷间隔", "300");
    std::vector<bool> inputsOn;
    trace.attach([&](int64_t) {
      for (const char* c : {"开始超级代刷", "超级次数", "超级代刷间隔", "超级代刷列表"})
        inputsOn.push_back(mainForm().enabled(c));
    });
    click("开始超级代刷");
    const std::string done = "超级代刷已经停止,本次总共战斗" + std::to_string(r.fought) + "次";
    ASSERT_TRUE(endedWith("开始超级代刷", done));
    Items expected;
    // Every battle, in every phase, is preceded by its heal of r.pets pets.
    for (const Phase& p : r.order) {
      Battle b(300);
      p(b);
      for (const auto& s : coinHeal(r.pets)) expected.push_back(s);
      for (const auto& s : b.items()) expected.push_back(s);
    }
    EXPECT_EQ(trace.items(), expected);
    EXPECT_EQ(std::count(inputsOn.begin(), inputsOn.end(), true), 0);
    Items seen;
    for (const auto& s : panes(1))
      if (s.starts_with("正在") && s.find("代刷") != std::string::npos) seen.push_back(s);
    EXPECT_EQ(seen, r.statuses);
    for (const char* c : {"开始超级代刷", "超级次数", "超级代刷间隔", "超级代刷列表"}) EXPECT_TRUE(mainForm().enabled(c)) << c;
  }
}

// With heal setting 0 each battle's heal is kVipHealF; stop during the second phase-1 battle lets
// that battle finish and starts no later phase, so the phase-1 enter and the heal appear twice
// each.
TEST_F(ProxyLevelling, SuperProxyStopEndsEveryLaterPhase) {
  mainForm().setText("超级次数", "3");
  mainForm().setSelected("全局回血", 0);
  trace.attach([&](int64_t) {
    if (pane(1) == "正在第2次超级代刷1号。。。" && mainForm().enabled("停止超级代刷")) {
      click("停止超级代刷");
      // The stop click writes the stopping message at once, before the battle ends.
      EXPECT_EQ(pane(1), "正在停止超级代刷,请稍后...");
    }
  });
  click("开始超级代刷");
  ASSERT_TRUE(endedWith("开始超级代刷", "超级代刷已经停止,本次总共战斗2次"));
  const Items items = trace.items();
  EXPECT_EQ(std::count(items.begin(), items.end(), enterF("02", "000236CC")), 2);
  EXPECT_EQ(std::count(items.begin(), items.end(), kVipHealF), 2);
  EXPECT_FALSE(mainForm().enabled("停止超级代刷"));
}

// With the hospital policy the run first goes to the hospital map, once, without a pause.
TEST_F(ProxyLevelling, SuperProxyGoesToTheHospitalFirst) {
  // The player starts on map 0090/144; heal setting 1 is the hospital policy.
  sessionState().map.set(MapPosition{"0090", "144", ""});
  mainForm().setSelected("全局回血", 1);
  mainForm().setText("超级次数", "1");
  mainForm().setSelected("超级代刷列表", 1);
  const std::string toHospital = teleportFrame(kUin, "0090", 57, teleportVariant(57));
  trace.attach([&](int64_t) {
    if (mainForm().enabled("停止超级代刷")) click("停止超级代刷");
  });
  // Stands in for the server and also adds each sent frame to the trace: the teleport frame moves
  // the player to map 0039/57.
  setSendObserver([&](std::string_view hex) {  // the server moves the player
    trace.add(std::string(hex));
    if (hex == toHospital) sessionState().map.set(MapPosition{"0039", "57", ""});
  });
  click("开始超级代刷");
  ASSERT_TRUE(endedWith("开始超级代刷", "超级代刷已经停止,本次总共战斗1次"));
  const Items items = trace.items();
  ASSERT_GE(items.size(), 4u);
  // The teleport comes first with no pause after it, then the heal, a 9500 ms pause, and the
  // entry's enter frame.
  EXPECT_EQ((Items{items[0], items[1], items[2], items[3]}),
            (Items{toHospital, kVipHealF, pause(9500), enterF("02", "0002BF84")}));
}

// One help button shows a form that a Close event hides again; the super-proxy help button opens a
// message box instead.
TEST_F(ProxyLevelling, HelpWindowAndBox) {
  click("代刷说明");
  const Form& help = runtime().model.form(kProxyHelpForm);
  EXPECT_TRUE(help.state().exists && help.state().visible);
  EXPECT_EQ(help.state().title, "宠物代刷说明");
  EXPECT_EQ(help.text("使用前提内容"),
            "1.使用时尽量使用满级宠物代刷,这样可以提高成功率\r\n2.使用时必须达到辅助要求,必须有辅助要求的技能\r\n"
            "3.升级的宠物不能被对方秒杀\r\n4.默认全局回血,请设置好在开始刷级,全局回血在[快捷功能]设置");
  runtime().events.dispatch(Event{kProxyHelpForm, "", EventKind::Close});
  EXPECT_FALSE(help.state().visible);

  click("超级代刷说明");
  // Exactly one box, so a second click handler or a stray box would fail here.
  ASSERT_EQ(desk->boxes().size(), 1u);
  EXPECT_EQ(desk->boxes()[0].title, "超级代刷说明");
  EXPECT_EQ(desk->boxes()[0].text,
            "超级代刷1说明：宠物1为刷级宠物，宠物2技能：火焰喷发，；烈焰冲锋，暗之诅咒 宠物等级>98级\r\n"
            "宠物代刷2说明：宠物1、2技能：阴谋，恶魔之怒，生命火焰;宠物3为代刷宠物;宠物4、5技能：舍身爆破");
}

}  // namespace
}  // namespace jc::testing
