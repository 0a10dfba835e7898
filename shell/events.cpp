/*
 * Keeps handlers keyed by form, control and event kind, and moves work onto the Qt GUI thread.
 * `on` and `hasHandler` touch the map under the mutex, `dispatch` runs a copy of the bound
 * handlers outside it, and `post` queues a dispatch for the GUI thread. The run helpers differ in
 * how long the caller waits: not at all, until a barrier queued behind `fn` runs, or until `fn`
 * returns; without a QCoreApplication each runs `fn` at once.
 */
#include "shell/events.h"

#include <QCoreApplication>
#include <QThread>
#include <future>

namespace jc {

const char* eventKindName(EventKind kind) {
  switch (kind) {
    case EventKind::Click: return "click";
    case EventKind::Change: return "change";
    case EventKind::Select: return "select";
    case EventKind::Tick: return "tick";
    case EventKind::MenuItem: return "menu";
    case EventKind::RowTick: return "rowtick";
    case EventKind::DoubleClick: return "doubleclick";
    case EventKind::RightClick: return "rightclick";
    case EventKind::KeyUp: return "keyup";
    case EventKind::PageLoaded: return "pageloaded";
    case EventKind::Close: return "close";
  }
  // Reached only for a value outside the named kinds.
  return "?";
}

void Events::on(const std::string& form, const std::string& control, EventKind kind,
                Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[Key{form, control, kind}].push_back(std::move(handler));
}

bool Events::dispatch(const Event& event) {
  // Copied so a handler can bind more handlers, which takes the mutex, without deadlocking or
  // invalidating this list.
  std::vector<Handler> copy;
  {
    std::lock_guard lock(mutex_);
    auto it = handlers_.find(Key{event.form, event.control, event.kind});
    if (it == handlers_.end()) return false;
    copy = it->second;
  }
  for (const auto& h : copy) h(event);
  return true;
}

void Events::post(const Event& event) {
  // Captures `this`, so the Events object must outlive every queued dispatch; an event with no
  // handlers is dropped there.
  runOnGui([this, event] { dispatch(event); });
}

bool Events::hasHandler(const std::string& form, const std::string& control,
                        EventKind kind) const {
  std::lock_guard lock(mutex_);
  return handlers_.count(Key{form, control, kind}) != 0;
}

bool onGuiThread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void runOnGui(std::function<void()> fn) {
  auto* app = QCoreApplication::instance();
  if (!app) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void runOnGuiAndSettle(std::function<void()> fn) {
  // On the GUI thread itself a wait for a queued call would never end, so `fn` runs inline.
  if (onGuiThread() || !QCoreApplication::instance()) {
    fn();
    return;
  }
  // Events posted to the GUI thread run in order, also inside nested loops: the barrier
  // posted after `fn` runs once `fn` has returned or paused.
  runOnGui(std::move(fn));
  auto done = std::make_shared<std::promise<void>>();
  auto fut = done->get_future();
  runOnGui([done] { done->set_value(); });
  fut.wait();
}

}  // namespace jc

namespace jc {

void runOnGuiAndWait(std::function<void()> fn) {
  if (onGuiThread() || !QCoreApplication::instance()) {
    fn();
    return;
  }
  auto done = std::make_shared<std::promise<void>>();
  auto fut = done->get_future();
  runOnGui([fn = std::move(fn), done] {
    fn();
    done->set_value();
  });
  fut.wait();
}

}  // namespace jc
