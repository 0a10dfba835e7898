/*
 * Implements the process-wide clock and the helpers built on it: pauses, one-shot delays, virtual
 * timers, the run's local time and its random draws. Clock::delay tells the pause observer first,
 * then either advances virtual time (firing due timers) or waits the scaled real time, running a
 * nested event loop on the GUI thread. afterDelay uses a virtual timer on the virtual clock and a
 * QTimer otherwise. localNow and statrec::nowMs add the clock's elapsed time since setLocalTime to
 * the set base, so changing the clock mode afterwards shifts that offset.
 */
#include "shell/clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include "shell/after_delay.h"
#include "shell/events.h"
#include "shell/stats_hook.h"

namespace jc {

namespace {
int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

Clock& clock() {
  static Clock instance;
  return instance;
}

void Clock::setReal() { setScaled(1.0); }

void Clock::setScaled(double scale) {
  // A negative scale becomes 0, so realMs returns 0 and pauses wait for nothing.
  scale_ = scale < 0 ? 0 : scale;
  mode_ = scale == 1.0 ? Mode::Real : Mode::Scaled;
  // nowMs counts from this call.
  realStartNs_ = steadyNs();
}

void Clock::setVirtual() {
  mode_ = Mode::Virtual;
  virtualNow_ = 0;
}

int64_t Clock::nowMs() const {
  if (mode_ == Mode::Virtual) return virtualNow_;
  double s = scale_;
  double ms = double(steadyNs() - realStartNs_) / 1e6;
  // Clock time is real time divided by scale: scale 0.5 and 100 real ms elapsed give 200. Scale 0
  // returns the real milliseconds.
  return s > 0 ? int64_t(ms / s) : int64_t(ms);
}

int64_t Clock::realMs(int64_t ms) const {
  if (mode_ == Mode::Virtual) return 0;
  // Rounded to the nearest ms: scale 0.5 and ms 3 give 1.5 + 0.5, so 2.
  return int64_t(double(ms) * scale_ + 0.5);
}

void Clock::setPauseObserver(std::function<void(int64_t)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void Clock::delay(int64_t ms) {
  if (ms < 0) ms = 0;
  {
    // The observer is copied under the lock and called outside it, so it may call setPauseObserver
    // without deadlock.
    std::function<void(int64_t)> obs;
    {
      std::lock_guard lock(mutex_);
      obs = observer_;
    }
    if (obs) obs(ms);
  }
  const bool gui = onGuiThread();
  // Counts this GUI-thread wait in nestedWaits() for the whole call.
  std::optional<NestedWait> nested;
  if (gui) nested.emplace();
  if (mode_ == Mode::Virtual) {
    advance(ms);
    // One pass of events runs the timers that advance queued with runOnGui.
    if (gui) QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  const int64_t real = realMs(ms);
  if (!gui) {
    std::this_thread::sleep_for(std::chrono::milliseconds(real));
    return;
  }
  // A pause that rounds to 0 real ms still handles pending events once.
  if (real <= 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  // The nested loop keeps sockets, timers and clicks handled until the single-shot precise timer
  // quits it.
  QEventLoop loop;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  timer.start(std::chrono::milliseconds(real));
  loop.exec(QEventLoop::AllEvents);
}

void Clock::advance(int64_t ms) {
  // fetch_add returns the old value, so `now` is the new virtual time.
  const int64_t now = virtualNow_.fetch_add(ms) + ms;
  std::vector<std::function<void()>> due;
  {
    std::lock_guard lock(mutex_);
    for (auto& t : timers_) {
      // A long pause fires a timer once per elapsed period, within reason.
      for (int n = 0; t.period > 0 && t.due <= now && n < 1000; ++n) {
        // Callbacks are copied out under the lock and run later, so a callback may call addTimer
        // or removeTimer, as afterDelay's does.
        due.push_back(t.fire);
        t.due += t.period;
      }
      // A timer still behind after catch-up restarts one period past now. Example: period 10, due
      // 5, now 35 fires at 5, 15, 25 and 35, leaving due 45.
      if (t.due <= now) t.due = now + t.period;
    }
  }
  if (due.empty()) return;
  if (onGuiThread() || !QCoreApplication::instance()) {
    // Inside a pause on the GUI thread: the caller's processEvents runs them.
    for (auto& f : due) runOnGui(f);
    return;
  }
  // From another thread (the driver's `wait`): return only once every timer made due has
  // run, so the caller sees their effects and none is left queued when a script ends.
  runOnGuiAndWait([due = std::move(due)] {
    for (auto& f : due) f();
  });
}

int Clock::addTimer(int64_t periodMs, std::function<void()> fire) {
  std::lock_guard lock(mutex_);
  int id = nextTimerId_++;
  // The first firing is one period after the current virtual time.
  timers_.push_back({id, periodMs, virtualNow_ + periodMs, std::move(fire)});
  return id;
}

void Clock::removeTimer(int id) {
  std::lock_guard lock(mutex_);
  std::erase_if(timers_, [id](const VirtualTimer& t) { return t.id == id; });
}

void delayMs(int64_t ms) { clock().delay(ms); }

void afterDelay(int64_t ms, std::function<void()> fn) {
  if (ms <= 0) {
    // Runs synchronously in the caller, before afterDelay returns.
    fn();
    return;
  }
  if (clock().mode() == Clock::Mode::Virtual) {
    // The shared id lets the callback remove its own timer when it fires, making it one-shot; *id
    // is stored before any advance can fire it.
    auto id = std::make_shared<int>(0);
    *id = clock().addTimer(ms, [id, fn] {
      clock().removeTimer(*id);
      fn();
    });
    return;
  }
  // At least 1 ms, so fn still runs later even when the scaled time rounds to 0.
  QTimer::singleShot(std::chrono::milliseconds(std::max<int64_t>(1, clock().realMs(ms))), fn);
}

void PauseSchedule::delay(int64_t ms) {
  constexpr std::chrono::milliseconds kForgiveBacklog{100};
  const Clock& c = clock();
  const double scale = c.scale();
  // The virtual clock, scale 0 and non-positive pauses pass through unchanged.
  if (c.mode() == Clock::Mode::Virtual || scale <= 0 || ms <= 0) return delayMs(ms);
  const auto now = std::chrono::steady_clock::now();
  // due_ is the real deadline of the run so far; it restarts from now when not pacing or more than
  // 100 ms behind.
  if (!paced_ || now - due_ > kForgiveBacklog) due_ = now;
  paced_ = true;
  due_ += std::chrono::nanoseconds(int64_t(double(ms) * scale * 1e6));
  const double left = std::chrono::duration<double, std::milli>(due_ - now).count() / scale;
  // Remaining real time is converted back to clock ms. Example at scale 1: 20 ms asked while 30 ms
  // behind gives due_ 10 ms past, left -10, and the pause is the floor, 10.
  delayMs(std::max<int64_t>(ms / 2, int64_t(std::ceil(left))));
}


namespace {
std::atomic<int> g_nestedWaits{0};
struct LocalTime {
  std::mutex mutex;
  QDateTime base;  // invalid: the system's time
  int64_t baseMs = 0;  // base as ms since the epoch
  // The clock reading taken when base was set.
  int64_t baseClockMs = 0;
};
LocalTime& localTime() {
  static LocalTime t;
  return t;
}

struct Chance {
  std::mutex mutex;
  std::mt19937_64 engine{std::random_device{}()};
};
Chance& chance() {
  static Chance c;
  return c;
}
}  // namespace

QDateTime localNow() {
  LocalTime& t = localTime();
  std::lock_guard lock(t.mutex);
  if (!t.base.isValid()) return QDateTime::currentDateTime();
  // The set time plus the clock ms since it was set; on the virtual clock it moves only with
  // pauses.
  return t.base.addMSecs(clock().nowMs() - t.baseClockMs);
}

void setLocalTime(const QDateTime& time) {
  LocalTime& t = localTime();
  std::lock_guard lock(t.mutex);
  t.base = time;
  t.baseMs = time.isValid() ? time.toMSecsSinceEpoch() : 0;
  t.baseClockMs = clock().nowMs();
}

// localNow in ms without building a QDateTime (a time-zone lookup each): the statistics stamp
// results with it on the receive path.
int64_t statrec::nowMs() {
  LocalTime& t = localTime();
  std::lock_guard lock(t.mutex);
  if (!t.base.isValid()) return QDateTime::currentMSecsSinceEpoch();
  return t.baseMs + (clock().nowMs() - t.baseClockMs);
}

QDateTime parseLocalTime(const std::string& text) {
  QString s = QString::fromStdString(text);
  // Every 'T' becomes a space so the ISO form parses with the same format.
  s.replace('T', ' ');
  return QDateTime::fromString(s, "yyyy-MM-dd HH:mm:ss");
}

int randomInt(int lo, int hi) {
  // Bounds given in reverse are swapped; both ends are included.
  if (hi < lo) std::swap(lo, hi);
  Chance& c = chance();
  std::lock_guard lock(c.mutex);
  return std::uniform_int_distribution<int>(lo, hi)(c.engine);
}

void setRandomSeed(uint64_t seed) {
  Chance& c = chance();
  std::lock_guard lock(c.mutex);
  c.engine.seed(seed);
}

NestedWait::NestedWait() { ++g_nestedWaits; }
NestedWait::~NestedWait() { --g_nestedWaits; }
int nestedWaits() { return g_nestedWaits; }

}  // namespace jc

