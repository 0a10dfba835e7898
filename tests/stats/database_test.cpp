// The database: what goes in comes out summed by account, hour, loop and source; old rows go;
// two connections writing at once lose nothing; files that cannot serve are reported as such.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <thread>

#include "stats/database.h"
#include "stats/summary.h"

namespace jc::stats {
namespace {

using statrec::Record;
using statrec::Type;

// One hour in milliseconds, the unit every `at` and duration in these records uses.
constexpr std::int64_t kHour = 3600000;
// A whole local hour, so `kT0 + kHour` starts the next hourly bucket and `kT0 - kHour` the one
// before.
const std::int64_t kT0 = QDateTime::fromString("2026-03-10T10:00:00", Qt::ISODate).toMSecsSinceEpoch();

// A battle runs from `at` to `at + ms`, and its figures are outcome, experience, level and
// `toLevel`; the defaults 30 and 500 are only filler.
Row battle(const std::string& qq, std::int64_t at, std::int64_t ms, const std::string& loop, statrec::Outcome o,
           std::int64_t exp, std::int64_t level = 30, std::int64_t toLevel = 500) {
  return {qq, Record{Type::Battle, at, at + ms, loop, {}, {o, exp, level, toLevel}}};
}
// A reward keeps its source in the loop slot and has no end time; its figures are count and unit
// price, so the reward's value is count × price.
Row reward(const std::string& qq, std::int64_t at, const std::string& source, const std::string& item,
           std::int64_t count, std::int64_t price = 0) {
  return {qq, Record{Type::Reward, at, 0, source, item, {count, price, 0, 0}}};
}
// A session event such as log-in or disconnect; the online time is measured between these events.
Row session(const std::string& qq, std::int64_t at, const std::string& event) {
  return {qq, Record{Type::Session, at, 0, event, {}, {}}};
}

// Each test gets its own temporary folder and an opened database, so no test sees another's rows.
struct DatabaseTest : ::testing::Test {
  QTemporaryDir dir;
  std::string path() const { return dir.filePath("stats.db").toStdString(); }
  Database db;
  void SetUp() override {
    std::string error;
    ASSERT_EQ(db.open(path(), &error), Database::Open::Ok) << error;
  }
  // An ASSERT inside this helper only leaves the helper; the calling test still ends as failed.
  void write(const std::vector<Row>& rows) {
    std::string error;
    ASSERT_TRUE(db.write(rows, &error)) << error;
  }
};

TEST_F(DatabaseTest, SumsPerAccountHourLoopAndSource) {
  write({
      session("111", kT0, "登录"),
      battle("111", kT0 + 1000, 20000, "刷级", statrec::Won, 120),
      battle("111", kT0 + 30000, 40000, "刷级", statrec::Lost, 0),
      battle("111", kT0 + kHour + 5, 20000, "刷怪", statrec::Won, 80),
      battle("111", kT0 + kHour + 9, 20000, "刷怪", statrec::NoReply, 0),
      reward("111", kT0 + 100, "小游戏", "岚朵贝", 10),
      reward("111", kT0 + 200, "小游戏", "学分", 5),
      reward("111", kT0 + 300, "小游戏", "岚朵贝", 7),
      reward("111", kT0 + 400, "交易", "12345", 3, 40),
      {"111", Record{Type::Run, kT0, kT0 + 2 * kHour, "刷级", "刷级已经停止", {2, 0, 0, 0}}},
      session("111", kT0 + 2 * kHour, "断开"),
      battle("222", kT0 + 1000, 10000, "刷级", statrec::Won, 999),
  });
  // Only account 111 is counted, so the 999-experience battle of 222 stays out. The NoReply battle
  // counts as a battle but as neither a win nor a loss. Battle time is 20 + 40 + 20 + 20 = 100 s,
  // and 17 is 10 + 7 of the same item.
  const Totals t = db.totals("111", 0, INT64_MAX);
  EXPECT_EQ(t.battles, 4);
  EXPECT_EQ(t.wins, 2);
  EXPECT_EQ(t.losses, 1);
  EXPECT_EQ(t.exp, 200);
  EXPECT_EQ(t.battleMs, 100000);
  EXPECT_EQ(t.bei, 17);
  // The online time runs from the log-in at kT0 to the disconnect two hours later.
  EXPECT_EQ(t.onlineMs, 2 * kHour);
  // 200 experience in 100 s of battling.
  EXPECT_EQ(figureTexts(t)[5], "7200");
  // 2 wins out of 4 battles.
  EXPECT_EQ(figureTexts(t)[3], "50.0%");
  EXPECT_EQ(figureTexts(t)[7], "2小时0分");

  // The second hour only.
  const Totals later = db.totals("111", kT0 + kHour, INT64_MAX);
  EXPECT_EQ(later.battles, 2);
  EXPECT_EQ(later.exp, 80);
  // The online span is clipped to the period start, which leaves the second hour only.
  EXPECT_EQ(later.onlineMs, kHour);
  EXPECT_EQ(db.totals("222", 0, INT64_MAX).exp, 999);
  // An empty account sums every account: 4 battles + 1 battle = 5.
  EXPECT_EQ(db.totals("", 0, INT64_MAX).battles, 5);

  const std::vector<RewardSum> r = db.rewards("111", 0, INT64_MAX);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].source, "交易");
  EXPECT_EQ(r[0].count, 3);
  // Three items at 40 each: 3 × 40 = 120.
  EXPECT_EQ(r[0].value, 120);
  EXPECT_EQ(r[1].item, "学分");
  EXPECT_EQ(r[2].item, "岚朵贝");
  // The two rewards of the same source and item are merged into one sum: 10 + 7 = 17.
  EXPECT_EQ(r[2].count, 17);

  const std::vector<LoopSum> loops = db.loops("111", 0, INT64_MAX);
  ASSERT_EQ(loops.size(), 2u);
  // The test does not rely on the order of the loops.
  const LoopSum& levelling = loops[0].loop == "刷级" ? loops[0] : loops[1];
  // The single Run record counts as one run. The two Battle records of 刷级 give 120 + 0 experience.
  EXPECT_EQ(levelling.runs, 1);
  EXPECT_EQ(levelling.battles, 2);
  EXPECT_EQ(levelling.exp, 120);

  // The span covers four hourly buckets from kT0 - kHour. Hours without rows still appear, with
  // zeros.
  const std::vector<HourPoint> hours = db.hourly("111", kT0 - kHour, kT0 + 3 * kHour);
  ASSERT_EQ(hours.size(), 4u);
  EXPECT_EQ(hours[0].battles, 0);
  EXPECT_EQ(hours[1].battles, 2);
  EXPECT_EQ(hours[1].exp, 120);
  EXPECT_EQ(hours[2].battles, 2);
  EXPECT_EQ(hours[3].battles, 0);
}

// The middle row falls one day before the period start, which is kT0.
TEST_F(DatabaseTest, CsvHasEveryRowOfThePeriodQuoted) {
  write({battle("111", kT0, 1000, "刷级", statrec::Won, 120, 31, 4000),
         reward("111", kT0 + 10, "挖宝", "获得了\"钻石\",1个", 1),
         battle("111", kT0 - 86400000, 1000, "刷级", statrec::Won, 5)});
  const std::string file = dir.filePath("out.csv").toStdString();
  std::string error;
  ASSERT_TRUE(writeCsv(db, "111", {"x", kT0, INT64_MAX}, file, &error)) << error;
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // The file starts with the UTF-8 byte order mark.
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  const std::string day = QDateTime::fromMSecsSinceEpoch(kT0).toString("yyyy-MM-dd HH:mm:ss").toStdString();
  // The reward columns of a battle row are left empty.
  EXPECT_NE(text.find(day + ",111,战斗,刷级,胜利,120,31,4000,,,"), std::string::npos) << text;
  // The field holds a comma and quotes, so it is wrapped in quotes and each inner quote is
  // doubled.
  EXPECT_NE(text.find(",111,奖励,挖宝,\"获得了\"\"钻石\"\",1个\",,,,1,0,"), std::string::npos) << text;
  // ",5," could only come from the early battle's experience of 5.
  EXPECT_EQ(text.find(",5,"), std::string::npos) << "a row before the period";
}

TEST_F(DatabaseTest, PruneDropsRowsAndHoursBeforeTheCut) {
  write({battle("111", kT0, 1000, "刷级", statrec::Won, 1), battle("111", kT0 + 2 * kHour, 1000, "刷级", statrec::Won, 2),
         reward("111", kT0, "挖矿", "铁矿", 1), session("111", kT0, "登录")});
  std::string error;
  // Every row at kT0 lies before the cut. Only the battle two hours later, with experience 2,
  // survives.
  ASSERT_TRUE(db.prune(kT0 + kHour, &error)) << error;
  const Totals t = db.totals("111", 0, INT64_MAX);
  EXPECT_EQ(t.battles, 1);
  EXPECT_EQ(t.exp, 2);
  EXPECT_TRUE(db.rewards("111", 0, INT64_MAX).empty());
}

TEST_F(DatabaseTest, ReopenKeepsRowsAndANewerSchemaIsRefused) {
  write({battle("111", kT0, 1000, "刷级", statrec::Won, 7)});
  db.close();
  Database again;
  std::string error;
  ASSERT_EQ(again.open(path(), &error), Database::Open::Ok) << error;
  EXPECT_EQ(again.totals("111", 0, INT64_MAX).exp, 7);
  // A schema number above what this code writes. The next open must refuse the file and name that
  // number.
  sqlite3_exec(again.handle(), "PRAGMA user_version=99", nullptr, nullptr, nullptr);
  again.close();
  EXPECT_EQ(again.open(path(), &error), Database::Open::Failed);
  EXPECT_NE(error.find("99"), std::string::npos) << error;
}

TEST_F(DatabaseTest, DiskFullFailsTheBatchWithoutCallingItBusy) {
  // A page limit makes SQLite report the file full as a full disk would.
  sqlite3_exec(db.handle(), "PRAGMA max_page_count=1", nullptr, nullptr, nullptr);
  std::vector<Row> rows;
  for (int i = 0; i < 2000; ++i) rows.push_back(reward("111", kT0 + i, "挖宝", "奖励" + std::to_string(i), 1));
  std::string error;
  // Starting at true proves that write clears the flag when it fails for any reason other than a
  // lock.
  bool busy = true;
  EXPECT_FALSE(db.write(rows, &error, &busy));
  EXPECT_FALSE(busy);
  EXPECT_NE(error.find("full"), std::string::npos) << error;
}

TEST(DatabaseFiles, OpenOutcomes) {
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString();
  // Not a database.
  {
    // 8192 bytes that carry no SQLite header, so the file opens as Corrupt.
    std::ofstream(base + "/junk.db") << std::string(8192, 'x');
  }
  // A folder nobody may write into (root ignores modes: then it is skipped).
  std::filesystem::create_directory(base + "/ro");
  chmod((base + "/ro").c_str(), 0555);
  // Under root the write check succeeds despite mode 0555, so the read-only case cannot fail
  // there.
  const bool rootIgnoresModes = access((base + "/ro").c_str(), W_OK) == 0;

  struct Case {
    std::string path;
    Database::Open want;
  } cases[] = {
      {base + "/junk.db", Database::Open::Corrupt},
      {base + "/new/folder/stats.db", Database::Open::Ok},
      {base + "/ro/stats.db", Database::Open::Failed},
      {"/proc/stats.db", Database::Open::Failed},
  };
  for (const Case& c : cases) {
    if (c.path.find("/ro/") != std::string::npos && rootIgnoresModes) continue;
    Database db;
    std::string error;
    EXPECT_EQ(db.open(c.path, &error), c.want) << c.path << ": " << error;
    // Every outcome other than Ok must explain itself in `error`.
    if (c.want != Database::Open::Ok) {
      EXPECT_FALSE(error.empty()) << c.path;
    }
  }
}

TEST(DatabaseFiles, TwoConnectionsWritingAtOnceLoseNoBatch) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("stats.db").toStdString();
  // Each thread opens its own connection to the same file and writes 40 batches of 25 rows.
  auto writer = [&](std::string qq, int* written) {
    Database db;
    std::string error;
    if (db.open(path, &error) != Database::Open::Ok) {
      ADD_FAILURE() << qq << ": " << error;
      return;
    }
    for (int b = 0; b < 40; ++b) {
      std::vector<Row> rows;
      for (int i = 0; i < 25; ++i) rows.push_back(battle(qq, kT0 + b * 1000 + i, 10, "刷级", statrec::Won, 1));
      bool ok = false, busy = false;
      // A busy failure, meaning the other connection holds the lock, is retried. Any other failure
      // ends the writer.
      do ok = db.write(rows, &error, &busy);
      while (!ok && busy);
      if (!ok) {
        ADD_FAILURE() << qq << ": " << error;
        return;
      }
      *written += 25;
    }
  };
  int a = 0, b = 0;
  std::thread one(writer, "111", &a), two(writer, "222", &b);
  one.join();
  two.join();
  Database db;
  std::string error;
  ASSERT_EQ(db.open(path, &error), Database::Open::Ok);
  // 40 × 25 = 1000 rows counted as written by each writer.
  EXPECT_EQ(a, 1000);
  EXPECT_EQ(b, 1000);
  // The stored totals must match the written counts, so no batch was lost to the other writer.
  EXPECT_EQ(db.totals("111", 0, INT64_MAX).battles, 1000);
  EXPECT_EQ(db.totals("222", 0, INT64_MAX).battles, 1000);
}

}  // namespace
}  // namespace jc::stats
