// The common loop shape as the later loops use it (a row of data), and the pacing of a run on
// the real clock.
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "battle/loop.h"
#include "harness.h"

namespace jc::testing {
namespace {

class LoopShape : public BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    const std::string page = pageName("高级选择夹2", "超级代刷");
    mainForm().declare({
        {"试_开始", Kind::Button, page, "开始"},
        {"试_停止", Kind::Button, page, "停止", {}, {}, {}, false, false},
        {"试_次数", Kind::Edit, page, "3"},
        {"试_间隔", Kind::Edit, page, "600"},
    });
  }

  // A brave-boss-like row: a fixed number of battles, a heal before each, the stop button
  // left as it is at the end.
  std::shared_ptr<BattleLoop> row(const char* script) {
    auto loop = std::make_shared<BattleLoop>();
    loop->startButton = "试_开始";
    loop->stopButton = "试_停止";
    loop->inputs = {"试_次数", "试_间隔"};
    loop->disableStopAtEnd = false;
    loop->intervalControl = "试_间隔";
    loop->battleLimit = [] { return controlInt("试_次数"); };
    loop->heal = [] { return HealChoice{false, false, 1}; };
    loop->status = [](int n) { return "正在第" + std::to_string(n) + "次试打中..."; };
    loop->script = Script::parse(script);
    loop->vars = [] { return ScriptVars{{"id", "0002E6F8"}}; };
    loop->finalMessage = [](int fought) { return "试打已经停止,总共战斗" + std::to_string(fought) + "次"; };
    return loop;
  }
};

TEST_F(LoopShape, FixedCountWithAHealBeforeEachBattle) {
  mainForm().setSelected("全局回血", 2);
  std::vector<bool> inputsDuring;
  trace.attach([&](int64_t) { inputsDuring.push_back(mainForm().enabled("试_次数") || mainForm().enabled("试_开始")); });
  bindBattleLoop(runtime(), "试_开始", "试_停止", "正在停止试打,请稍后...", [this] { return row("E(07,{id})/ S/ K1:012E"); });
  click("试_开始");
  ASSERT_TRUE(ended("试打已经停止,总共战斗3次"));

  std::vector<std::string> expected;
  for (int b = 0; b < 3; ++b)
    expected.insert(expected.end(), {coinHealF(1), pause(100), enterF("07", "0002E6F8"), pause(600), kStartF,
                                     pause(600), skillF(1, "012E")});
  EXPECT_EQ(trace.items(), expected);
  std::vector<std::string> statuses;
  for (const auto& s : panes(1))
    if (s.starts_with("正在第")) statuses.push_back(s);
  EXPECT_EQ(statuses, (std::vector<std::string>{"正在第1次试打中...", "正在第2次试打中...", "正在第3次试打中..."}));
  EXPECT_EQ(inputsDuring, std::vector<bool>(inputsDuring.size(), false));
  EXPECT_TRUE(mainForm().enabled("试_开始") && mainForm().enabled("试_次数") && mainForm().enabled("试_间隔"));
  EXPECT_TRUE(mainForm().enabled("试_停止"));  // this row leaves its stop button alone
}

TEST_F(LoopShape, StopBeforeTheCountEndsAfterTheCurrentBattle) {
  mainForm().setText("试_次数", "10");
  trace.attach([&](int64_t) {
    if (panes(1).back() == "正在第2次试打中..." && mainForm().enabled("试_停止"))
      runOnGuiAndWait([] { runtime().events.dispatch(Event{kMainForm, "试_停止", EventKind::Click}); });
  });
  bindBattleLoop(runtime(), "试_开始", "试_停止", "正在停止试打,请稍后...", [this] {
    auto loop = row("E(07,{id})/ S/ K1:012E/");
    loop->disableStopAtEnd = true;
    return loop;
  });
  click("试_开始");
  ASSERT_TRUE(ended("试打已经停止,总共战斗2次")) << panes(1).back();
  EXPECT_FALSE(mainForm().enabled("试_停止"));
}

TEST_F(LoopShape, ABadVariableEndsTheRunWithItsPlaceAndFreesEverything) {
  trace.attach();
  auto loop = row("E(07,{id})/ S/ K1:{skill}");  // {skill} is never given
  startBattleLoop(loop);
  ASSERT_TRUE(pumpUntil([] { return mainForm().enabled("试_开始"); }));
  ASSERT_TRUE(pumpUntil([] { return pane(1).starts_with("战斗脚本错误"); }));
  EXPECT_NE(pane(1).find("column 19"), std::string::npos) << pane(1);
  EXPECT_EQ(trace.items(), (std::vector<std::string>{kVipHealF, pause(100)}));  // healed, nothing of the battle
  std::thread([] {
    EXPECT_TRUE(battleLock().try_lock());
    battleLock().unlock();
  }).join();
}

// The hooks later loops hang their own steps on: a refusal at the click changes nothing; a
// refusal on the worker gives the controls and the lock back and says only what it was given;
// the per-battle hook comes before the heal and the status; the last hook after the controls.
TEST_F(LoopShape, HooksRefuseOrRunAtTheirPlaces) {
  trace.attach();
  auto refusedAtClick = row("S");
  refusedAtClick->refuse = [] {
    setStatus("不行");
    return true;
  };
  startBattleLoop(refusedAtClick);
  EXPECT_EQ(runningWorkers(), 0);
  EXPECT_TRUE(mainForm().enabled("试_开始") && mainForm().enabled("试_次数"));
  EXPECT_EQ(pane(1), "不行");

  for (const std::string status : {"", "拒绝了"}) {
    setStatus("之前");
    auto refusedOnWorker = row("S");
    refusedOnWorker->atStart = [status] { return std::optional<Refused>(Refused{status}); };
    startBattleLoop(refusedOnWorker);
    ASSERT_TRUE(pumpUntil([] { return runningWorkers() == 0; }));
    EXPECT_EQ(pane(1), status.empty() ? "之前" : status);  // no final message either
    EXPECT_TRUE(mainForm().enabled("试_开始") && mainForm().enabled("试_次数"));
  }
  EXPECT_TRUE(trace.items().empty());

  mainForm().setText("试_次数", "2");
  auto hooked = row("S");
  std::vector<std::string> seen;
  hooked->beforeBattle = [&](int n) {
    seen.push_back("before " + std::to_string(n) + " traced " + std::to_string(trace.items().size()) +
                   " status " + pane(1));
  };
  hooked->afterRestore = [&](int fought) {
    seen.push_back("after " + std::to_string(fought) + (mainForm().enabled("试_开始") ? " back" : " off"));
  };
  startBattleLoop(hooked);
  ASSERT_TRUE(pumpUntil([] { return runningWorkers() == 0; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"before 1 traced 0 status 拒绝了", "before 2 traced 3 status 正在第1次试打中...",
                                            "after 2 back"}));
}

// The start hook may refresh the session keys: the battle frames carry the uin it left.
TEST_F(LoopShape, FramesCarryTheUinTheStartHookLeft) {
  trace.attach();
  mainForm().setText("试_次数", "1");
  auto loop = row("S");
  loop->heal = nullptr;
  loop->atStart = [] {
    sessionState().session.update([](Session& s) { s.uinHex = "0000002A"; });
    return std::optional<Refused>();
  };
  startBattleLoop(loop);
  ASSERT_TRUE(pumpUntil([] { return runningWorkers() == 0; }));
  EXPECT_EQ(trace.items(), std::vector<std::string>{"95270000000B0002"
                                                    "0000002A"
                                                    "000000000000000400000000"});
}

// A row that runs on the calling thread: the click returns when the run is over, no worker is
// started, and frames go out from that thread.
TEST_F(LoopShape, ARowOnTheCallingThreadRunsInsideTheClick) {
  mainForm().setText("试_次数", "2");
  std::vector<std::thread::id> senders;
  setSendObserver([&](std::string_view) { senders.push_back(std::this_thread::get_id()); });
  auto loop = row("E(07,{id})/ S");
  loop->onCallingThread = true;
  loop->takeLock = false;
  startBattleLoop(loop);
  EXPECT_EQ(runningWorkers(), 0);
  EXPECT_EQ(pane(1), "试打已经停止,总共战斗2次");
  EXPECT_EQ(senders, std::vector<std::thread::id>(6, std::this_thread::get_id()));  // 2 × (heal, enter, start)
  EXPECT_TRUE(mainForm().enabled("试_开始"));
  setSendObserver({});
}

// The final message is written before the controls come back, so a run started the moment
// they do never has its status overwritten by the old run.
TEST_F(LoopShape, FinalMessageComesBeforeTheControls) {
  std::mutex m;
  std::vector<std::string> paneWhenStartCameBack;
  bool startWasOff = false;
  const int sub = mainForm().subscribe([&](const std::string&, const std::string& control) {
    if (control != "试_开始") return;
    std::lock_guard lock(m);
    const bool on = mainForm().enabled("试_开始");
    if (!on) startWasOff = true;
    if (on && startWasOff) paneWhenStartCameBack.push_back(pane(1));
  });
  bindBattleLoop(runtime(), "试_开始", "试_停止", "正在停止试打,请稍后...", [this] { return row("E(07,{id})/ S/"); });
  click("试_开始");
  ASSERT_TRUE(ended("试打已经停止,总共战斗3次"));
  ASSERT_TRUE(pumpUntil([] { return runningWorkers() == 0; }));
  mainForm().unsubscribe(sub);
  std::lock_guard lock(m);
  EXPECT_EQ(paneWhenStartCameBack, std::vector<std::string>{"试打已经停止,总共战斗3次"});
}

// Whatever a battle throws ends that run on its worker, not the program: the error on the
// status line, the controls back, the battle lock free.
TEST_F(LoopShape, AnyFaultInABattleEndsOnlyThatRun) {
  struct Case {
    const char* name;
    std::function<void()> fault;
    std::string status;
  };
  const Case cases[] = {
      {"misnamed control", [] { (void)mainForm().text("试_没有"); }, "战斗出错:no control 试_没有 in main"},
      {"bad conversion", [] { (void)std::stoi("待读取"); }, "战斗出错:stoi"},
      {"not a std::exception", [] { throw 42; }, "战斗出错:未知错误"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trace.clear();
    trace.attach();
    auto loop = row("E(07,{id})/");
    loop->disableStopAtEnd = true;
    loop->fight = [&c](BattleContext& battle) {
      battle.run(Script::parse("S/"));
      c.fault();
    };
    startBattleLoop(loop);
    ASSERT_TRUE(pumpUntil([] { return runningWorkers() == 0; }));
    EXPECT_EQ(pane(1), c.status);
    EXPECT_EQ(trace.items(), (std::vector<std::string>{kVipHealF, pause(100), kStartF, pause(600)}));
    for (const char* control : {"试_开始", "试_次数", "试_间隔"}) EXPECT_TRUE(mainForm().enabled(control)) << control;
    EXPECT_FALSE(mainForm().enabled("试_停止"));
    std::thread([] {
      EXPECT_TRUE(battleLock().try_lock());
      battleLock().unlock();
    }).join();
  }

  // A misnamed input fails as the run starts; the inputs that exist come back all the same.
  auto loop = row("S/");
  loop->inputs = {"试_次数", "试_没有", "试_间隔"};
  startBattleLoop(loop);
  ASSERT_TRUE(pumpUntil([] { return runningWorkers() == 0; }));
  EXPECT_EQ(pane(1), "战斗出错:no control 试_没有 in main");
  EXPECT_TRUE(mainForm().enabled("试_次数") && mainForm().enabled("试_间隔") && mainForm().enabled("试_开始"));
}

// The last resort for every other worker: an exception it lets out is shown and ends only
// that thread.
TEST_F(LoopShape, AWorkerThatThrowsDoesNotEndTheProgram) {
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[] { throw std::out_of_range("no control 喊话9 in main"); }, "后台任务出错:no control 喊话9 in main"},
      {[] { throw "bare"; }, "后台任务出错:未知错误"},
  };
  for (const auto& [body, status] : cases) {
    setStatus("");
    startWorker(body);
    ASSERT_TRUE(pumpUntil([] { return runningWorkers() == 0; }));
    EXPECT_EQ(pane(1), status);
  }
}

// Real clock: oversleeping is made up by later pauses, never by more than half a pause, and a
// long stall is forgiven instead of being made up in a burst.
TEST(ScriptPacing, KeepsTheScheduleWithoutRushing) {
  clock().setReal();
  std::vector<int64_t> pauses;
  ScriptRun how;
  how.uinHex = kUin;
  int sent = 0;
  int stallMs = 0;
  how.send = [&](std::string_view) {
    if (++sent == 5) std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
  };
  clock().setPauseObserver([&](int64_t ms) { pauses.push_back(ms); });
  for (int stall : {30, 250}) {
    stallMs = stall;
    sent = 0;
    pauses.clear();
    const auto t0 = std::chrono::steady_clock::now();
    runScript(Script::parse("[C·10]×20"), how);
    const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(pauses.size(), 20u);
    EXPECT_EQ(pauses[0], 10);
    for (int64_t p : pauses) EXPECT_GE(p, 5) << "stall " << stall;
    if (stall == 30) {
      EXPECT_EQ(pauses[4], 5);        // the stall is made up ...
      EXPECT_GE(elapsed, 200.0);      // ... but the run never ends before its schedule
    } else {
      EXPECT_EQ(pauses[4], 10);       // forgiven: no burst after the stall
      EXPECT_GE(elapsed, 200.0 + stall);
    }
  }
  clock().setPauseObserver({});
}

}  // namespace
}  // namespace jc::testing
