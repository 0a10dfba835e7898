// The battle script notation: faults reported with their position, the exact frames and
// pauses of scripts from the battle loop tables, the interval read at each use, and the
// battleOver exits against the stand-in's battle reports.
#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>

#include "battle/loop.h"
#include "battle/script.h"
#include "harness.h"

namespace jc::testing {
namespace {

TEST(ScriptParse, FaultsReportTheirColumn) {
  struct Case {
    const char* text;
    std::size_t column;
  };
  const Case cases[] = {
      {"E(02,0001ACE)/", 6},           // id one digit short
      {"E(2,0001ACE8)", 3},            // kind one digit short
      {"E(02 0001ACE8)", 5},           // no comma
      {"K7:012E", 2},                  // no pet 7
      {"K1:012", 4},                   // skill id one digit short
      {"W1>", 4},                      // nobody brought in
      {"C/ X/", 4},                    // unknown token
      {"C·", 3},                       // dot without a number
      {"S·500 K1:017E··500", 15},      // columns count characters, not bytes
      {"[C/ S/", 7},                   // bracket never closed
      {"[C/]≤8", 7},                   // "*" missing
      {"[C/]", 5},                     // bracket without repetition
      {"C/ ]", 4},                     // closing a bracket never opened
      {"[C/]×", 6},                    // count missing
      {"E(02,{id)", 6},                // variable not closed
      {"\"no end", 1},                 // message not closed
      {"C/ F(9527000000032282,00000041000000030880)", 4},  // body of 2 bytes, length says 3
  };
  for (const Case& c : cases) {
    try {
      Script::parse(c.text);
      ADD_FAILURE() << "parsed: " << c.text;
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.column(), c.column) << c.text << " → " << e.what();
      EXPECT_NE(std::string(e.what()).find("column " + std::to_string(c.column)), std::string::npos);
    }
  }
}

// Nesting is bounded (each level recurses in parsing, binding and running) and the sizes of
// deep repetitions stop at their maximum instead of overflowing.
TEST(ScriptParse, NestingAndSizesAreBounded) {
  auto nested = [](int depth) {
    std::string text(std::size_t(depth), '[');
    text += "C";
    for (int i = 0; i < depth; ++i) text += "]×1";
    return text;
  };
  EXPECT_EQ(Script::parse(nested(kMaxScriptDepth)).bind().frameCount(), 1u);
  for (int depth : {kMaxScriptDepth + 1, 2000}) {
    try {
      Script::parse(nested(depth));
      ADD_FAILURE() << "parsed " << depth << " levels";
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.column(), std::size_t(kMaxScriptDepth + 1)) << e.what();  // the first '[' too deep
    }
  }

  const BoundScript pauses = Script::parse("[[R·100000000]×100000000]×100000000").bind();
  EXPECT_EQ(pauses.fixedPauseMs(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(pauses.frameCount(), std::size_t(10'000'000'000'000'000));
  const BoundScript frames = Script::parse("[[[R]×100000000]×100000000]×100000000").bind();
  EXPECT_EQ(frames.frameCount(), std::numeric_limits<std::size_t>::max());
  EXPECT_EQ(Script::parse("[R·3 C·4]×5").bind().fixedPauseMs(), 35);
}

TEST(ScriptParse, VariablesThatDoNotFitFailBeforeAnythingIsSent) {
  const Script s = Script::parse("E(02,{id})/ K1:{skill}/ [C/]×{n}");
  EXPECT_EQ(s.variables(), (std::vector<std::string>{"id", "n", "skill"}));
  struct Case {
    ScriptVars vars;
    std::size_t column;
  };
  const Case cases[] = {
      {{{"skill", "01B7"}, {"n", "1"}}, 6},                     // id missing
      {{{"id", "0001ACE8"}, {"skill", ""}, {"n", "1"}}, 16},    // empty skill (no first pet)
      {{{"id", "0001ACE8"}, {"skill", "1B7"}, {"n", "1"}}, 16}, // too short
      {{{"id", "0001ACEG"}, {"skill", "01B7"}, {"n", "1"}}, 6}, // not hex
      {{{"id", "0001ACE8"}, {"skill", "01B7"}, {"n", "x"}}, 30},
      {{{"id", "0001ACE8"}, {"skill", "01B7"}, {"n", "100000001"}}, 30},  // above the bound
  };
  for (const Case& c : cases) {
    std::vector<std::string> sent;
    ScriptRun how;
    how.uinHex = kUin;
    how.send = [&](std::string_view f) { sent.emplace_back(f); };
    how.pause = [&](int64_t ms) { sent.push_back(pause(int(ms))); };
    try {
      runScript(s, how, c.vars);
      ADD_FAILURE() << "ran with a bad variable";
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.column(), c.column) << e.what();
    }
    EXPECT_TRUE(sent.empty());
  }
}

// Scripts from the battle loop tables with the frames and pauses they must produce.
TEST(ScriptRunTable, FramesAndPausesExactly) {
  struct Case {
    const char* name;
    const char* script;
    ScriptVars vars;
    int interval;
    std::vector<std::string> expected;
  };
  const std::string K2_012E = skillF(2, "012E");
  std::vector<std::string> turtle = {enterF("02", "00027740"), pause(500), kStartF, pause(500),
                                     skillF(1, "011F"), pause(500), kConfirmF, pause(500),
                                     swapInF(1, 2), pause(500), kConfirmF, pause(500),
                                     skillF(2, "017B"), pause(500), kConfirmF, pause(500),
                                     skillF(2, "0059"), pause(500), kRefreshF, pause(500),
                                     kConfirmF, pause(500), skillF(2, "0059"), pause(500),
                                     kConfirmF, pause(500), skillF(2, "0059"), pause(500)};
  std::vector<std::string> dragon = {enterF("02", "0002803C"), pause(400), kStartF, pause(280)};
  for (int i = 0; i < 3; ++i)
    dragon.insert(dragon.end(), {skillF(1, "01D9"), pause(280), kConfirmF, pause(280)});
  dragon.insert(dragon.end(), {swapInF(1, 2), pause(280), skillF(2, "0220"), pause(280), kConfirmF,
                               pause(280), skillF(2, "0220"), pause(280), kConfirmF, pause(280),
                               skillF(2, "020B"), pause(280)});
  std::vector<std::string> boss = {enterF("02", "0001A25C"), pause(700), kStartF, pause(700)};
  for (int i = 0; i < 3; ++i) boss.insert(boss.end(), {skillF(1, "01F9"), pause(700), kConfirmF, pause(700)});
  boss.push_back(skillF(1, "01F9"));  // no pause after the last skill
  std::vector<std::string> ladon = {enterF("07", "0002EBA8"), pause(600), kStartF, pause(600),
                                    skillF(1, "017E"), pause(600)};
  for (int i = 0; i < 4; ++i) ladon.insert(ladon.end(), {kConfirmF, pause(500), skillF(1, "017E"), pause(500)});

  const Case cases[] = {
      {"pet proxy 1", "E(02,0001ACE8)/ S/ W1>2/ C/ K2:012E/ C/ K2:012E/ C/ K2:012E", {}, 600,
       {enterF("02", "0001ACE8"), pause(600), kStartF, pause(600), swapInF(1, 2), pause(600), kConfirmF,
        pause(600), K2_012E, pause(600), kConfirmF, pause(600), K2_012E, pause(600), kConfirmF, pause(600),
        K2_012E}},
      {"coin turtle 1 (R)",
       "E(02,00027740)·500 S·500 K1:011F·500 C·500 W1>2·500 C·500 K2:017B·500 C·500 K2:0059·500 "
       "R·500 C·500 K2:0059·500 C·500 K2:0059·500",
       {}, 0, turtle},
      {"coin dragon king (×3)",
       "E(02,0002803C)·400 S·280 [K1:01D9·280 C·280]×3 W1>2·280 K2:0220·280 C·280 K2:0220·280 C·280 "
       "K2:020B·280",
       {}, 0, dragon},
      {"boss farming, T = 3", "E(02,{id})/ S/ [K1:{code}/ C/]×{T} K1:{code}",
       {{"id", "0001A25C"}, {"code", "01F9"}, {"T", "3"}}, 700, boss},
      {"brave boss Ladon", "E(07,0002EBA8)/ S/ K1:017E/ [C·500 K1:017E·500]×4", {}, 600, ladon},
      {"×0 sends nothing", "E(02,0001ACE8)/ [C/ K2:012E/]×0 S", {}, 100,
       {enterF("02", "0001ACE8"), pause(100), kStartF}},
      {"dark prison floor", "E(02,000C39{g})·500 S·500", {{"g", "2f"}}, 0,
       {enterF("02", "000C392F"), pause(500), kStartF, pause(500)}},
      {"barrier stage frames", "F(9527000000032282,000000410000000208{L})·600 F(9527000000032282,000000410000000308{M}01)·600",
       {{"L", "7F"}, {"M", "80"}}, 0,
       {fr("9527000000032282", "000000410000000208" "7F"), pause(600),
        fr("9527000000032282", "000000410000000308" "80" "01"), pause(600)}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    ScriptRun how;
    how.uinHex = kUin;
    how.interval = [&] { return int64_t(c.interval); };
    how.send = [&](std::string_view f) { got.emplace_back(f); };
    how.pause = [&](int64_t ms) { got.push_back(pause(int(ms))); };
    runScript(Script::parse(c.script), how, c.vars);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// "/" reads the loop's interval control at every use: a change during the run shows at once.
class ScriptOnClock : public BattleFixture {};

TEST_F(ScriptOnClock, IntervalReadAnewAtEachUse) {
  mainForm().setText("智能间隔", "600");
  BattleLoop loop;
  loop.intervalControl = "智能间隔";
  trace.attach([](int64_t ms) { mainForm().setText("智能间隔", std::to_string(ms - 200)); });
  BattleContext(loop, kUin, 1).run(Script::parse("E(02,000236CC)/ S/ W1>2/ [C/ K2:012E/]×2"));
  EXPECT_EQ(trace.items(),
            (std::vector<std::string>{enterF("02", "000236CC"), pause(600), kStartF, pause(400), swapInF(1, 2),
                                      pause(200), kConfirmF, pause(0), skillF(2, "012E"), pause(0), kConfirmF,
                                      pause(0), skillF(2, "012E"), pause(0)}));
}

// battleOver is set by the stand-in's battle reports, which arrive on this thread while the
// script runs on a worker; each pause after a report-bearing frame waits for that report.
class ScriptAgainstStandIn : public BattleFixture {
 protected:
  // Runs `text` on a worker; returns the frames sent (pauses left out).
  std::vector<std::string> runWithReports(const char* text, int battleTurns) {
    standin::Scenario s;
    s.battleTurns = battleTurns;
    link = std::make_unique<StandInLink>(s);
    EXPECT_TRUE(link->connect());
    const Script script = Script::parse(text);
    std::atomic<int> skills{0};
    std::atomic<bool> lastWasStart{false};
    std::atomic<bool> stuck{false};
    std::vector<std::string> frames;
    std::mutex m;
    setSendObserver([&](std::string_view hex) {
      std::lock_guard lock(m);
      frames.emplace_back(hex);
      lastWasStart = hex.starts_with("95270000000B0002");
      if (hex.starts_with("95270000000B0003") && hex.substr(40, 2) == "01") ++skills;
    });
    clock().setPauseObserver([&](int64_t) {
      if (onGuiThread()) return;  // the log-in's follow-ups, not the script
      auto wait = [&](bool want) {
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (battleOver != want)
          if (std::chrono::steady_clock::now() > end) return void(stuck = true);
          else std::this_thread::sleep_for(1ms);
      };
      if (lastWasStart) wait(false);  // "进入战斗状态"
      else if (skills == battleTurns) wait(true);  // the result follows this skill
    });
    battleOver = true;  // left over from an earlier battle
    std::atomic<bool> done{false};
    std::thread worker([&] {
      ScriptRun how;
      how.uinHex = kUin;
      how.interval = [] { return int64_t(600); };
      runScript(script, how);
      done = true;
    });
    EXPECT_TRUE(pumpUntil([&] { return done.load(); }, 20000));
    worker.join();
    Trace::detach();
    EXPECT_FALSE(stuck) << "a battle report never came";
    std::lock_guard lock(m);
    return frames;
  }

  std::unique_ptr<StandInLink> link;
};

TEST_F(ScriptAgainstStandIn, AtMostRepeatsLeaveWhenTheBattleEnds) {
  struct Case {
    const char* script;
    int battleTurns;
    int confirms;  // C frames sent = repetitions
    bool over;     // battleOver at the end
  };
  const Case cases[] = {
      {"E(02,0001B1FC)/ S/ W1>2/ [C/ K2:01B7/]≤8*", 3, 3, true},    // won on the third skill
      {"E(02,0001B1FC)/ S/ W1>2/ [C/ K2:01B7/]≤8*", 20, 8, false},  // never over: all eight
      {"E(02,0001B1FC)/ S/ [C/ K2:01B7/]×5", 2, 5, true},           // ×n ignores the flag
      {"E(01,00000032)/ S/ K1:012E/ [C·400 K1:012E·400]?", 1, 0, true},  // over: skipped
      {"E(01,00000032)/ S/ K1:012E/ [C·400 K1:012E·400]?", 2, 1, true},  // not over: once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const auto frames = runWithReports(c.script, c.battleTurns);
    EXPECT_EQ(std::count(frames.begin(), frames.end(), kConfirmF), c.confirms);
    EXPECT_EQ(frames.front().substr(0, 16), "95270000000B0001");
    EXPECT_EQ(battleOver.load(), c.over);
    link.reset();
  }
}

}  // namespace
}  // namespace jc::testing
