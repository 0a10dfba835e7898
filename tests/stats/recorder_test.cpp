// The recorder: what the features hand over reaches the file for the logged-in account, a
// battle carries the figures of its own result frame, a file that cannot serve switches
// recording off without stopping anything else, and a killed program leaves a sound file.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <algorithm>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <thread>

#include "support/fresh_program.h"
#include "shell/stats_hook.h"
#include "stats/database.h"
#include "stats/recorder.h"

namespace jc::stats {
namespace {

struct RecorderTest : ::testing::Test {
  QTemporaryDir dir;
  FreshProgram program = freshProgram();
  std::string path() const { return dir.filePath("stats.db").toStdString(); }
  void logIn(const std::string& qq) {
    sessionState().session.update([&](Session& s) { s.uin = qq; });
  }
  void TearDown() override {
    stopRecording();
    leaveProgram();
  }
};

TEST_F(RecorderTest, ResultsReachTheFileForTheLoggedInAccount) {
  ASSERT_TRUE(startRecording(path()));
  statrec::reward("小游戏", "岚朵贝", 10);  // before log-in: no account to keep it for
  logIn("10001");
  setLocalTime(QDateTime::fromString("2026-03-10T10:00:00", Qt::ISODate));

  // The first battle's result arrives while the second is fought; the second is never answered.
  const std::int64_t start = statrec::nowMs();
  statrec::battleFought("刷级", start);
  statrec::battleFought("刷级", start + 1);
  statrec::battleReport(statrec::Won, 350, 42, 1200);
  statrec::settleBattles();
  statrec::reward("小游戏", "岚朵贝", 10);
  statrec::loopRun("刷级", statrec::nowMs(), 2, "刷级已经停止");
  flush();

  Database db;
  std::string error;
  ASSERT_EQ(db.open(path(), &error), Database::Open::Ok) << error;
  const Totals t = db.totals("10001", 0, INT64_MAX);
  EXPECT_EQ(t.battles, 2);
  EXPECT_EQ(t.wins, 1);
  EXPECT_EQ(t.losses, 0);
  EXPECT_EQ(t.exp, 350);
  EXPECT_EQ(t.bei, 10);
  const std::vector<std::string> csv = db.csvLines("10001", 0, INT64_MAX);
  ASSERT_EQ(csv.size(), 4u);
  auto has = [&csv](const std::string& text) {
    return std::any_of(csv.begin(), csv.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(has(",10001,战斗,刷级,胜利,350,42,1200,"));
  EXPECT_TRUE(has(",10001,战斗,刷级,无回复,0,0,0,"));
  EXPECT_TRUE(has(",10001,循环,刷级,刷级已经停止,,,,2,"));
  // A result no loop's battle waits for (a scene fight) is no battle of the statistics.
  statrec::battleReport(statrec::Lost);
  flush();
  EXPECT_EQ(db.totals("10001", 0, INT64_MAX).battles, 2);
  EXPECT_EQ(db.accounts(), std::vector<std::string>{"10001"});
  setLocalTime(QDateTime());
}

// Five newer battles without a result: the oldest waiting one was never answered.
TEST_F(RecorderTest, UnansweredBattlesAreRecordedAsNoReply) {
  ASSERT_TRUE(startRecording(path()));
  logIn("10001");
  for (int i = 0; i < 6; ++i) statrec::battleFought("刷怪", 1000 + i);
  flush();
  Database db;
  std::string error;
  ASSERT_EQ(db.open(path(), &error), Database::Open::Ok) << error;
  EXPECT_EQ(db.totals("10001", 0, INT64_MAX).battles, 1);
  // The next result goes to the second battle; the rest are settled at exit.
  statrec::battleReport(statrec::Won, 10, 1, 1);
  stopRecording();
  const Totals t = db.totals("10001", 0, INT64_MAX);
  EXPECT_EQ(t.battles, 6);
  EXPECT_EQ(t.wins, 1);
  const auto csv = db.csvLines("10001", 0, INT64_MAX);
  EXPECT_NE(csv.at(1).find(",战斗,刷怪,胜利,10,1,1,"), std::string::npos) << csv.at(1);
}

// The retention setting (default 90 days) applies at the run's first log-in.
TEST_F(RecorderTest, RowsPastTheRetentionGoAtTheFirstLogIn) {
  const std::int64_t now = QDateTime::fromString("2026-03-10T10:00:00", Qt::ISODate).toMSecsSinceEpoch();
  {
    Database db;
    std::string error;
    ASSERT_EQ(db.open(path(), &error), Database::Open::Ok) << error;
    const std::int64_t day = 86400000;
    ASSERT_TRUE(db.write({{"10001", {statrec::Type::Reward, now - 91 * day, 0, "挖矿", "铁矿", {1, 0, 0, 0}}},
                          {"10001", {statrec::Type::Reward, now - 89 * day, 0, "挖矿", "金矿", {1, 0, 0, 0}}}},
                         &error))
        << error;
  }
  setLocalTime(QDateTime::fromMSecsSinceEpoch(now));
  ASSERT_TRUE(startRecording(path()));
  logIn("10001");
  statrec::sessionEvent("登录");
  flush();
  Database db;
  std::string error;
  ASSERT_EQ(db.open(path(), &error), Database::Open::Ok) << error;
  const std::vector<RewardSum> left = db.rewards("10001", 0, INT64_MAX);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].item, "金矿");
  setLocalTime(QDateTime());
}

TEST_F(RecorderTest, CorruptFileIsKeptAsideAndRecordingStaysOff) {
  {
    std::ofstream(path()) << std::string(4096, 'z');
  }
  std::string why;
  EXPECT_FALSE(startRecording(path(), &why));
  EXPECT_NE(why.find("统计数据库已损坏,已移到"), std::string::npos) << why;
  EXPECT_FALSE(recordingOn());
  EXPECT_FALSE(statrec::recording());
  EXPECT_NE(mainForm().get("状态条1").items.at(1).find("统计已关闭:统计数据库已损坏"), std::string::npos);
  const QStringList aside = QDir(dir.path()).entryList({"stats.db.corrupt-*"});
  ASSERT_EQ(aside.size(), 1);
  std::ifstream kept(dir.filePath(aside[0]).toStdString());
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), std::string(4096, 'z'));
  // The features' calls are no-ops now.
  logIn("10001");
  statrec::reward("小游戏", "岚朵贝", 10);
  flush();
}

// Two programs of two accounts recording into one file at once: every row of both arrives.
TEST_F(RecorderTest, TwoProgramsRecordIntoOneFile) {
  pid_t children[2];
  const char* accounts[2] = {"10001", "20002"};
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      clock().setReal();
      logIn(accounts[c]);
      if (!startRecording(path())) _exit(3);
      for (int i = 0; i < 3000; ++i) {
        statrec::reward("挖矿", "铁矿", 1);
        if (i % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      stopRecording();
      _exit(recordingOn() || !offReason().empty() ? 4 : 0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  Database db;
  std::string error;
  ASSERT_EQ(db.open(path(), &error), Database::Open::Ok) << error;
  for (const char* qq : accounts) {
    const std::vector<RewardSum> r = db.rewards(qq, 0, INT64_MAX);
    ASSERT_EQ(r.size(), 1u) << qq;
    EXPECT_EQ(r[0].count, 3000) << qq;
  }
}

TEST_F(RecorderTest, KilledWhileRecordingLosesAtMostTheLastSecond) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    clock().setReal();
    logIn("10001");
    if (!startRecording(path())) _exit(3);
    for (;;) {
      statrec::reward("挖矿", "铁矿", 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2600));
  const std::int64_t killedAt = QDateTime::currentMSecsSinceEpoch();
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own: " << status;

  Database db;
  std::string error;
  ASSERT_EQ(db.open(path(), &error), Database::Open::Ok) << error;
  EXPECT_EQ(db.integrityCheck(), "ok");
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db.handle(), "SELECT count(*), max(at) FROM rewards", -1, &q, nullptr);
  ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
  const std::int64_t rows = sqlite3_column_int64(q, 0), last = sqlite3_column_int64(q, 1);
  sqlite3_finalize(q);
  EXPECT_GT(rows, 300);
  // Batches go out every second; what was queued since the last one, and the time that batch
  // took to write, is lost.
  EXPECT_GE(last, killedAt - 1500) << "lost " << killedAt - last << " ms";
}

}  // namespace
}  // namespace jc::stats
