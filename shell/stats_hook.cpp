#include "shell/stats_hook.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>


namespace jc::statrec {

namespace {

std::atomic<Sink> g_sink{nullptr};

// Battles fought and not yet answered, oldest first. A result frame often arrives after its
// battle's pass has returned (the next battle already under way), so each report goes to the
// oldest battle still waiting; one that has waited while kMaxWaiting newer battles were fought
// was never answered.
constexpr std::size_t kMaxWaiting = 5;
struct Waiting {
  std::mutex mutex;
  std::deque<Record> battles;
};
Waiting& waiting() {
  static Waiting* w = new Waiting;  // used until the process ends
  return *w;
}

}  // namespace

void setSink(Sink sink) { g_sink.store(sink); }
bool recording() { return g_sink.load() != nullptr; }

void record(Record&& r) {
  if (Sink sink = g_sink.load()) {
    if (r.at == 0) r.at = nowMs();
    sink(std::move(r));
  }
}

void battleReport(Outcome outcome, std::int64_t exp, std::int64_t level, std::int64_t toLevel) {
  if (!recording()) return;
  Record answered;
  {
    Waiting& w = waiting();
    std::lock_guard lock(w.mutex);
    if (w.battles.empty()) return;  // a battle no loop fought (the scene fight, the player's own)
    answered = std::move(w.battles.front());
    w.battles.pop_front();
  }
  answered.n[0] = outcome, answered.n[1] = exp, answered.n[2] = level, answered.n[3] = toLevel;
  record(std::move(answered));
}

void battleFought(const std::string& loop, std::int64_t startMs) {
  if (!recording()) return;
  std::vector<Record> unanswered;
  {
    Waiting& w = waiting();
    std::lock_guard lock(w.mutex);
    w.battles.push_back({Type::Battle, startMs, nowMs(), loop, {}, {NoReply, 0, 0, 0}});
    while (w.battles.size() > kMaxWaiting) {
      unanswered.push_back(std::move(w.battles.front()));
      w.battles.pop_front();
    }
  }
  for (Record& r : unanswered) record(std::move(r));
}

void settleBattles() {
  std::deque<Record> unanswered;
  {
    Waiting& w = waiting();
    std::lock_guard lock(w.mutex);
    unanswered.swap(w.battles);
  }
  for (Record& r : unanswered) record(std::move(r));
}

void loopRun(const std::string& loop, std::int64_t startMs, int battles, const std::string& finalText) {
  if (!recording()) return;
  record({Type::Run, startMs, nowMs(), loop, finalText, {battles, 0, 0, 0}});
}

void reward(const std::string& source, const std::string& item, std::int64_t count, std::int64_t price) {
  if (!recording() || count == 0) return;
  record({Type::Reward, 0, 0, source, item, {count, price, 0, 0}});
}

void balance(const std::string& currency, std::int64_t value) {
  if (!recording()) return;
  record({Type::Balance, 0, 0, currency, {}, {value, 0, 0, 0}});
}

void sessionEvent(const std::string& event) {
  if (!recording()) return;
  record({Type::Session, 0, 0, event, {}, {}});
}

}  // namespace jc::statrec
