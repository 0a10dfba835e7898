// The counted loops without a stop button: the dragon experience challenge, the barrier
// adventure and the dark prison (on the GUI thread, results handed in on the web).
#include <algorithm>
#include <atomic>
#include <future>

#include "battle/adventure.h"
#include "battle/dark_prison.h"
#include "battle/loop.h"
#include "harness.h"
#include "session/web.h"

namespace jc::testing {
namespace {

using Items = std::vector<std::string>;

// Appends every element of `more` to the end of `to`. An empty `more` changes nothing. The
// expected traces below are built from repeated parts this way.
void append(Items& to, const Items& more) { to.insert(to.end(), more.begin(), more.end()); }

// Gives two upper-case hex digits for the low byte of v. For example, hex2(0x2F) is "2F",
// hex2(255) is "FF" and hex2(256) is "00", so ids built from it wrap instead of growing a digit.
std::string hex2(int v) {
  static const char* d = "0123456789ABCDEF";
  return {d[(v >> 4) & 15], d[v & 15]};
}

class ChallengeLoops : public BattleFixture {
 protected:
  // Clicks `start` and waits until the button is back and no worker runs.
  void runToEnd(const std::string& start) {
    click(start);
    // Both conditions must hold, so a loop that enables its button again before its worker exits
    // still counts as running. An ASSERT inside this void helper leaves only the helper, and the
    // calling test carries on after a timeout.
    ASSERT_TRUE(pumpUntil([&] { return runningWorkers() == 0 && mainForm().enabled(start); }, 20000));
  }
  // Keeps the pane 1 lines that begin with prefix, in the order they were shown. The tests here
  // never clear pane 1, so lines from earlier rows of the same test are included.
  Items statusesStartingWith(const std::string& prefix) {
    Items out;
    for (const auto& s : panes(1))
      if (s.starts_with(prefix)) out.push_back(s);
    return out;
  }
  // Tries the battle lock from a new thread, so the answer shows whether any thread still holds it
  // once a run has ended. The lock is then released at once.
  void expectLockFree() {
    std::thread([] {
      EXPECT_TRUE(battleLock().try_lock());
      battleLock().unlock();
    }).join();
  }
};

// ---- dragon experience challenge ----

Items vipChallenge(const std::string& x) {
  // For user kind 0, one challenge is two frames around a 100 pause. x is the byte the row picks
  // for its dragon item, and no battle frames are sent.
  return {fr("9527000000032284", "000000240000000508" + x + "011001"), pause(100),
          fr("952700000003228C", "000000260000000308" + x + "01")};
}
// For user kind 1, the challenge is fought: enter, start, skills and confirms, and a swap from pet
// 1 to pet 2, each with its pause. A closing frame carries the same x byte.
Items foughtChallenge(const std::string& x, const std::string& id) {
  return {fr("9527000000032282", "000000550000000308" + x + "01"), pause(500), enterF("0E", id), pause(600),
          kStartF, pause(700), skillF(1, "019E"), pause(600), kConfirmF, pause(700), skillF(1, "0022"), pause(500),
          kConfirmF, pause(500), swapInF(1, 2), pause(500), skillF(2, "019E"), pause(500), kConfirmF, pause(400),
          skillF(2, "019E"), pause(500), fr("9527000000032283", "0000005E0000000308" + x + "01")};
}

TEST_F(ChallengeLoops, ExperienceChallengeByDragonAndUserKind) {
  struct Row {
    int dragon;
    int user;
    const char* count;
    Items oneChallenge;
    int challenges;
  };
  // Each row gives the dragon item, the user item, the typed count, one challenge's frames and how
  // many challenges the count yields. "abc" yields none and sends nothing, yet the run still ends
  // on the completed status.
  const Row rows[] = {
      {0, 0, "2", vipChallenge("C8"), 2},
      {1, 0, "1", vipChallenge("C7"), 1},
      {2, 1, "2", foughtChallenge("C4", "000DBE58"), 2},
      {0, 1, "1", foughtChallenge("C8", "000DBE5C"), 1},
      {1, 1, "abc", {}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.dragon) + "/" + std::to_string(r.user) + "/" + r.count);
    // The trace is cleared per row so each row's frames are compared alone. Pane 1 keeps every
    // row's statuses for the check after the loop.
    trace.clear();
    mainForm().setSelected("刷经验", r.dragon);
    mainForm().setSelected("用户选择", r.user);
    mainForm().setText("挑战次数", r.count);
    std::vector<bool> inputsOn;
    // Runs as the trace grows and samples whether each of the four inputs is enabled at that
    // moment. A later count of zero true samples proves all four stayed disabled for the whole
    // run.
    trace.attach([&](int64_t) {
      for (const char* c : {"经验", "刷经验", "挑战次数", "用户选择"}) inputsOn.push_back(mainForm().enabled(c));
    });
    // It takes no battle lock: another loop holding it does not hold it up.
    std::promise<void> release;
    // holding turns true only after the other thread owns the lock, and the pump waits for it, so
    // the run is sure to start while the lock is taken.
    std::atomic<bool> holding{false};
    std::thread other([&] {
      std::lock_guard lock(battleLock());
      holding = true;
      release.get_future().wait();
    });
    ASSERT_TRUE(pumpUntil([&] { return holding.load(); }));
    // If the loop blocked on the held lock, runToEnd's wait would fail. release is set after it in
    // either case, so the other thread can always finish and the join returns.
    runToEnd("经验");
    release.set_value();
    other.join();

    Items expected;
    // The expected trace is the row's one-challenge frames repeated `challenges` times. For
    // example, the first row expects two copies of vipChallenge("C8").
    for (int i = 0; i < r.challenges; ++i) append(expected, r.oneChallenge);
    EXPECT_EQ(trace.items(), expected);
    EXPECT_EQ(std::count(inputsOn.begin(), inputsOn.end(), true), 0);
    EXPECT_EQ(pane(1), "经验获取已经完成");
    for (const char* c : {"经验", "刷经验", "挑战次数", "用户选择"}) EXPECT_TRUE(mainForm().enabled(c)) << c;
  }
  // There is one status per challenge across all rows, in order. The counts 2, 1, 2 and 1 give 1,2
  // / 1 / 1,2 / 1, and the "abc" row adds none.
  EXPECT_EQ(statusesStartingWith("正在挑战第"), (Items{"正在挑战第1次中...", "正在挑战第2次中...", "正在挑战第1次中...",
                                                   "正在挑战第1次中...", "正在挑战第2次中...", "正在挑战第1次中..."}));
}

// ---- barrier adventure ----

std::string stageTail(int stage) {
  // Below 128 the tail holds one stage byte; from 128 on it takes the longer form with a trailing
  // "01". For example, stageTail(121) is "000000020879" and stageTail(128) is "00000003088001".
  return stage < 128 ? "0000000208" + hex2(stage) : "0000000308" + hex2(stage) + "01";
}
Items fireBattle(int repetitions) {
  // Sends start and one skill with 1000 pauses, then `repetitions` rounds of confirm and skill
  // with 500 pauses. fireBattle(8) therefore holds nine skills in all.
  Items out = {kStartF, pause(1000), skillF(1, "012E"), pause(1000)};
  for (int i = 0; i < repetitions; ++i) append(out, {kConfirmF, pause(500), skillF(1, "012E"), pause(500)});
  return out;
}
Items teamBattle() {
  // Pet 1 uses two skills, then five rounds each swap pet p for p+1 and use the new pet's skill,
  // so pets 1 to 6 all act.
  Items out = {kStartF, pause(500), skillF(1, "01A8"), pause(500), kConfirmF, pause(500), skillF(1, "01F1"), pause(500)};
  for (int p = 1; p <= 5; ++p)
    append(out, {kConfirmF, pause(500), swapInF(p, p + 1), pause(500), skillF(p + 1, "0022"), pause(500)});
  return out;
}
Items stageRun(int stage, const std::string& monsterId, const Items& battle) {
  // A stage is an opening frame with the stage tail, enter with the monster id, the battle, and a
  // closing frame with the same tail. Both outer frames change form at stage 128.
  Items out = {fr("9527000000032282", "00000041" + stageTail(stage)), pause(600), enterF("0E", monsterId), pause(1300)};
  append(out, battle);
  append(out, {fr("9527000000032283", "00000045" + stageTail(stage)), pause(600)});
  return out;
}

TEST_F(ChallengeLoops, BarrierAdventureStagesAndMonsters) {
  struct Row {
    const char* name;
    int barrier;
    bool fixed;
    const char* monster;
    const char* steps;
    std::function<Items()> expected;
    Items statuses;  // first and last
    const char* done;
  };
  // The stage in these rows is the barrier times 20 plus the monster number. Barrier 6 starts at
  // 121 and barrier 5 at 101; barrier 0 with monster 3 is stage 3, and barrier 9 with monster 75
  // is 255.
  const Row rows[] = {
      {"wing: 121..140, the varint grows at 128, six pets", 6, false, "", "20",
       [] {
         Items out;
         // Covers twenty stages, 121 to 140, with monster ids from 000DBE0D upward. Stage 128
         // falls inside, so both tail forms appear in one run.
         for (int k = 0; k < 20; ++k) append(out, stageRun(121 + k, "000DBE" + hex2(0x0D + k), teamBattle()));
         return out;
       },
       {"正在挑战翼系结界第1个小怪", "正在挑战翼系结界第20个小怪"}, "挑战翼系结界完成"},
      {"electric: monster bytes wrap from FF to 00", 5, false, "", "20",
       [] {
         Items out;
         for (int k = 0; k < 20; ++k) {
           // The low byte runs F9..FF, then wraps to 00..0C. t > 100 picks the DBD prefix before
           // the wrap and DBE after it, so k = 6 gives 000DBDFF and k = 7 gives 000DBE00.
           const int t = (0xF9 + k) % 256;
           append(out, stageRun(101 + k, (t > 100 ? "000DBD" : "000DBE") + hex2(t), fireBattle(8)));
         }
         return out;
       },
       {"正在挑战电系结界第1个小怪", "正在挑战电系结界第20个小怪"}, "挑战电系结界完成"},
      {"one chosen monster, fought again", 0, true, "3", "2",
       [] {
         Items out;
         // With a fixed monster and two steps, stage 3 is fought twice, and both status lines name
         // monster 3.
         for (int i = 0; i < 2; ++i) append(out, stageRun(3, "000DBD97", fireBattle(8)));
         return out;
       },
       {"正在挑战草系结界第3个小怪", "正在挑战草系结界第3个小怪"}, "挑战草系结界完成"},
      {"the last stage that fits", 9, true, "75", "1", [] { return stageRun(255, "000DBD93", teamBattle()); },
       {"正在挑战龙系结界第75个小怪", "正在挑战龙系结界第75个小怪"}, "挑战龙系结界完成"},
      {"the spelling of the list is kept", 4, false, "", "1", [] { return stageRun(81, "000DBDE5", fireBattle(8)); },
       {"正在挑战冰系结果第1个小怪", "正在挑战冰系结果第1个小怪"}, "挑战冰系结果完成"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    trace.clear();
    mainForm().setSelected("冒险了", r.barrier);
    mainForm().setChecked("关数", r.fixed);
    mainForm().setText("关数内容", r.monster);
    mainForm().setText("关数次数", r.steps);
    // Pane 1 is not cleared between rows, so its size before the run marks where this row's status
    // lines begin.
    const std::size_t before = panes(1).size();
    std::vector<bool> inputsOn;
    trace.attach([&](int64_t) {
      for (const char* c : {"冒险", "冒险了", "关数内容", "关数", "关数次数"}) inputsOn.push_back(mainForm().enabled(c));
    });
    runToEnd("冒险");
    EXPECT_EQ(trace.items(), r.expected());
    EXPECT_EQ(std::count(inputsOn.begin(), inputsOn.end(), true), 0);
    const auto seen = panes(1);
    Items mine;
    // Keeps only the lines this run added that start with 正在挑战. Their first and last are compared
    // with the row.
    for (std::size_t i = before; i < seen.size(); ++i)
      if (seen[i].starts_with("正在挑战")) mine.push_back(seen[i]);
    ASSERT_FALSE(mine.empty());
    EXPECT_EQ((Items{mine.front(), mine.back()}), r.statuses);
    EXPECT_EQ(pane(1), r.done);
    // 冒险 itself is left out because runToEnd already waited for it to be enabled. Every barrier
    // run must also have released the battle lock by now.
    for (const char* c : {"冒险了", "关数内容", "关数", "关数次数"}) EXPECT_TRUE(mainForm().enabled(c)) << c;
    expectLockFree();
  }
}

// The six-pet script does not read the battle-ended flag and clears it after the battle; the
// fire script leaves its repetitions once the flag is up.
TEST_F(ChallengeLoops, BarrierBattlesAndTheBattleEndedFlag) {
  mainForm().setText("关数次数", "1");
  mainForm().setSelected("冒险了", 7);
  // The flag is set before the run to show that the six-pet script (barrier 7, stage 141) ignores
  // it. The full teamBattle goes out, and the flag is false afterwards.
  battleOver = true;
  trace.attach();
  runToEnd("冒险");
  EXPECT_EQ(trace.items(), stageRun(141, "000DBE21", teamBattle()));
  EXPECT_FALSE(battleOver.load());

  trace.clear();
  mainForm().setSelected("冒险了", 1);
  int confirms = 0;
  // The condition holds when the item before the latest one is a confirm, i.e. just after a
  // confirm's pause, and on the second such confirm the flag goes up. fireBattle(2) is expected
  // because that round's skill still goes out, and the check before a third round ends the battle.
  trace.attach([&](int64_t) {
    const auto items = trace.items();
    if (items.size() >= 2 && items[items.size() - 2] == kConfirmF && ++confirms == 2) battleOver = true;
  });
  runToEnd("冒险");
  EXPECT_EQ(trace.items(), stageRun(21, "000DBDA9", fireBattle(2)));
  // Resets the flag so the value raised in the second run does not outlast this test.
  battleOver = false;
}

TEST_F(ChallengeLoops, BarrierRefusals) {
  struct Row {
    const char* name;
    int barrier;
    bool fixed;
    const char* monster;
    const char* steps;
    const char* box;     // message box, or empty
    const char* status;  // status line afterwards
  };
  // Rows with no box expect the out-of-range text in pane 1. An empty monster number instead shows
  // a box and leaves 之前 in place. Barrier 9 from monster 76, or 76 steps from monster 1, would
  // reach stage 256, one past the last.
  const Row rows[] = {
      {"no monster number", 0, true, "", "20", "请输入挑战的关数", "之前"},
      {"monster number 0", 0, true, "0", "20", "", "挑战的关数超出范围(第1关到第255关),请重新输入"},
      {"negative monster number", 3, true, "-4", "20", "", kStageOutOfRange},
      {"not a number", 3, true, "第三", "20", "", kStageOutOfRange},
      {"chosen monster past stage 255", 9, true, "76", "1", "", kStageOutOfRange},
      {"steps past stage 255", 9, false, "", "76", "", kStageOutOfRange},
      {"huge monster number", 2, true, "99999999999", "1", "", kStageOutOfRange},
  };
  // The trace is attached once for all rows, so the empty check after the loop proves that no row
  // sent a frame.
  trace.attach();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    setStatus("之前");
    mainForm().setSelected("冒险了", r.barrier);
    mainForm().setChecked("关数", r.fixed);
    mainForm().setText("关数内容", r.monster);
    mainForm().setText("关数次数", r.steps);
    // Takes the box count before the run so each row checks only the boxes it added.
    const std::size_t boxes = desk->boxes().size();
    runToEnd("冒险");
    const auto shown = desk->boxes();
    // An empty box text in the row means no box is expected.
    if (*r.box) {
      ASSERT_EQ(shown.size(), boxes + 1);
      EXPECT_EQ(shown.back().text, r.box);
    } else {
      EXPECT_EQ(shown.size(), boxes);
    }
    EXPECT_EQ(pane(1), r.status);
    for (const char* c : {"冒险了", "关数内容", "关数", "关数次数"}) EXPECT_TRUE(mainForm().enabled(c)) << c;
    expectLockFree();
  }
  EXPECT_TRUE(trace.items().empty());
}

TEST_F(ChallengeLoops, BarrierAdviceFollowsTheList) {
  const std::pair<int, const char*> cases[] = {
      {6, "宠物1技能：生命火焰，宠物2技能：鬼影缠身，宠物3技能：聚能光照"},
      {9, "宠物1技能：生命火焰，宠物2技能：鬼影缠身，宠物3技能：聚能光照"},
      {5, "宠物1技能：火焰喷发"},
      {0, "宠物1技能：火焰喷发"},
  };
  for (const auto& [item, text] : cases) {
    mainForm().setSelected("冒险了", item);
    // The selection change is dispatched as an event, which runs the handler that rewrites 冒险说明.
    // Items 6 and 9 (six-pet battles) show three-pet advice; items 5 and 0 (fire battles) show one
    // skill.
    runtime().events.dispatch(Event{kMainForm, "冒险了", EventKind::Select});
    EXPECT_EQ(mainForm().text("冒险说明"), text) << item;
  }
}

// ---- dark prison ----

class DarkPrison : public ChallengeLoops {
 protected:
  void SetUp() override {
    ChallengeLoops::SetUp();
    ASSERT_TRUE(web.start());
    runtime().config.gameWeb = web.baseUrl(web.ports().web);
    addCookie("127.0.0.1", "uin", "o0012345678");
    addCookie("127.0.0.1", "skey", web.scenario().skey);
    sessionState().session.update([](Session& s) {
      s.skey = "@sk";
      s.angelUinTail = "&angel_uin=12345678&angel_key=K";
    });
    setFirstPetSkills({"0101", "01B7", "0303", "0404"});
    mainForm().setChecked("二号技能", true);
  }
  void TearDown() override {
    web.stop();
    ChallengeLoops::TearDown();
  }
  Items darkCageRequests() {
    Items out;
    for (const auto& e : web.events())
      if (e.kind == standin::Event::Kind::Http && e.target.starts_with("/cgi-bin/dark_cage")) out.push_back(e.target);
    return out;
  }
  standin::StandIn web{standin::Scenario{}};
};

Items floorBattle(int id, const Items& heal) {
  // A floor is enter with 000C39 plus one id byte, then start, then ten turns of skill 01B7 and
  // confirm with 500 pauses. It ends with the heal that the session's vip picks.
  Items out = {enterF("02", "000C39" + hex2(id)), pause(500), kStartF, pause(500)};
  for (int i = 0; i < 10; ++i) append(out, {skillF(1, "01B7"), pause(500), kConfirmF, pause(500)});
  append(out, heal);
  return out;
}

TEST_F(DarkPrison, FloorsOnTheGuiThreadWithTheirWebResults) {
  struct Row {
    const char* from;
    const char* to;
    int vip;
    int firstId;
    int floors;
  };
  // Floors run from `from` up to but not including `to`, and a floor's id byte is floor + 46.
  // Floors 1 to 4 give 2F to 32, floors 205 to 209 give FB to FF, and 4 to 4 fights nothing yet
  // still reports completion.
  const Row rows[] = {
      {"1", "5", 1, 0x2F, 4},
      {"3", "4", 0, 0x31, 1},
      {"205", "210", 1, 0xFB, 5},  // floor 209 is id FF, the last that fits
      {"4", "4", 1, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.from) + "-" + r.to);
    trace.clear();
    sessionState().session.update([&](Session& s) { s.vip = r.vip; });
    mainForm().setText("暗黑_1", r.from);
    mainForm().setText("暗黑_2", r.to);
    const std::size_t requestsBefore = darkCageRequests().size();
    std::vector<bool> startOn;
    // Samples the start button on each trace item; zero enabled samples means it stayed disabled
    // throughout.
    trace.attach([&](int64_t) { startOn.push_back(mainForm().enabled("暗黑_开始")); });
    const auto gui = std::this_thread::get_id();
    std::thread::id sender;
    // Records the thread that sends each frame. When a floor is fought, that thread must be the
    // GUI thread, since the whole run completes inside the click.
    setSendObserver([&](std::string_view hex) {
      sender = std::this_thread::get_id();
      trace.add(std::string(hex));
    });
    click("暗黑_开始");  // runs to its end inside the click
    EXPECT_EQ(runningWorkers(), 0);
    if (r.floors > 0) {
      EXPECT_EQ(sender, gui);
    }

    Items expected;
    // vip 1 heals with the VIP heal frame; any other value uses the coin heal for pet 1. Either is
    // followed by a 100 pause.
    const Items heal = r.vip == 1 ? Items{kVipHealF, pause(100)} : Items{coinHealF(1), pause(100)};
    for (int f = 0; f < r.floors; ++f) append(expected, floorBattle(r.firstId + f, heal));
    EXPECT_EQ(trace.items(), expected);
    EXPECT_EQ(std::count(startOn.begin(), startOn.end(), true), 0);
    EXPECT_TRUE(mainForm().enabled("暗黑_开始"));
    EXPECT_EQ(pane(1), "暗黑囚笼活动完成！");

    const Items requests = darkCageRequests();
    Items mine(requests.begin() + long(requestsBefore), requests.end());
    Items wanted;
    // There is one hand-in per floor, with index = id − 47, which is floor − 1, so floors 205 to
    // 209 send indexes 204 to 208. Each target carries the session's @sk and angel tail from
    // SetUp.
    for (int f = 0; f < r.floors; ++f)
      wanted.push_back("/cgi-bin/dark_cage?cmd=1&index=" + std::to_string(r.firstId + f - 47) +
                       "&unkown=@sk&skey=@sk&platfrom=2&angel_uin=12345678&angel_key=K");
    EXPECT_EQ(mine, wanted);
    // Status lines are looked for only when a floor was fought, and only for presence, since other
    // lines come between them.
    if (r.floors > 0) {
      const auto seen = panes(1);
      EXPECT_NE(std::find(seen.begin(), seen.end(), "正在进行暗黑囚笼中。。。"), seen.end());
      EXPECT_NE(std::find(seen.begin(), seen.end(), "dark_cage(cmd=1)：操作成功"), seen.end());
    }
  }
}

// A floor ends early once the battle is over.
TEST_F(DarkPrison, AFloorLeavesItsTurnsWhenTheBattleEnds) {
  mainForm().setText("暗黑_1", "1");
  mainForm().setText("暗黑_2", "2");
  int confirms = 0;
  trace.attach([&](int64_t) {
    const auto items = trace.items();
    // The flag goes up after the third confirm's pause. The floor then drops its remaining turns
    // after three skills and three confirms but still heals, and 1 to 2 is a single floor.
    if (items.size() >= 2 && items[items.size() - 2] == kConfirmF && ++confirms == 3) battleOver = true;
  });
  click("暗黑_开始");
  EXPECT_EQ(trace.items(), (Items{enterF("02", "000C392F"), pause(500), kStartF, pause(500), skillF(1, "01B7"),
                                  pause(500), kConfirmF, pause(500), skillF(1, "01B7"), pause(500), kConfirmF,
                                  pause(500), skillF(1, "01B7"), pause(500), kConfirmF, pause(500), kVipHealF,
                                  pause(100)}));
  battleOver = false;
}

// Nothing goes out for a start that would make a malformed frame: too many floors, a floor
// whose id does not fit its byte, or no chosen skill (none checked, or the bag not read).
TEST_F(DarkPrison, RefusedStartsSendNothing) {
  struct Row {
    const char* name;
    const char* from;
    const char* to;
    std::function<void()> setUp;
    const char* status;
  };
  // The rows run in order against shared controls. 1 to 7 is six floors, one too many, and floor
  // 210 would need id 256. The bag row ticks 二号技能 again because the row before unticked it, then
  // resets the pet state so no skill is known.
  const Row rows[] = {
      {"six floors", "1", "7", [] {}, kTooManyFloors},
      {"floor 210", "210", "212", [] {}, kFloorOutOfRange},
      {"floor 0", "0", "3", [] {}, kFloorOutOfRange},
      {"negative floors", "-8", "-5", [] {}, kFloorOutOfRange},
      {"no skill checked", "1", "2", [] { mainForm().setChecked("二号技能", false); }, kNoSkillTickedText},
      {"bag not read", "1", "2",
       [] {
         mainForm().setChecked("二号技能", true);
         petState().reset();
       },
       kNoSkillText},
  };
  trace.attach();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    mainForm().setText("暗黑_1", r.from);
    mainForm().setText("暗黑_2", r.to);
    // setUp runs after the floor texts are set and before the click.
    r.setUp();
    click("暗黑_开始");
    EXPECT_EQ(pane(1), r.status);
    EXPECT_TRUE(mainForm().enabled("暗黑_开始"));
  }
  // Checked once after all rows: no refused start sent a frame or a dark_cage request.
  EXPECT_TRUE(trace.items().empty());
  EXPECT_TRUE(darkCageRequests().empty());
}

}  // namespace
}  // namespace jc::testing
