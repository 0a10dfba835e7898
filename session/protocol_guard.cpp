/*
 * Keeps the stop callbacks that features register, plus a trip counter. A reported mismatch always
 * reaches the traffic taps as a note. Only while the 协议保护 box is checked does it also run every
 * stop, bump the counter and write the status line.
 */
#include "session/protocol_guard.h"

#include <mutex>
#include <vector>

#include "session/traffic.h"
#include "shell/runtime.h"

namespace jc {

namespace {

std::atomic<std::uint64_t> g_trips{0};
std::mutex g_mutex;
std::vector<std::function<void()>> g_stops;

// A build that has no such switch runs with the guard off.
bool guardOn() {
  Form& main = mainForm();
  return main.has(kGuardSwitch) && main.checked(kGuardSwitch);
}

}  // namespace

void protocolMismatch(const std::string& what) {
  tapFrame(Direction::Note, what);
  if (!guardOn()) return;
  // The stops are copied under the lock and run outside it, so a stop may call addAutomationStop
  // without deadlocking.
  std::vector<std::function<void()>> stops;
  {
    std::lock_guard lock(g_mutex);
    stops = g_stops;
  }
  // The counter goes up before the stops run.
  ++g_trips;
  for (const auto& stop : stops) stop();
  setStatus(kProtocolChangedText);
}

std::uint64_t protocolGuardTrips() { return g_trips.load(); }

void addAutomationStop(std::function<void()> stop) {
  std::lock_guard lock(g_mutex);
  g_stops.push_back(std::move(stop));
}

void installProtocolGuard(Runtime& rt) {
  {
    std::lock_guard lock(g_mutex);
    g_stops.clear();  // a fresh program registers its own
  }
  Form& main = rt.model.form(kMainForm);
  main.declare({{kGuardSwitch, Kind::CheckBox, "设置", "协议变更时暂停自动操作"}});
  main.setChecked(kGuardSwitch, true);
}

}  // namespace jc
