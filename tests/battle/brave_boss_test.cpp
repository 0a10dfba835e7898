// Brave-boss farming: each boss's battle as frames and pauses, the count that ends a run by
// itself with the stop button left on, and the stop request.
#include <algorithm>

#include "battle/loop.h"
#include "harness.h"

namespace jc::testing {
namespace {

// Each run ends once the form shows the brave-boss stop status.
class BraveBoss : public BattleFixture {
 protected:
  bool ended() { return BattleFixture::ended("刷勇者BOSS已经停止"); }
};

// Takes the left list by value, so chains such as `k(...) + c(...)` build a fresh list without
// touching their operands.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One battle of every boss, with `勇者间隔` at 650 for each "/".
TEST_F(BraveBoss, EveryBossFightsItsScript) {
  // The pause sent after each "/" step, matching the 勇者间隔 of 650 set below.
  const std::string iv = pause(650);
  // `k` is a skill of a pet followed by a pause, `c` is a confirm, and `w` is a swap of pet 1 for
  // pet 2.
  auto k = [&](int pet, const char* s, std::string after) { return std::vector<std::string>{skillF(pet, s), after}; };
  auto c = [](std::string after) { return std::vector<std::string>{kConfirmF, after}; };
  auto w = [](std::string after) { return std::vector<std::string>{swapInF(1, 2), after}; };
  const std::string none;  // no pause after the last frame
  // Removes every empty string, so a script ending in `none` finishes on its frame, while one
  // ending in `iv` keeps that trailing pause.
  auto last = [](std::vector<std::string> v) {  // drops the empty pause of a last frame
    v.erase(std::remove(v.begin(), v.end(), std::string()), v.end());
    return v;
  };
  // A fixed 500 ms pause, independent of the interval, used by the slower scripts.
  const std::string p500 = pause(500);
  struct Row {
    const char* id;
    const char* status;
    std::vector<std::string> fight;
  };
  const auto twoSame = [&](const char* s) { return k(1, s, iv) + c(iv) + k(1, s, none); };
  const auto threeSame = [&](const char* s, std::string end) {
    return k(1, s, iv) + c(iv) + k(1, s, iv) + c(iv) + k(1, s, end);
  };
  // Like `twoSame`, but the third skill and the confirm after it are each followed by 500 ms
  // instead of the interval.
  const auto slowThird = [&](const char* s) { return k(1, s, iv) + c(iv) + k(1, s, p500) + c(p500) + k(1, s, none); };
  // Pet 1 uses three skills, pet 2 is swapped in, and pet 2 uses two; two bosses then add one
  // closing skill of pet 2.
  const auto pets12 = k(1, "0162", iv) + c(iv) + k(1, "0159", iv) + c(iv) + k(1, "0159", iv) + c(iv) + w(iv) + c(iv) +
                      k(2, "017B", iv) + c(iv) + k(2, "017E", iv) + c(iv);
  const Row rows[] = {
      {"0002E6F8", "次刷赫拉中...", twoSame("012E")},
      {"0002E75C", "次刷塞壬中...", twoSame("01F9")},
      {"0002E7C0", "次刷伏尔坎中...", slowThird("0200")},
      {"0002E824", "次刷图瑞斯中...", slowThird("0200")},
      {"0002E888", "次刷阿瑞斯中...", twoSame("017E")},
      {"0002E8EC", "次刷妮姆芙中...", slowThird("01F9")},
      {"0002E950", "次刷贝斯特中...", threeSame("0200", none)},
      {"0002E9B4", "次刷赫斯提亚中...", threeSame("0200", iv)},
      {"0002EA18", "次艾拉诺刷中...", threeSame("012E", none)},
      {"0002EA7C", "次哈迪斯刷中...", k(1, "0200", iv) + c(p500) + k(1, "0200", p500) + c(p500) + k(1, "0200", none)},
      {"0002EAE0", "次刷索尔中...", threeSame("00CB", none)},
      {"0002EB44", "次涅普顿刷中...", threeSame("01F9", none)},
      {"0002EBA8", "次刷拉东中...",
       k(1, "017E", iv) + c(p500) + k(1, "017E", p500) + c(p500) + k(1, "017E", p500) + c(p500) +
           k(1, "017E", p500) + c(p500) + k(1, "017E", p500)},
      {"0002EC0C", "次刷塔罗斯中...",
       k(1, "037F", iv) + c(iv) + k(1, "037F", iv) + c(iv) + k(1, "037F", iv) + c(iv) + c(iv) + k(1, "037F", iv) +
           c(iv) + k(1, "012E", none)},
      {"0002EC70", "次刷哈尔皮尔中...", pets12 + k(2, "0059", none)},
      {"0002ECD4", "次刷克洛托中...", pets12 + k(2, "0059", iv)},
      {"0002ED38", "次刷克洛诺斯中...",
       k(1, "017B", iv) + c(iv) + k(1, "017E", iv) + c(iv) + k(1, "0059", iv) + c(iv) + k(1, "0059", iv) + c(iv) +
           w(iv) + k(2, "017B", iv) + c(iv) + k(2, "0059", iv) + c(iv) + k(2, "0059", iv) + c(iv) + k(2, "0059", iv)},
      {"0002ED9C", "次刷乌拉诺斯中...",
       k(1, "017B", iv) + c(iv) + k(1, "017E", iv) + c(iv) + k(1, "017E", iv) + c(iv) + k(1, "0059", iv) + c(iv) +
           w(iv) + k(2, "017B", iv) + c(iv) + k(2, "0059", iv) + c(iv) + k(2, "0059", none)},
  };
  // The table must hold exactly one row per boss in the list, in the list's order, because row i
  // is matched with item i.
  ASSERT_EQ(mainForm().get("勇者boss").items.size(), std::size(rows));
  mainForm().setText("勇者次数", "1");
  mainForm().setText("勇者间隔", "650");
  trace.attach();
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(mainForm().get("勇者boss").items[i]);
    mainForm().setSelected("勇者boss", int(i));
    // Clearing the trace and status panes per boss means each comparison sees only that boss's
    // single battle.
    trace.clear();
    clearPanes();
    click("开始刷勇者BOSS");
    ASSERT_TRUE(ended());
    const std::vector<std::string> enter = {enterF("07", r.id), iv, kStartF, iv};
    const std::vector<std::string> heal = {kVipHealF, pause(100)};
    // For 赫拉 this gives: VIP heal, 100 ms, enter "07" 0002E6F8, 650, start, 650, skill 012E, 650,
    // confirm, 650, skill 012E.
    EXPECT_EQ(trace.items(), heal + last(enter + r.fight));
    EXPECT_EQ(battleStatuses(), (std::vector<std::string>{std::string("正在第1") + r.status}));
  }
}

// A run ends by itself after `勇者次数` battles and leaves the stop button on; a stop request
// ends it after the current battle; no count, no battle. A heal (pet 1 only) before each.
TEST_F(BraveBoss, CountStopAndControls) {
  // Coin heal of pet 1, because 全局回血 is set to option 2 below.
  const std::vector<std::string> heal = {coinHealF(1), pause(100)};
  // The pauses here are 600 ms, since this test does not set 勇者间隔.
  const std::vector<std::string> hera = {enterF("07", "0002E6F8"), pause(600), kStartF,   pause(600),
                                         skillF(1, "012E"),        pause(600), kConfirmF, pause(600),
                                         skillF(1, "012E")};
  struct Row {
    const char* count;
    int stopInBattle;  // 0: never
    int battles;
    bool stopEnabledAfter;
  };
  // "3" runs 3 battles; "5" is stopped during its 2nd entry and so fights 2, leaving the stop
  // button off. "0" and "abc" fight none.
  const Row rows[] = {{"3", 0, 3, true}, {"5", 2, 2, false}, {"0", 0, 0, true}, {"abc", 0, 0, true}};
  mainForm().setSelected("全局回血", 2);
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string("count ") + r.count);
    mainForm().setText("勇者次数", r.count);
    trace.clear();
    clearPanes();
    int enters = 0;
    std::vector<bool> inputsOff;
    // Records every frame. On each battle-entry frame it also records whether all inputs are
    // disabled and the stop button is enabled, and it clicks stop on the `stopInBattle`-th entry.
    // A value of 0 never matches because `enters` starts at 1.
    setSendObserver([&](std::string_view hex) {
      trace.add(std::string(hex));
      if (!hex.starts_with("95270000000B0001")) return;
      inputsOff.push_back(!mainForm().enabled("勇者boss") && !mainForm().enabled("勇者次数") &&
                          !mainForm().enabled("勇者间隔") && !mainForm().enabled("开始刷勇者BOSS") &&
                          mainForm().enabled("停止刷勇者BOSS"));
      if (++enters == r.stopInBattle) click("停止刷勇者BOSS");
    });
    // Pauses go into the same trace, so frames and waits are checked in one sequence.
    clock().setPauseObserver([&](int64_t ms) { trace.add(pause(int(ms))); });
    click("开始刷勇者BOSS");
    ASSERT_TRUE(ended());
    std::vector<std::string> expected;
    std::vector<std::string> statuses;
    for (int b = 1; b <= r.battles; ++b) {
      expected = expected + heal + hera;
      statuses.push_back("正在第" + std::to_string(b) + "次刷赫拉中...");
    }
    EXPECT_EQ(trace.items(), expected);
    EXPECT_EQ(battleStatuses(), statuses);
    // Expects one all-disabled reading per battle fought.
    EXPECT_EQ(inputsOff, std::vector<bool>(std::size_t(r.battles), true));
    for (const char* c : {"勇者boss", "勇者次数", "勇者间隔", "开始刷勇者BOSS"}) EXPECT_TRUE(mainForm().enabled(c)) << c;
    EXPECT_EQ(mainForm().enabled("停止刷勇者BOSS"), r.stopEnabledAfter);
  }
}

}  // namespace
}  // namespace jc::testing
