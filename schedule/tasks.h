#pragma once
// Scheduled routines as data: a task is a trigger, an action named by the caption a player
// presses for it, its parameter and its time-out. Parsing, checking and the times a trigger
// falls due live here, apart from the runner, so they are tested without a program.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jc::schedule {

enum class TriggerKind { Daily, Every, Login, FirstLogin };

struct Trigger {
  TriggerKind kind = TriggerKind::Daily;
  std::vector<int> minutesOfDay;  // daily: sorted, 0..1439
  int everyMinutes = 0;           // every
};

// "daily 09:00,21:30" | "every 30" | "login" | "firstlogin"; the window's texts
// ("每天 09:00", "每隔 30 分钟", "登录后", "首次登录后") read the same.
std::optional<Trigger> parseTrigger(const std::string& text, std::string* error);
// The window's text of a trigger ("每天 09:00,21:30").
std::string triggerText(const Trigger& t);
// The INI form ("daily 09:00,21:30").
std::string triggerIni(const Trigger& t);

// How an action is run through the main window's controls.
struct ActionSpec {
  std::string name;         // what the task says (the caption a player presses)
  std::string start;        // the button pressed
  std::string stop;         // its stop button; empty: it cannot be stopped, only waited for
  std::string doneText;     // pane 1 says this when it has ended (empty: the button alone)
  enum class Param { None, Minutes, BattlesOrMinutes, FileAndPasses, Script } param = Param::None;
  bool needsMinutes = false;  // a loop that runs until stopped: the minutes are required
};

const std::vector<ActionSpec>& actions();
const ActionSpec* findAction(const std::string& name);

// A parameter read for its action: minutes to run, battles to fight, a file and passes.
struct ActionParam {
  int minutes = 0;
  int battles = 0;
  int passes = 1;
  std::string file;
};
// Nullopt with the reason when the action cannot use it.
std::optional<ActionParam> parseParam(const ActionSpec& action, const std::string& text, std::string* error);

struct Task {
  bool enabled = true;
  std::string trigger;  // as written
  std::string action;
  std::string param;
  int timeoutMinutes = 30;
  // Why the program cannot use the task (it is listed and never runs); empty when it can.
  std::string problem;
  Trigger parsed;
};

// Checks a task's fields and fills `parsed` and `problem`.
void check(Task& task);

// The tasks of an INI text (UTF-8), one section per task, in file order. A section that cannot
// be used comes back with its problem set.
std::vector<Task> parseIni(const std::string& text);
std::string toIni(const std::vector<Task>& tasks);

// The daily times passed in (from, to] (minutes since an epoch of the program's local time,
// see minutesOf) — the times a tick from `from` to `to` crossed.
bool dailyDueBetween(const Trigger& t, int64_t fromMinute, int64_t toMinute);
// The next daily time after `minute`, in the same count.
int64_t nextDaily(const Trigger& t, int64_t minute);

}  // namespace jc::schedule
