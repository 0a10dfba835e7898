#pragma once
// The one clock every pause goes through. Real, scaled (pauses × scale) or virtual (pauses
// advance a counter and return at once, so tests can assert them without waiting).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class QDateTime;  // <QDateTime> where the time is used (it brings Qt's keyword macros)

namespace jc {

class Form;
class Events;

class Clock {
 public:
  enum class Mode { Real, Scaled, Virtual };

  void setReal();
  void setScaled(double scale);
  void setVirtual();
  Mode mode() const { return mode_.load(); }
  double scale() const { return scale_.load(); }

  // Milliseconds on this clock since it was set: virtual time, or real time divided by scale.
  int64_t nowMs() const;
  // Real milliseconds that a pause of `ms` lasts (0 on the virtual clock).
  int64_t realMs(int64_t ms) const;

  // See delayMs.
  void delay(int64_t ms);

  // Called with every pause before it starts (tests record the sequence of frames and pauses).
  void setPauseObserver(std::function<void(int64_t)> observer);

  // Timers: period in clock milliseconds; on the virtual clock they fire as time advances.
  // Returns an id; `fire` runs on the GUI thread.
  int addTimer(int64_t periodMs, std::function<void()> fire);
  void removeTimer(int id);

 private:
  void advance(int64_t ms);
  struct VirtualTimer {
    int id;
    int64_t period;
    int64_t due;
    std::function<void()> fire;
  };

  std::atomic<Mode> mode_{Mode::Real};
  std::atomic<double> scale_{1.0};
  std::atomic<int64_t> virtualNow_{0};
  int64_t realStartNs_ = 0;
  mutable std::mutex mutex_;
  std::function<void(int64_t)> observer_;
  std::vector<VirtualTimer> timers_;
  int nextTimerId_ = 1;
};

Clock& clock();

// Waits on the GUI thread that run events inside them (pauses, web calls, start-up waits).
// Work that must not run nested inside a waiting handler (a reconnect) checks for none.
class NestedWait {
 public:
  NestedWait();
  ~NestedWait();
  NestedWait(const NestedWait&) = delete;
  NestedWait& operator=(const NestedWait&) = delete;
};
int nestedWaits();

// The local date and time the program goes by: the system's, or the time set for the run
// (`--local-time`, the driver), which then advances with the clock above, so a scaled or
// virtual day passes as fast as the pauses do. Everything that reads the date or the hour
// asks here.
QDateTime localNow();
// An invalid time goes back to the system's.
void setLocalTime(const QDateTime& time);
// "YYYY-MM-DD HH:MM:SS" (or with a "T"); invalid when it is not that.
QDateTime parseLocalTime(const std::string& text);

// Chance for everything that draws at random: a uniform integer in [lo, hi]. Seeded from the
// system unless a seed is set for the run (`--seed`, the driver), which makes runs repeatable.
int randomInt(int lo, int hi);
void setRandomSeed(uint64_t seed);

// Returns after `ms` on the program's clock. On the GUI thread it runs a nested event loop so
// socket data, timers and clicks keep being handled; on a worker it just waits. 0 returns at
// once after handling pending events.
void delayMs(int64_t ms);

// Consecutive pauses kept on a schedule, for long runs of short pauses. On the real and
// scaled clocks each pause is shortened (never below half) by what the earlier ones overslept,
// so a run takes the sum of its pauses instead of drifting; a backlog over 100 ms (a stalled
// send) is forgiven rather than made up in a burst, and pause observers see the shortened
// values. On the virtual clock every pause is exactly as asked.
class PauseSchedule {
 public:
  void delay(int64_t ms);
  // The next pause counts from now: work done since the last one (a web call) is not made up.
  void restart() { paced_ = false; }

 private:
  bool paced_ = false;
  std::chrono::steady_clock::time_point due_;
};

}  // namespace jc
