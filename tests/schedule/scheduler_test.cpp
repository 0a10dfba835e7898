// The runner against stand-in features: buttons that behave as the real ones do (busy while
// running, a closing status, a stop button), on the virtual clock and a set local time.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/session.h"
#include "schedule/scheduler.h"
#include "shell/clock.h"
#include "support/fresh_program.h"
#include "support/pump.h"

namespace jc::schedule {
namespace {

// The fixture gives every test a fresh program with the scheduler installed, the local time fixed
// at 08:58, and four main-form buttons whose click handlers imitate the features. Each handler
// writes "start X" and, from its worker, "end X" into log. Workers and the run recorder may write
// from other threads, so log and records are only touched under mutex, and seen() and runs() hand
// back copies.
class Scheduler : public ::testing::Test {
 protected:
  void SetUp() override {
    program = freshProgram();
    installSchedule(runtime());
    // Tests that call noteLogIn without moving the clock log in at this time, which is why their
    // runs are recorded at 08:58.
    at("2024-03-01 08:58:00");
    Form& main = mainForm();
    // Ends by itself a moment after its press, saying so.
    main.declare({{"一键取物", Kind::Button, "常用操作", "一键取物"},
                  {"日常活动", Kind::Button, "常用操作", "开始操作"},
                  {"开始刷小游戏", Kind::Button, "常用操作", "开始刷小游戏"},
                  {.name = "停止刷小游戏", .kind = Kind::Button, .parent = "常用操作", .enabled = false}});
    // Both of these end by themselves (see quick), about 30 ms after their press.
    quick("一键取物", "一键取物完成");
    quick("日常活动", "日常活动完成！");
    // Runs until its stop button is pressed.
    on("开始刷小游戏", [this] {
      note("start 刷小游戏");
      // Start is disabled and stop enabled before the worker begins, so the worker's loop finds
      // stop enabled at once and keeps running.
      mainForm().setEnabled("开始刷小游戏", false);
      mainForm().setEnabled("停止刷小游戏", true);
      // The worker polls the stop button every 2 ms. Once the stop handler below disables it, the
      // worker leaves the loop, logs its end, writes the closing status and only then enables
      // start again.
      startWorker([this] {
        while (mainForm().enabled("停止刷小游戏")) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        note("end 刷小游戏");
        setStatus("刷小游戏已经停止,总共获得：");
        mainForm().setEnabled("开始刷小游戏", true);
      });
    });
    // Pressing stop only disables itself; ending the run is left to the worker's poll.
    on("停止刷小游戏", [] { mainForm().setEnabled("停止刷小游戏", false); });
    // Every finished run the scheduler reports lands in records, in the order reported.
    setRunRecorder([this](const RunRecord& r) {
      std::lock_guard lock(mutex);
      records.push_back(r);
    });
  }
  void TearDown() override {
    // Waits up to 10 s for the scheduler to be idle and every worker to return, so no worker of
    // this test touches the form after leaveProgram. A failure here is reported, not thrown, so
    // the rest of the teardown still runs.
    EXPECT_TRUE(pumpUntil([] { return idle() && runningWorkers() == 0; }, 10000));
    setRunRecorder(nullptr);
    // A null QDateTime is handed to setLocalTime in place of the fixed time set by at().
    setLocalTime(QDateTime());
    leaveProgram();
  }

  void on(const std::string& button, std::function<void()> body) {
    // The click's Event is dropped, and body is moved into the handler, so each registration owns
    // its own copy.
    runtime().events.on(kMainForm, button, EventKind::Click, [body = std::move(body)](const Event&) { body(); });
  }
  void quick(const std::string& button, const std::string& done) {
    // While its worker sleeps for 30 ms the button stays disabled, which is how the scheduler sees
    // it busy (the skip test disables 一键取物 by hand to the same effect). Afterwards the worker logs
    // its end, writes done as the status and enables the button again.
    on(button, [this, button, done] {
      note("start " + button);
      mainForm().setEnabled(button, false);
      startWorker([this, button, done] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        note("end " + button);
        setStatus(done);
        mainForm().setEnabled(button, true);
      });
    });
  }
  void note(const std::string& what) {
    std::lock_guard lock(mutex);
    log.push_back(what);
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex);
    return log;
  }
  std::vector<RunRecord> runs() {
    std::lock_guard lock(mutex);
    return records;
  }
  static void at(const char* time) { setLocalTime(parseLocalTime(time)); }
  // Builds a task from trigger and action text only: param defaults to empty, the time-out to 30
  // minutes, and nothing is parsed here.
  static Task task(const char* trigger, const char* action, const char* param = "", int timeout = 30) {
    Task t;
    t.trigger = trigger;
    t.action = action;
    t.param = param;
    t.timeoutMinutes = timeout;
    return t;
  }
  // Column 5 of a task's row shows its last result, e.g. 03-01 09:00-09:00 完成; column 4 shows the
  // next due time.
  static std::string resultCell(int row) { return runtime().model.form(kWindow).cell(kList, row, 5); }
  // Returns false after 10 s without reaching idle, so ASSERT_TRUE(settle()) stops a test that
  // hangs.
  bool settle() { return pumpUntil([] { return idle(); }, 10000); }

  FreshProgram program;
  std::mutex mutex;
  std::vector<std::string> log;
  std::vector<RunRecord> records;
};

// Both tasks share 09:00. The log shows the second task's button pressed only after the first
// one's end, not alongside it. The 日常列表 action is carried out through the 日常活动 button.
TEST_F(Scheduler, TasksDueTogetherRunOneAfterTheOtherAtTheirMinute) {
  setTasks({task("daily 09:00", "一键取物"), task("daily 09:00,21:00", "日常列表")});
  noteLogIn();
  // 08:59:59 is one second short of 09:00, so this tick must start nothing.
  at("2024-03-01 08:59:59");
  tick();
  pumpFor(100);
  EXPECT_TRUE(seen().empty()) << "nothing before 09:00";
  at("2024-03-01 09:00:00");
  tick();
  ASSERT_TRUE(settle());
  EXPECT_EQ(seen(), (std::vector<std::string>{"start 一键取物", "end 一键取物", "start 日常活动", "end 日常活动"}));
  const auto r = runs();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].action, "一键取物");
  EXPECT_EQ(r[0].start, "2024-03-01 09:00:00");
  EXPECT_EQ(r[0].result, "完成");
  EXPECT_EQ(r[1].action, "日常列表");
  EXPECT_EQ(resultCell(0), "03-01 09:00-09:00 完成");
  // After running at 09:00, row 1's next-due cell moves on to 21:00 of the same day.
  EXPECT_EQ(runtime().model.form(kWindow).cell(kList, 1, 4), "03-01 21:00");
  // The same minute seen again does not run them twice.
  tick();
  EXPECT_TRUE(settle());
  EXPECT_EQ(runs().size(), 2u);
}

TEST_F(Scheduler, IntervalsCountFromLogInAndLogInTriggersFollowEachLogIn) {
  // The firstlogin task runs on the first log-in only, so the reconnect at 09:58 adds one 日常列表
  // run, not two.
  setTasks({task("every 30", "一键取物"), task("login", "日常列表"), task("firstlogin", "日常列表")});
  noteLogIn();  // 08:58: the log-in tasks run, the interval counts from here
  ASSERT_TRUE(settle());
  EXPECT_EQ(runs().size(), 2u);
  // 09:27 is 29 minutes after 08:58, one short of the 30-minute interval; 09:28 is exactly 30
  // minutes after, and 09:58 is the next 30.
  at("2024-03-01 09:27:00");
  tick();
  ASSERT_TRUE(settle());
  EXPECT_EQ(runs().size(), 2u) << "not before 30 minutes";
  at("2024-03-01 09:28:00");
  tick();
  ASSERT_TRUE(settle());
  at("2024-03-01 09:58:00");
  tick();
  ASSERT_TRUE(settle());
  noteLogIn();  // a reconnect
  ASSERT_TRUE(settle());
  std::vector<std::string> actions;
  // substr(11, 5) cuts HH:MM out of YYYY-MM-DD HH:MM:SS, e.g. 2024-03-01 09:28:00 gives 09:28.
  for (const RunRecord& r : runs()) actions.push_back(r.action + " " + r.start.substr(11, 5));
  EXPECT_EQ(actions, (std::vector<std::string>{"日常列表 08:58", "日常列表 08:58", "一键取物 09:28", "一键取物 09:58",
                                               "日常列表 09:58"}));
}

// Start-up writes the log-in's status again after loading the question bank: only a new log-in
// reply (a reconnect's too) runs the log-in tasks.
TEST_F(Scheduler, OnlyANewLogInReplyCountsNotItsTextWrittenAgain) {
  setTasks({task("login", "日常列表")});
  auto logInReply = [] {
    // Raising the session's logIns counter is what marks a new reply; the same status text written
    // again further down comes without it.
    sessionState().session.update([](Session& s) { ++s.logIns; });
    setStatus("登录成功-VIP用户");
  };
  logInReply();
  ASSERT_TRUE(pumpUntil([this] { return runs().size() == 1; }, 10000));
  setStatus("加载题库成功,可以答题哦！");
  setStatus("登录成功-VIP用户");
  // Gives a wrongly started run time to show up before the runs are counted.
  pumpFor(300);
  ASSERT_TRUE(settle());
  EXPECT_EQ(runs().size(), 1u) << "the same text again is no log-in";
  logInReply();
  ASSERT_TRUE(pumpUntil([this] { return runs().size() == 2; }, 10000)) << "a reconnect's log-in is one";
}

TEST_F(Scheduler, ATaskThatDoesNotEndIsStoppedAtItsTimeOut) {
  // 600 minutes would let 刷小游戏 run for ten hours; the 1-minute time-out has to end it instead.
  setTasks({task("login", "刷小游戏", "600", 1)});
  noteLogIn();
  ASSERT_TRUE(pumpUntil([this] { return !seen().empty(); }));
  // On the virtual clock 59 s is still inside the minute. The next 2 s pass it, and the worker's
  // end in the log shows the stop button was disabled.
  delayMs(59000);
  pumpFor(100);
  EXPECT_EQ(seen().size(), 1u) << "still running within its minute";
  delayMs(2000);
  ASSERT_TRUE(settle());
  EXPECT_EQ(seen(), (std::vector<std::string>{"start 刷小游戏", "end 刷小游戏"}));
  ASSERT_EQ(runs().size(), 1u);
  EXPECT_EQ(runs()[0].result, "超时停止");
  // Pane 1 of the status bar shows 计划任务：, then the action and the result.
  EXPECT_EQ(mainForm().get("状态条1").items[1], "计划任务：刷小游戏 超时停止");
}

TEST_F(Scheduler, ARunForMinutesStopsThroughTheStopButton) {
  // 5分钟 gives the run 5 minutes, well inside the default 30-minute time-out, so ending it at its
  // minutes counts as 完成, not 超时停止.
  setTasks({task("login", "刷小游戏", "5分钟")});
  noteLogIn();
  ASSERT_TRUE(pumpUntil([this] { return !seen().empty(); }));
  delayMs(5 * 60000);
  ASSERT_TRUE(settle());
  ASSERT_EQ(runs().size(), 1u);
  EXPECT_EQ(runs()[0].result, "完成");
  EXPECT_EQ(seen().back(), "end 刷小游戏");
}

TEST_F(Scheduler, ABattleThePlayerRunsIsWaitedForUpToTheTimeOut) {
  setTasks({task("login", "一键取物", "", 5), task("daily 12:00", "日常列表", "", 5)});
  // holding makes the main thread wait until the player thread owns battleLock, so the log-in
  // surely finds a battle under way; release lets the lock go.
  std::atomic<bool> release{false};
  std::atomic<bool> holding{false};
  std::thread player([&] {
    std::lock_guard lock(battleLock());
    holding = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  noteLogIn();
  ASSERT_TRUE(pumpUntil([] { return mainForm().get("状态条1").items[1] == "计划任务：一键取物 等待战斗结束"; }));
  // A virtual minute of waiting, inside the 5-minute time-out, still presses nothing.
  delayMs(60000);
  pumpFor(50);
  EXPECT_TRUE(seen().empty()) << "waits while the battle lasts";
  release = true;
  player.join();
  ASSERT_TRUE(settle()) << mainForm().get("状态条1").items[1] << " " << seen().size();
  ASSERT_EQ(runs().size(), 1u);
  EXPECT_EQ(runs()[0].result, "完成");

  // A battle that outlasts the time-out: the task is skipped, saying why.
  release = false;
  holding = false;
  std::thread longer([&] {
    std::lock_guard lock(battleLock());
    holding = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // runNow(0) starts task 0 at once, while the second player thread holds the lock.
  runNow(0);
  pumpFor(50);
  // Six virtual minutes pass the 5-minute time-out while the lock is still held.
  delayMs(6 * 60000);
  EXPECT_TRUE(settle()) << mainForm().get("状态条1").items[1] << " " << seen().size() << " " << runs().size();
  release = true;
  longer.join();
  ASSERT_EQ(runs().size(), 2u);
  EXPECT_EQ(runs()[1].result, "已跳过:战斗进行中");
  // Only the first run's start and end are in the log: the skipped run pressed nothing.
  EXPECT_EQ(seen().size(), 2u);
}

TEST_F(Scheduler, AButtonAlreadyBusyIsSkippedAndUnusableTasksNeverRun) {
  // 9:99 has no valid minute, and 飞天遁地 is no known action; both show their problem in the list's
  // result column.
  std::vector<Task> tasks = {task("login", "一键取物"), task("login", "飞天遁地"), task("daily 9:99", "日常列表")};
  setTasks(tasks);
  mainForm().setEnabled("一键取物", false);  // the player's own run
  noteLogIn();
  ASSERT_TRUE(settle());
  ASSERT_EQ(runs().size(), 1u);
  EXPECT_EQ(runs()[0].result, "已跳过:一键取物正在运行");
  EXPECT_EQ(resultCell(1), "不可用:未知操作:飞天遁地");
  EXPECT_EQ(resultCell(2), "不可用:时间有误:9:99(应为HH:MM)");
  // Running the unusable task by hand adds no run record.
  runNow(1);
  EXPECT_TRUE(settle());
  EXPECT_EQ(runs().size(), 1u);
}

TEST_F(Scheduler, AStartTheFeatureTurnsDownEndsTheRunWithItsReason) {
  mainForm().declare({{"开始刷级", Kind::Button, "常用操作", "开始刷级"},
                      {.name = "停止刷级", .kind = Kind::Button, .parent = "常用操作", .enabled = false}});
  // The start handler only writes its reason as the status and never disables a button. The run's
  // result is 未开始: followed by that status text.
  on("开始刷级", [] { setStatus("首选宠物没有所选的技能,请先读取宠物信息"); });
  setTasks({task("login", "智能刷级", "20")});
  noteLogIn();
  ASSERT_TRUE(settle());
  ASSERT_EQ(runs().size(), 1u);
  EXPECT_EQ(runs()[0].result, "未开始:首选宠物没有所选的技能,请先读取宠物信息");
}

TEST_F(Scheduler, AScriptPastItsTimeOutIsStoppedInItsWait) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.filePath("routine.txt").toStdString();
  // The wait of 3,600,000 ms is an hour, far past the 1-minute time-out, and the set line after it
  // must never run.
  std::ofstream(path) << "form main\nwait 3600000\nset 时间框 after\n";
  mainForm().declare({{"时间框", Kind::Edit, "常用操作", "before"}});
  setTasks({task("login", "运行脚本", path.c_str(), 1)});
  // started is read before the log-in, so the elapsed check at the end covers the whole run.
  const int64_t started = clock().nowMs();
  noteLogIn();
  ASSERT_TRUE(settle());
  ASSERT_EQ(runs().size(), 1u);
  EXPECT_EQ(runs()[0].result, "超时停止");
  EXPECT_EQ(mainForm().text("时间框"), "before") << "the line after the wait never ran";
  EXPECT_LT(clock().nowMs() - started, 2 * 60000) << "stopped within a second of its minute, not after the hour";
}

}  // namespace
}  // namespace jc::schedule
