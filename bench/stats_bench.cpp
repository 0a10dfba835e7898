// Statistics costs: what queuing a result adds to the receive and battle paths (the writer
// thread running beside), and the window's queries against a year of 1,000,000 battles.
//
//   stats_bench                          queue cost (Google Benchmark)
//   stats_bench --year FILE.db           builds the year into FILE.db (once) and times the
//                                        window's summaries and the 7-day chart, and the size
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <sqlite3.h>

#include "core/session.h"
#include "shell/runtime.h"
#include "shell/stats_hook.h"
#include "shell/windows.h"
#include "stats/database.h"
#include "stats/recorder.h"
#include "stats/summary.h"

namespace {

void BM_QueueReward(benchmark::State& state) {
  // Static, so every run of this benchmark writes to the same directory and database file.
  static QTemporaryDir dir;
  jc::resetRuntime();
  jc::declareShellWindows(jc::runtime().model);
  jc::sessionState().session.update([](jc::Session& s) { s.uin = "12345678"; });
  jc::stats::startRecording(dir.filePath("queue.db").toStdString());
  // Only this queuing call is timed. stopRecording runs after the loop, so shutting the writer
  // down falls outside the measured time.
  for (auto _ : state) jc::statrec::reward("小游戏", "岚朵贝", 10);
  jc::stats::stopRecording();
}
BENCHMARK(BM_QueueReward);

void BM_QueueBattle(benchmark::State& state) {
  static QTemporaryDir dir;
  jc::resetRuntime();
  jc::declareShellWindows(jc::runtime().model);
  jc::sessionState().session.update([](jc::Session& s) { s.uin = "12345678"; });
  jc::stats::startRecording(dir.filePath("battle.db").toStdString());
  for (auto _ : state) {
    jc::statrec::battleFought("刷级", 1);
    // Each iteration queues two results, a fought battle followed by its report, so the
    // per-iteration time covers both calls.
    jc::statrec::battleReport(jc::statrec::Won, 350, 42, 1200);
  }
  jc::stats::stopRecording();
}
BENCHMARK(BM_QueueBattle);

double msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// A year of battles for one account, three loops, one every ~31 s, and a reward every tenth.
int year(const std::string& path) {
  using jc::stats::Row;
  const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
  const std::int64_t start = now - 365LL * 86400000;
  // Checked before the database is opened, so a file that already existed before this run is
  // reused rather than rebuilt.
  const bool build = !std::filesystem::exists(path);
  jc::stats::Database db;
  std::string error;
  if (db.open(path, &error) != jc::stats::Database::Open::Ok) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (build) {
    const auto t = std::chrono::steady_clock::now();
    // A fixed seed makes every build produce the same outcomes and loop names.
    std::mt19937 random(7);
    const char* loops[] = {"智能刷级", "刷怪", "刷岚朵币"};
    std::vector<Row> batch;
    const int n = 1000000;
    for (int i = 0; i < n; ++i) {
      // The multiply happens before the divide, which spreads the rows evenly across the year; i =
      // 500000 falls halfway through. The largest product, about 1e6 × 3.2e10, fits in 64 bits.
      const std::int64_t at = start + std::int64_t(i) * (now - start) / n;
      // Roughly one battle in ten is lost. A lost battle records 0 where a won one records 300 to
      // 399.
      const auto outcome = random() % 10 == 0 ? jc::statrec::Lost : jc::statrec::Won;
      batch.push_back({"12345678", {jc::statrec::Type::Battle, at, at + 20000, loops[random() % 3], {},
                                    {outcome, outcome == jc::statrec::Won ? 300 + random() % 100 : 0, 60, 5000}}});
      // A reward row is added at i = 0, 10, 20, and so on, which makes 100,000 reward rows next to
      // the million battles.
      if (i % 10 == 0) batch.push_back({"12345678", {jc::statrec::Type::Reward, at, 0, "小游戏", "岚朵贝", {10, 0, 0, 0}}});
      // Rows are written in batches of 20,000 so the vector stays bounded.
      if (batch.size() >= 20000) {
        if (!db.write(batch, &error)) {
          std::fprintf(stderr, "%s\n", error.c_str());
          return 1;
        }
        batch.clear();
      }
    }
    // This writes the partial batch left over after the last full one.
    db.write(batch, &error);
    std::printf("built 1,000,000 battles in %.1f s\n", msSince(t) / 1000);
    // A TRUNCATE checkpoint copies the write-ahead log into the main file and cuts the log to zero
    // bytes, so the size reported below is mostly the main file.
    sqlite3_wal_checkpoint_v2(db.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  }
  // Three rounds let the later timings be compared with the first. The query results are summed
  // into check and printed, so every query's result is used.
  for (int round = 0; round < 3; ++round) {
    auto t = std::chrono::steady_clock::now();
    std::int64_t check = 0;
    for (const jc::stats::Period& p : jc::stats::standardPeriods(now)) {
      check += db.totals("12345678", p.from, p.to).battles;
      check += std::int64_t(db.rewards("12345678", p.from, p.to).size());
    }
    // Loops are queried over the whole time range, from 0 to INT64_MAX.
    check += std::int64_t(db.loops("12345678", 0, INT64_MAX).size());
    const double summaries = msSince(t);
    t = std::chrono::steady_clock::now();
    const auto points = db.hourly("12345678", now - 7 * 86400000LL, now);
    const double chart = msSince(t);
    std::printf("summaries (3 periods, rewards, loops) %.1f ms; 7-day chart (%zu points) %.1f ms [%lld]\n",
                summaries, points.size(), chart, static_cast<long long>(check));
  }
  // The reported size adds the -wal file, when one exists, to the database file.
  std::uintmax_t size = std::filesystem::file_size(path);
  std::error_code ec;
  if (std::filesystem::exists(path + "-wal")) size += std::filesystem::file_size(path + "-wal", ec);
  std::printf("file %.1f MB\n", double(size) / 1e6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The year mode runs only with exactly two arguments after the program name; any other command
  // line goes to Google Benchmark.
  if (argc == 3 && std::strcmp(argv[1], "--year") == 0) return year(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
