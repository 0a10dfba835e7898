/*
 * Records statistics in the background. The statrec sink hands records to queue(), which tags each
 * with the logged-in account and appends it under the mutex. One writer thread moves the queue
 * into the Database about once a second, or sooner when woken for a flush, a prune or a stop. The
 * counters queued and done let flush() wait until every row queued before it has been written or
 * dropped. startRecording() must open the file before the thread and sink start; stopRecording()
 * or a non-busy write failure ends the thread.
 */
#include "stats/recorder.h"

#include <QDateTime>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "core/session.h"
#include "shell/runtime.h"
#include "stats/database.h"
#include "stats/stats.h"

namespace jc::stats {

namespace {

// The longest a queued row waits before the writer takes it.
constexpr auto kBatchPeriod = std::chrono::seconds(1);

struct Recorder {
  std::mutex mutex;  // the queue and the counters
  std::condition_variable wake;
  std::condition_variable written;
  std::vector<Row> queue;
  std::uint64_t queued = 0;  // rows queued so far
  std::uint64_t done = 0;    // rows written (or dropped when off)
  bool stop = false;
  bool flushing = false;
  int pruneDays = 0;
  std::thread writer;
  std::string path;
  std::string offReason;
  // Atomic, so recordingOn() reads it without the mutex.
  std::atomic<bool> on{false};
  // Makes the retention prune run only once per process.
  std::atomic<bool> pruned{false};
  std::atomic<std::uint64_t> batches{0};
};
Recorder& rec() {
  static Recorder* r = new Recorder;  // never destroyed: the process ends with _exit
  return *r;
}

void sink(statrec::Record&& r) { queue(std::move(r)); }

// Marks every queued row as done, so flush() callers wake instead of waiting for rows that will
// never be written; the sink is removed first.
void switchOff(const std::string& reason) {
  statrec::setSink(nullptr);
  Recorder& r = rec();
  {
    std::lock_guard lock(r.mutex);
    r.on = false;
    r.offReason = reason;
    r.done = r.queued;
    r.queue.clear();
  }
  r.written.notify_all();
  setStatus("统计已关闭:" + reason);
}

void writerLoop(std::unique_ptr<Database> db) {
  Recorder& r = rec();
  // A batch refused as busy stays in pending and is retried together with the next rows.
  std::vector<Row> pending;
  std::uint64_t pendingUpTo = 0;
  for (;;) {
    int prune = 0;
    bool stopping = false;
    {
      std::unique_lock lock(r.mutex);
      // Waits up to kBatchPeriod unless a stop, flush or prune is requested; this turn consumes
      // the flush request.
      r.wake.wait_for(lock, kBatchPeriod, [&] { return r.stop || r.flushing || r.pruneDays; });
      r.flushing = false;
      std::move(r.queue.begin(), r.queue.end(), std::back_inserter(pending));
      r.queue.clear();
      pendingUpTo = r.queued;
      prune = std::exchange(r.pruneDays, 0);
      stopping = r.stop;
    }
    std::string error;
    // A prune that fails (the file busy) is left for the next run's start; a broken file shows in
    // the write below.
    if (prune > 0) db->prune(statrec::nowMs() - std::int64_t(prune) * 86400000, &error);
    if (!pending.empty()) {
      bool busy = false;
      if (db->write(pending, &error, &busy)) {
        pending.clear();
        ++r.batches;
      } else if (!busy) {
        switchOff("无法写入统计数据库(" + error + ")");
        return;
      }
      // Busy: another program holds the file past the time-out; the batch waits for the next turn.
    }
    if (pending.empty()) {
      {
        std::lock_guard lock(r.mutex);
        // done advances only once everything taken so far is written; max keeps it from moving
        // back.
        r.done = std::max(r.done, pendingUpTo);
      }
      r.written.notify_all();
    }
    // At shutdown a file still locked by another program after the time-out loses this batch
    // rather than holding the exit.
    if (stopping) return;
  }
}

std::string asideName(const std::string& path) {
  return path + ".corrupt-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss").toStdString();
}

}  // namespace

// Stops any earlier recording first. A corrupt file is moved aside along with its -wal and -shm
// files, ignoring rename errors; in that case, as after any open failure, recording stays off
// until the next start.
bool startRecording(const std::string& path, std::string* why) {
  stopRecording();
  Recorder& r = rec();
  auto db = std::make_unique<Database>();
  std::string error;
  const Database::Open opened = db->open(path, &error);
  std::string reason;
  if (opened == Database::Open::Corrupt) {
    const std::string aside = asideName(path);
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    for (const char* suffix : {"-wal", "-shm"}) std::filesystem::rename(path + suffix, aside + suffix, ec);
    reason = "统计数据库已损坏,已移到" + aside;
  } else if (opened == Database::Open::Failed) {
    reason = "无法打开统计数据库" + path + "(" + error + ")";
  }
  {
    std::lock_guard lock(r.mutex);
    r.path = path;
    r.offReason = reason;
    r.stop = false;
  }
  if (!reason.empty()) {
    if (why) *why = reason;
    setStatus("统计已关闭:" + reason);
    return false;
  }
  r.on = true;
  r.writer = std::thread(writerLoop, std::move(db));
  statrec::setSink(sink);
  return true;
}

void stopRecording() {
  Recorder& r = rec();
  statrec::settleBattles();
  // The sink is removed before the stop request, so no rows arrive after the writer's last take.
  statrec::setSink(nullptr);
  {
    std::lock_guard lock(r.mutex);
    r.stop = true;
  }
  r.wake.notify_all();
  if (r.writer.joinable()) r.writer.join();
  std::lock_guard lock(r.mutex);
  r.on = false;
  r.stop = false;
}

void flush() {
  Recorder& r = rec();
  std::unique_lock lock(r.mutex);
  // Waits only for the rows queued before the call; returns at once when recording is off.
  const std::uint64_t target = r.queued;
  r.flushing = true;
  r.wake.notify_all();
  r.written.wait(lock, [&] { return r.done >= target || !r.on; });
}

bool recordingOn() { return rec().on.load(); }

std::string offReason() {
  std::lock_guard lock(rec().mutex);
  return rec().offReason;
}

std::string recordingPath() {
  std::lock_guard lock(rec().mutex);
  return rec().path;
}

std::uint64_t batchesWritten() { return rec().batches.load(); }

void pruneOlderThan(int days) {
  if (days <= 0) return;
  {
    std::lock_guard lock(rec().mutex);
    rec().pruneDays = days;
  }
  rec().wake.notify_all();
}

void queue(statrec::Record&& record) {
  std::string account = sessionState().session.read([](const Session& s) { return s.uin; });
  // Records arriving while no account is logged in are dropped.
  if (account.empty()) return;
  Recorder& r = rec();
  // The first log-in of the run: the account's settings are applied by now.
  if (record.type == statrec::Type::Session && record.what == "登录" && !r.pruned.exchange(true))
    pruneOlderThan(retentionDays());
  std::lock_guard lock(r.mutex);
  r.queue.push_back({std::move(account), std::move(record)});
  ++r.queued;
}

void recordTaskRun(const std::string& action, std::int64_t startMs, std::int64_t endMs, const std::string& result) {
  statrec::record({statrec::Type::Task, startMs, endMs, action, result, {}});
}

}  // namespace jc::stats
