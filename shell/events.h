#pragma once
// Control events. Handlers run on the GUI thread; the model already holds the user's input
// when they run.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace jc {

enum class EventKind {
  Click,        // button, check box, radio, link
  Change,       // edit text changed
  Select,       // combo/list item or list-view row chosen
  Tick,         // timer period elapsed
  MenuItem,     // popup-menu item (index, text)
  RowTick,      // list-view row ticked or unticked (index)
  DoubleClick,
  RightClick,
  KeyUp,        // key released in an edit or combo
  PageLoaded,   // browser finished a page (text = address)
  Close,        // the user closes a window (control "")
};

const char* eventKindName(EventKind kind);

struct Event {
  std::string form;
  std::string control;
  EventKind kind = EventKind::Click;
  int index = -1;
  std::string text = {};
};

using Handler = std::function<void(const Event&)>;

class Events {
 public:
  void on(const std::string& form, const std::string& control, EventKind kind, Handler handler);
  // Runs the handlers now, on the calling thread (the GUI thread). False when none is bound.
  bool dispatch(const Event& event);
  // Queues the event for the GUI thread; callable from any thread.
  void post(const Event& event);
  bool hasHandler(const std::string& form, const std::string& control, EventKind kind) const;

 private:
  using Key = std::tuple<std::string, std::string, EventKind>;
  mutable std::mutex mutex_;
  std::map<Key, std::vector<Handler>> handlers_;
};

// True on the thread that runs the Qt event loop.
bool onGuiThread();
// Runs `fn` on the GUI thread (queued; returns at once).
void runOnGui(std::function<void()> fn);
// Runs `fn` on the GUI thread and waits until it has run, or has yielded into a pause
// (a nested event loop), so a caller on another thread sees the handler's first effects.
void runOnGuiAndSettle(std::function<void()> fn);
// Runs `fn` on the GUI thread and waits until it has returned.
void runOnGuiAndWait(std::function<void()> fn);

}  // namespace jc
