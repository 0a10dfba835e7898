#pragma once
// Results the features already read (a battle's figures, a reward, a balance, a log-in), handed
// to the statistics recorder when one is installed (stats/, above the features). Lower layers
// only call these; they cost a lock and a queue push on the receive and battle paths, and do
// nothing while no recorder is installed or it has switched itself off.
#include <cstdint>
#include <string>

namespace jc::statrec {

enum class Type : std::uint8_t { Battle, Run, Reward, Balance, Session, Task };

enum Outcome : std::int64_t { NoReply = 0, Won = 1, Lost = 2 };

// One result. Times are milliseconds since the epoch on the program's clock (localNow).
struct Record {
  Type type = Type::Reward;
  std::int64_t at = 0;   // when; the start of a battle, a loop run or a task
  std::int64_t end = 0;  // battles, runs and tasks
  std::string what;      // loop, reward source, currency, session event, task action
  std::string detail;    // reward item, a run's final text, a task's result
  // Battle: outcome, experience, level, 距升级. Run: battles. Reward: count, unit price.
  // Balance: value.
  std::int64_t n[4] = {0, 0, 0, 0};
};

using Sink = void (*)(Record&& record);
// The recorder installs itself; null switches recording off.
void setSink(Sink sink);
bool recording();
void record(Record&& r);

// localNow() in ms since the epoch, cheaply (defined beside it in clock.cpp).
std::int64_t nowMs();

// A battle a loop fought (after its pass), and the figures of a result frame (receive path).
// Each result goes to the oldest battle still waiting for one; a battle passed by five newer
// ones without a result, or still waiting at exit, is recorded as no reply.
void battleFought(const std::string& loop, std::int64_t startMs);
void battleReport(Outcome outcome, std::int64_t exp = 0, std::int64_t level = 0, std::int64_t toLevel = 0);
// Records the battles still waiting as no reply (exit).
void settleBattles();

void loopRun(const std::string& loop, std::int64_t startMs, int battles, const std::string& finalText);
void reward(const std::string& source, const std::string& item, std::int64_t count, std::int64_t price = 0);
void balance(const std::string& currency, std::int64_t value);
// "登录", "断开", "重连".
void sessionEvent(const std::string& event);

}  // namespace jc::statrec
