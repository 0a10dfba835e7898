#pragma once
// Running the GUI thread's events from a test while it waits for something to happen.
#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <thread>

namespace jc {

// Runs events until `done` holds (true) or `ms` of real time pass (false).
inline bool pumpUntil(const std::function<bool()>& done, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs the events already queued and those they queue in turn, a few rounds deep: enough for
// widgets to take a change of the model and lay themselves out.
inline void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Runs events for `ms` of real time.
inline void pumpFor(int ms) { pumpUntil([] { return false; }, ms); }

}  // namespace jc
