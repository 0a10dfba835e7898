// Scheduled routines in the whole program against the stand-in: tasks from --schedule and from
// the window, fired by the program's clock and by log-ins, seen in what the stand-in received
// and in the status lines the program printed.
#include <gtest/gtest.h>

#include <thread>

#include "program_run.h"

namespace jc {
namespace {

class ScheduleE2E : public ProgramRun {
 protected:
  // Writes `schedule.ini` into the test's folder and returns the two arguments to append to
  // `run`'s extras. `dir` is set only by `start()`, so this must be called after it.
  QStringList scheduleFile(const std::string& ini) {
    std::ofstream(dir / "schedule.ini") << ini;
    return {"--schedule", QString::fromStdString((dir / "schedule.ini").string())};
  }
  std::size_t requests(const std::string& prefix) {
    std::size_t n = 0;
    for (const auto& e : server->events())
      if (e.kind == standin::Event::Kind::Http && e.target.rfind(prefix, 0) == 0) ++n;
    return n;
  }
  // The search restarts one character after each match, so overlapping matches are all counted:
  // "aa" occurs twice in "aaa".
  static std::size_t count(const std::string& out, const std::string& text) {
    std::size_t n = 0;
    for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
  }
};

// Two tasks share the 09:00 minute, and a log-in task names an unknown action. That task is still
// listed, as row 2, but marked unusable, and it never starts.
TEST_F(ScheduleE2E, DailyTasksRunAtTheirMinuteOneAfterTheOther) {
  start();
  const QStringList extra = scheduleFile(
      "[collect]\ntrigger=daily 09:00\naction=一键取物\n"
      "[daily list]\ntrigger=daily 09:00\naction=日常列表\n"
      "[broken]\ntrigger=login\naction=飞天遁地\n");
  // The clock is set to 08:59:00, so after the 55 s wait it is still before 09:00 and nothing may
  // have started. The next 10 s cross into 09:00.
  const Outcome r = run(std::string(kLoggedIn) + R"(tick 一键挖矿
localtime "2024-03-01 08:59:00"
wait 55000
assert not 状态条1 paneshowed 1 "计划任务：一键取物 开始"
wait 10000
waitfor 60000 状态条1 paneshowed 1 "计划任务：日常列表 完成"
click 计划任务
form 计划任务
assert 计划列表 rows 3
assert 计划列表 cell 2 5 "不可用:未知操作:飞天遁地"
print 计划列表
)",
                        extra + QStringList{"--time-scale", "0", "--local-time", "2024-03-01 08:50:00"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // The collection's requests were made, at 09:00: its run started in that minute.
  EXPECT_EQ(requests("/cgi-bin/mining?cmd=2&type="), 3u);
  EXPECT_NE(r.out.find("03-01 09:00-"), std::string::npos) << r.out;
  // The tasks are ordered by where their status lines appear in stdout. A missing `collectStart`
  // is `npos` and fails the first comparison.
  const auto collectStart = r.out.find("计划任务：一键取物 开始"), collectEnd = r.out.find("计划任务：一键取物 完成"),
             listStart = r.out.find("计划任务：日常列表 开始");
  ASSERT_NE(listStart, std::string::npos) << r.out;
  EXPECT_LT(collectStart, collectEnd);
  EXPECT_LT(collectEnd, listStart) << "one after the other";
  EXPECT_EQ(count(r.out, "飞天遁地 开始"), 0u);
  // Each run is kept in the account's statistics too.
  const std::string csv = (dir / "runs.csv").string();
  // The same XDG folders are used, so `--stats-csv` exports the statistics the run just wrote. The
  // CSV lies in `dir` and goes with `TearDown`.
  ASSERT_EQ(command({"--stats-csv", QString::fromStdString(csv)}).code, 0);
  std::ifstream in(csv, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find(",任务,一键取物,完成,"), std::string::npos) << text;
  EXPECT_NE(text.find(",任务,日常列表,完成,"), std::string::npos) << text;
}

// The task comes due two seconds after smart levelling has started. It must report that it is
// waiting for the battle to end, and it may start only after the stop.
TEST_F(ScheduleE2E, ATaskWaitsForThePlayersSmartLevellingThenRuns) {
  start();
  const QStringList extra = scheduleFile("[collect]\ntrigger=daily 09:00\naction=一键取物\ntimeout=30\n");
  const Outcome r = run(std::string(kLoggedIn) + R"(waitfor 10000 一号技能 text "寒冰箭"
click 开始刷级
waitfor 20000 状态条1 paneshowed 1 "智能刷怪中"
localtime "2024-03-01 08:59:58"
waitfor 20000 状态条1 paneshowed 1 "计划任务：一键取物 等待战斗结束"
assert 开始刷级 disabled
click 停止刷级
waitfor 30000 状态条1 paneshowed 1 "计划任务：一键取物 完成"
assert 状态条1 paneshowed 1 "智能刷级已经停止..."
)",
                        extra + QStringList{"--time-scale", "0.05"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // The order is judged by position in stdout: the levelling's closing line must come before the
  // task's start line.
  const auto stopped = r.out.find("智能刷级已经停止"), started = r.out.find("计划任务：一键取物 开始");
  ASSERT_NE(started, std::string::npos) << r.out;
  EXPECT_LT(stopped, started) << "the collection began only after the battles ended";
}

// A 600-round mini-game loop with `timeout=1` cannot finish in time, so the run ends only through
// the time-out.
TEST_F(ScheduleE2E, ALoopThatDoesNotEndIsStoppedAtItsTimeOut) {
  start();
  const QStringList extra = scheduleFile("[games]\ntrigger=firstlogin\naction=刷小游戏\nparam=600\ntimeout=1\n");
  // The task starts with the log-in, so "登录成功" is soon overwritten: seen, not waited for.
  const Outcome r = run(R"(waitfor 30000 @main visible
form main
waitfor 30000 状态条1 paneshowed 1 "计划任务：刷小游戏 超时停止"
assert 开始刷小游戏 enabled
assert 停止刷小游戏 disabled
)",
                        extra + QStringList{"--time-scale", "0.05"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // Started, stopped through its stop button (the loop's own closing line), then reported.
  const auto started = r.out.find("计划任务：刷小游戏 开始"), stopped = r.out.find("刷小游戏已经停止"),
             reported = r.out.find("计划任务：刷小游戏 超时停止");
  ASSERT_NE(stopped, std::string::npos) << r.out;
  EXPECT_LT(started, stopped);
  EXPECT_LT(stopped, reported);
}

TEST_F(ScheduleE2E, LogInTasksRunAfterEachLogInFirstLogInOnce) {
  start();
  const QStringList extra = scheduleFile(
      "[every]\ntrigger=login\naction=日常列表\n"
      "[first]\ntrigger=firstlogin\naction=一键取物\n");
  Outcome r;
  std::thread program([&] {
    r = run(R"(waitfor 30000 @main visible
form main
tick 自动_连接
waitfor 30000 状态条1 paneshowed 1 "计划任务：一键取物 完成"
waitfor 30000 状态条1 paneshowed 1 "正在重新连接中..." 4
waitfor 30000 状态条1 paneshowed 1 "计划任务：日常列表 完成" 5
wait 2000
)",
            extra + QStringList{"--time-scale", "0.05"});
  });
  // Counts key fetches by target alone, whatever the event kind.
  auto keyRequests = [](const std::vector<standin::Event>& events) {
    int n = 0;
    for (const auto& e : events)
      if (e.target.rfind("/fcgi-bin/login2", 0) == 0) ++n;
    return n;
  };
  // The first log-in frame, then at least two key fetches (the log-in's and the collection's),
  // show that the first log-in's tasks are under way.
  ASSERT_TRUE(server->waitFor([&](const auto& ev) { return loginFrames(ev) == 1; }, std::chrono::seconds(30)));
  // The collection, the last of the first log-in's tasks, begins by fetching fresh keys.
  ASSERT_TRUE(server->waitFor([&](const auto& ev) { return keyRequests(ev) >= 2; }, std::chrono::seconds(30)));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // `自动_连接` was ticked by the script, so the program logs in again. The `login` task then runs a
  // second time, and the `firstlogin` task does not.
  server->closeConnections();
  EXPECT_TRUE(server->waitFor([&](const auto& ev) { return loginFrames(ev) == 2; }, std::chrono::seconds(30)));
  program.join();
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(count(r.out, "计划任务：日常列表 完成"), 2u) << r.out;
  EXPECT_EQ(count(r.out, "计划任务：一键取物 完成"), 1u) << r.out;
}

// The tasks are created and edited in the schedule window, and the profile they are saved in is
// reused by the second run. Both runs use this test's XDG folders.
TEST_F(ScheduleE2E, TasksMadeInTheWindowRunAndSurviveARestart) {
  start();
  Outcome r = run(std::string(kLoggedIn) + R"(click 计划任务
form 计划任务
assert 计划列表 rows 0
click 添加计划
assert @计划编辑 visible
form 计划编辑
select 触发 每隔
set 时间 30
select 操作 日常列表
click 确定
assert @计划编辑 gone
form 计划任务
assert 计划列表 cell 0 1 "每隔 30 分钟"
assert 计划列表 cell 0 2 "日常列表"
assert 计划列表 rowticked 0
click 添加计划
form 计划编辑
select 触发 登录后
select 操作 智能刷级
click 确定
assertbox "计划无法使用:参数须为战斗场数"
set 参数 20
click 确定
form 计划任务
assert 计划列表 cell 1 3 "20"
click 添加计划
form 计划编辑
select 触发 每天
set 时间 "07:30,19:00"
select 操作 钻石任务
click 确定
form 计划任务
assert 计划列表 rows 3
row 计划列表 1
click 修改计划
form 计划编辑
assert 参数 text "20"
select 操作 一键取物
set 参数 ""
click 确定
form 计划任务
assert 计划列表 cell 1 2 "一键取物"
untickrow 计划列表 1
row 计划列表 2
click 删除计划
assert 计划列表 rows 2
wait 1800000
waitfor 30000 状态条1 paneshowed 1 "计划任务：日常列表 完成"
wait 1800000
wait 1000
)",
                  {"--time-scale", "0", "--local-time", "2024-03-01 10:00:00"});
  // The two 1800000 ms waits each reach a 30-minute mark, giving two runs of the interval task.
  // The edited row was unticked, so `一键取物` never ran.
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(count(r.out, "计划任务：日常列表 完成"), 2u) << "at 30 and 60 minutes";
  EXPECT_EQ(count(r.out, "计划任务：一键取物"), 0u);

  // A fresh process on the same settings must list the two remaining tasks with the same triggers,
  // actions and ticks. The unticked log-in task stays idle through the log-in.
  r = run(std::string(kLoggedIn) + R"(click 计划任务
form 计划任务
assert 计划列表 rows 2
assert 计划列表 cell 0 1 "每隔 30 分钟"
assert 计划列表 cell 1 1 "登录后"
assert 计划列表 cell 1 2 "一键取物"
assert not 计划列表 rowticked 1
assert 计划列表 cell 1 4 "未启用"
wait 5000
assert not 状态条1 paneshowed 1 "计划任务：一键取物"
)",
          {"--time-scale", "0", "--local-time", "2024-03-01 10:00:00"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
}

// The packet file holds one frame with its delay. The `,3` in the task's parameter asks for three
// passes, checked below as three frames with that head.
TEST_F(ScheduleE2E, APacketFileAndADriverScriptRunAsTasks) {
  start();
  std::ofstream(dir / "list.ini") << "[霁川WPE封包]=1\r\n95270000000B000200ABCDEF000000000000000400000000,100";
  // A driver script run as a task must reach the main form's controls. The third task points at a
  // file that does not exist and must fail with its message.
  std::ofstream(dir / "routine.txt") << "form main\nset 发送封包次数 9\nassert 发送封包次数 text 9\n";
  const QStringList extra = scheduleFile("[send]\ntrigger=firstlogin\naction=发送封包文件\nparam=" +
                                         (dir / "list.ini").string() + ",3\n[script]\ntrigger=firstlogin\naction=运行脚本\nparam=" +
                                         (dir / "routine.txt").string() + "\n[missing]\ntrigger=firstlogin\naction=运行脚本\nparam=" +
                                         (dir / "none.txt").string() + "\n");
  const Outcome r = run(R"(waitfor 30000 @main visible
form main
waitfor 30000 状态条1 paneshowed 1 "计划任务：运行脚本 失败:脚本无法读取"
assert 发送封包次数 text "9"
assert 状态条1 paneshowed 1 "恭喜你！成功载入封包"
assert 状态条1 paneshowed 1 "计划任务：发送封包文件 完成"
assert 状态条1 paneshowed 1 "计划任务：运行脚本 完成"
)",
                        extra + QStringList{"--time-scale", "0.05"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  std::size_t sent = 0;
  for (const std::string& f : frames())
    if (f.rfind("95270000000B0002", 0) == 0) ++sent;
  EXPECT_EQ(sent, 3u) << "three passes of the one frame";
}

// `quit` comes while the mini-game task is running. The program must press that loop's stop button
// before it exits.
TEST_F(ScheduleE2E, TheProgramsEndStopsTheRunningTask) {
  start();
  const QStringList extra = scheduleFile("[games]\ntrigger=firstlogin\naction=刷小游戏\nparam=600\n");
  const Outcome r = run(R"(waitfor 30000 @main visible
form main
waitfor 30000 状态条1 paneshowed 1 "计划任务：刷小游戏 开始"
waitfor 10000 停止刷小游戏 enabled
quit
)",
                        extra + QStringList{"--time-scale", "0.05"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // Its stop button was pressed on the way out.
  EXPECT_NE(r.out.find("正在停止刷小游戏,请稍后..."), std::string::npos) << r.out;
}

// Auto-connect is not ticked here, so closing the connections ends the game. The running task must
// be stopped and reported as stopped by the disconnect.
TEST_F(ScheduleE2E, ALostConnectionStopsTheRunningTask) {
  start();
  const QStringList extra = scheduleFile("[games]\ntrigger=firstlogin\naction=刷小游戏\nparam=600\n");
  Outcome r;
  std::thread program([&] {
    r = run(R"(waitfor 30000 @main visible
form main
waitfor 30000 状态条1 paneshowed 1 "计划任务：刷小游戏 开始"
waitfor 30000 状态条1 paneshowed 1 "计划任务：刷小游戏 连接断开,已停止"
assert 开始刷小游戏 enabled
)",
            extra + QStringList{"--time-scale", "0.05"});
  });
  // The mini-games have begun once the game's entry frame arrives.
  EXPECT_TRUE(server->waitFor([](const auto& ev) {
    for (const auto& e : ev)
      if (e.kind == standin::Event::Kind::Frame && e.data.rfind("9527000000030025", 0) == 0) return true;
    return false;
  }, std::chrono::seconds(30)));
  // The short pause after the entry frame lets the loop settle before the connection drops.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  server->closeConnections();
  program.join();
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const auto lost = r.out.find("与服务器断开连接！"), stopping = r.out.find("正在停止刷小游戏,请稍后...");
  ASSERT_NE(stopping, std::string::npos) << r.out;
  // The disconnect message must come before the stop line, showing the stop was caused by the lost
  // connection.
  EXPECT_LT(lost, stopping);
}

}  // namespace
}  // namespace jc
