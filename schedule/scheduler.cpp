/*
 * Runs scheduled tasks one at a time; each pairs a parsed trigger (daily times, interval, every
 * log-in, first log-in) with an action performed by pressing main-window buttons or by running a
 * driver script. tick(), driven each second by a timer started at the first log-in, queues due
 * entries and starts the next one on a worker. When the worker ends, finishRun clears the running
 * mark on the GUI thread and ticks again, so the queue drains in order. All state sits in one
 * mutex-guarded State, which the list window and the edit dialog change and save to a hidden
 * profile box. Pane-1 status text signals log-ins and lost connections, and shutdown raises the
 * abort flag the worker watches.
 */
#include "schedule/scheduler.h"

#include <QDateTime>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/files.h"
#include "core/session.h"
#include "shell/clock.h"
#include "shell/driver.h"
#include "shell/runtime.h"
#include "shell/stats_hook.h"

namespace jc::schedule {

namespace {

constexpr int kTickMs = 1000;
constexpr const char* kNote = "计划说明";
// Real-time graces: a start the feature turned down never makes its button busy, and a stop
// that is not taken within this long is given up on.
constexpr auto kRefusedAfter = std::chrono::seconds(3);
constexpr auto kStopGrace = std::chrono::seconds(30);

struct Entry {
  int id = 0;
  Task task;
  // Stays 0 while unarmed, that is for a trigger that is not an interval or before any log-in;
  // tick and nextRunText both treat 0 as not due.
  int64_t nextEvery = 0;  // local minute the interval falls due next
  // Set when a FirstLogin entry is queued, so it runs once for the entry's lifetime; reloading the
  // tasks makes new entries with the flag cleared.
  bool firstLoginDone = false;
  // Written by finishRun as "MM-dd HH:mm-HH:mm result" and shown in the list's last column.
  std::string lastResult;
};

struct State {
  std::mutex mutex;
  std::vector<Entry> entries;
  // enqueueLocked keeps out duplicates and the running id, so each id appears here at most once.
  std::deque<int> queue;  // entry ids, due order
  int nextId = 1;
  int running = 0;        // entry id; 0 = none
  std::string runningStop;  // the running action's stop button
  int64_t lastTick = -1;  // local minute of the last look at the clock
  // Log-ins seen by noteLogIn; interval entries are armed only once this is positive.
  int logIns = 0;
  int sessionLogIns = 0;  // the session's log-in count last acted on
  // Set by loadScheduleFile; while true the tasks are neither saved to nor loaded from the
  // profile.
  bool fromFile = false;
  // Atomic so that the worker can poll it without taking the mutex.
  std::atomic<int> abort{0};  // 1 connection lost, 2 program ends
  std::function<void(const RunRecord&)> recorder;
  int editing = -1;  // row the dialog changes; -1 adds
};

State& st() {
  static State s;
  return s;
}

int64_t minuteOf(const QDateTime& t) {
  // Minutes counted from Julian day 0 in local time: 09:30 on day J gives J*1440 + 570, and
  // timeOfMinute reverses it.
  return t.date().toJulianDay() * 1440 + t.time().hour() * 60 + t.time().minute();
}

QDateTime timeOfMinute(int64_t m) {
  return QDateTime(QDate::fromJulianDay(m / 1440), QTime(int(m % 1440 / 60), int(m % 60)));
}

std::string stamp(const QDateTime& t) { return t.toString("yyyy-MM-dd HH:mm:ss").toStdString(); }
std::string shortStamp(const QDateTime& t) { return t.toString("MM-dd HH:mm").toStdString(); }

Form& window() { return runtime().model.form(kWindow); }
Form& dialog() { return runtime().model.form(kEditWindow); }

std::string nextRunText(const Entry& e, int64_t now) {
  const Task& t = e.task;
  // A problem outranks being disabled, so a broken task always shows as unusable.
  if (!t.problem.empty()) return "不可用";
  if (!t.enabled) return "未启用";
  switch (t.parsed.kind) {
    case TriggerKind::Daily: return shortStamp(timeOfMinute(nextDaily(t.parsed, now)));
    // An unarmed interval entry shows that its counting starts after log-in.
    case TriggerKind::Every: return e.nextEvery > 0 ? shortStamp(timeOfMinute(e.nextEvery)) : "登录后开始计时";
    case TriggerKind::Login: return "每次登录后";
    case TriggerKind::FirstLogin: return e.firstLoginDone ? "本次已运行" : "首次登录后";
  }
  return {};
}

// The list as the entries stand; callers hold the state's lock.
void showLocked() {
  if (!runtime().model.hasForm(kWindow)) return;
  const int64_t now = minuteOf(localNow());
  std::vector<ListRow> rows;
  for (const Entry& e : st().entries) {
    const Task& t = e.task;
    std::string result = t.problem.empty() ? e.lastResult : "不可用:" + t.problem;
    // The running entry shows as running whatever its last result was.
    if (e.id == st().running) result = "正在运行";
    // A valid trigger is shown as triggerText of the parsed form and an invalid one as the raw
    // text. The first column is left empty because the enabled flag is given as the row's check
    // state.
    rows.push_back({{"", t.problem.empty() ? triggerText(t.parsed) : t.trigger, t.action, t.param, nextRunText(e, now),
                     result},
                    t.enabled});
  }
  // Looked at every second: rewritten only when something shown changed.
  if (window().get(kList).rows == rows) return;
  // currentRow is pulled back when the list shrinks, to -1 when it becomes empty, so the selection
  // never points past the rows.
  window().update(kList, [&rows](ControlState& s) {
    s.rows = std::move(rows);
    if (s.currentRow >= int(s.rows.size())) s.currentRow = int(s.rows.size()) - 1;
  });
}

void show() {
  std::lock_guard lock(st().mutex);
  showLocked();
}

// Interval tasks count from the first log-in (or from when they are set, once logged in).
void armLocked(Entry& e, int64_t now) {
  // Every 30 set at minute M after a log-in falls due at M+30; before any log-in the entry stays
  // at 0 until the first noteLogIn arms it.
  e.nextEvery = e.task.parsed.kind == TriggerKind::Every && st().logIns > 0 ? now + e.task.parsed.everyMinutes : 0;
}

// Callers hold the lock, because the ids come from nextId; each task passes through check before
// it is stored and armed.
std::vector<Entry> entriesOf(std::vector<Task> tasks, int64_t now) {
  std::vector<Entry> out;
  for (Task& t : tasks) {
    check(t);
    Entry e;
    e.id = st().nextId++;
    e.task = std::move(t);
    armLocked(e, now);
    out.push_back(std::move(e));
  }
  return out;
}

// The tasks into the account's profile (through the hidden box the profile keeps).
void saveToProfile() {
  // A schedule loaded from a file is never written into the profile.
  if (st().fromFile) return;
  std::string text;
  {
    std::lock_guard lock(st().mutex);
    std::vector<Task> tasks;
    for (const Entry& e : st().entries) tasks.push_back(e.task);
    // The text is built under the lock, and the form is written only after the lock is released.
    text = toIni(tasks);
  }
  mainForm().setText(kStoreControl, text);
  notePlayerInput(kMainForm, kStoreControl);
}

void enqueueLocked(int id) {
  // A due task is queued at most once, and never while it is the one running.
  if (id == st().running) return;
  if (std::find(st().queue.begin(), st().queue.end(), id) == st().queue.end()) st().queue.push_back(id);
}

bool usable(const Entry& e) { return e.task.enabled && e.task.problem.empty(); }

// Presses a button of the main window as the player does; false when it is disabled.
bool press(const std::string& control) {
  // An empty control name also returns false, so press(a.stop) does nothing for an action without
  // a stop button.
  if (control.empty() || !mainForm().enabled(control)) return false;
  runOnGuiAndSettle([control] { runtime().events.dispatch({kMainForm, control, EventKind::Click}); });
  return true;
}

void type(const std::string& control, const std::string& text) {
  mainForm().setText(control, text);
  runOnGuiAndWait([control, text] { runtime().events.dispatch({kMainForm, control, EventKind::Change, -1, text}); });
}

std::string pane1() {
  const ControlState s = mainForm().get("状态条1");
  // Returns the second pane of the main status bar, or empty when there is no such pane.
  return s.items.size() > 1 ? s.items[1] : std::string();
}

// The battle number of "正在第N次智能刷怪中....", or 0.
int smartBattleOf(const std::string& text) {
  // The text must start with the prefix and contain the phrase. Digits are read right after the
  // prefix up to the first non-digit: "正在第12次智能刷怪中...." gives 12.
  if (text.rfind("正在第", 0) != 0 || text.find("次智能刷怪") == std::string::npos) return 0;
  const std::string digits = text.substr(std::string("正在第").size());
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Runs one action through its buttons and watches it end. Returns the result text.
std::string runButtons(const ActionSpec& a, const ActionParam& p, int64_t deadlineMs) {
  Form& main = mainForm();
  // The packet-file action loads the file and sets the pass count before the start button is
  // pressed.
  if (a.name == "发送封包文件") {
    if (!readWholeFile(p.file)) return "失败:封包文件无法读取 " + p.file;
    bool loaded = false;
    // The click carries the file, so no dialog is asked (nor answered for the player).
    runOnGuiAndWait([&] { loaded = runtime().events.dispatch({kMainForm, "载入封包", EventKind::Click, -1, p.file}); });
    if (!loaded) return "失败:无法载入封包文件";
    type("发送封包次数", std::to_string(p.passes));
  }
  // A disabled start button means the feature is already running, so the task is skipped rather
  // than pressed twice.
  if (!main.enabled(a.start)) return "已跳过:" + a.name + "正在运行";

  struct Seen {
    std::atomic<bool> busy{false}, done{false};
    std::atomic<int> battles{0};
  };
  // Kept in a shared_ptr that the callbacks hold, so they keep it alive on their own, apart from
  // this function's frame.
  auto seen = std::make_shared<Seen>();
  const std::string start = a.start, doneText = a.doneText;
  const int formSub = main.subscribe([seen, start](const std::string&, const std::string& control) {
    // The start button turning disabled is taken as the feature having begun.
    if (control == start && !mainForm().enabled(start)) seen->busy = true;
  });
  const int statusSub = main.subscribeStatus([seen, doneText](const std::string&, const std::vector<std::string>& panes) {
    if (panes.size() < 2) return;
    // The closing text marks the end; the battle count keeps the latest number pane 1 shows.
    if (!doneText.empty() && panes[1].find(doneText) != std::string::npos) seen->done = true;
    if (const int n = smartBattleOf(panes[1])) seen->battles = n;
  });

  const auto realStart = std::chrono::steady_clock::now();
  const int64_t runStart = clock().nowMs();
  press(a.start);
  std::string result;
  bool stopPressed = false;
  std::chrono::steady_clock::time_point stoppedAt{};
  std::optional<std::chrono::steady_clock::time_point> idleSince;  // back to idle, closing text unseen
  // Stop is pressed only once, and the first reason given is the one reported.
  auto stop = [&](std::string why) {
    if (!stopPressed) {
      press(a.stop);
      stopPressed = true;
      stoppedAt = std::chrono::steady_clock::now();
      result = std::move(why);
    }
  };
  for (;;) {
    const bool idleAgain = main.enabled(a.start);
    // The run has ended once start is enabled again and either the closing text was seen, or the
    // feature was busy and there is no closing text to wait for, or stop was pressed.
    const bool ended = idleAgain && (seen->done || (seen->busy && (doneText.empty() || stopPressed)));
    if (ended) break;
    const auto realNow = std::chrono::steady_clock::now();
    // Back to idle without its closing text (a start the loop turned down after it began).
    if (!(seen->busy && idleAgain)) idleSince.reset();
    else if (!idleSince) idleSince = realNow;
    else if (realNow - *idleSince > kRefusedAfter) {
      // It was busy and has been idle longer than kRefusedAfter without the closing text; the
      // result quotes the current pane-1 text.
      result = "结束:" + pane1();
      break;
    }
    // The feature never became busy within kRefusedAfter of the press, so the start counts as
    // turned down.
    if (!seen->busy && !seen->done && idleAgain && realNow - realStart > kRefusedAfter) {
      result = "未开始:" + pane1();
      break;
    }
    // Stop was pressed but not honoured within kStopGrace, so the wait is given up and the note is
    // appended to the stop reason.
    if (stopPressed && realNow - stoppedAt > kStopGrace) {
      result += "(未能停止)";
      break;
    }
    const int64_t now = clock().nowMs();
    if (const int why = st().abort.load()) {
      // An action without a stop button cannot be stopped, so the loop returns the reason at once
      // and the feature is left running.
      if (a.stop.empty() && !stopPressed) {
        result = why == 1 ? "连接断开" : "程序退出";
        break;
      }
      stop(why == 1 ? "连接断开,已停止" : "程序退出,已停止");
    } else if (now >= deadlineMs) {
      if (a.stop.empty() && !stopPressed) {
        result = "超时停止";
        break;
      }
      stop("超时停止");
    } else if ((p.minutes > 0 && now - runStart >= int64_t(p.minutes) * 60000) ||
               (p.battles > 0 && seen->battles.load() >= p.battles)) {
      stop("完成");
    }
    // The loop polls every 10 ms; every exit is a break, so the unsubscribes below always run.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  main.unsubscribe(formSub);
  main.unsubscribeStatus(statusSub);
  return result.empty() ? "完成" : result;
}

// A script is stopped between its commands and in its waits; what it started runs on.
std::string runScript(const std::string& path, int64_t deadlineMs) {
  const FileRead file = readWholeFile(path);
  if (!file) return "失败:脚本无法读取 " + path;
  std::vector<DriverCommand> commands;
  std::string error;
  if (!parseDriverScript(file.bytes, &commands, &error)) return "失败:" + error;
  Driver driver(std::move(commands), std::dynamic_pointer_cast<RecordingDesktop>(runtime().desktop), std::cout);
  driver.setStopWhen([deadlineMs] { return st().abort.load() != 0 || clock().nowMs() >= deadlineMs; });
  // A zero return means the script finished. Otherwise the reason is chosen in order: abort, then
  // deadline, then the driver's error.
  if (driver.run(&error) == 0) return "完成";
  if (const int why = st().abort.load()) return why == 1 ? "连接断开,已停止" : "程序退出,已停止";
  if (clock().nowMs() >= deadlineMs) return "超时停止";
  return "失败:" + error;
}

void finishRun(int id, const RunRecord& record);

// The whole run of one task, on a worker.
void runTask(int id, Task task) {
  RunRecord record;
  record.action = task.action;
  record.param = task.param;
  record.start = stamp(localNow());
  // The local stamps feed the shown text, while startMs and endMs use the statistics clock.
  record.startMs = statrec::nowMs();
  const ActionSpec* action = findAction(task.action);
  std::string error;
  const auto param = action ? parseParam(*action, task.param, &error) : std::nullopt;
  // A timeout of 30 minutes puts the deadline 1,800,000 ms from now; the wait for the battle lock
  // below counts against it too.
  const int64_t deadline = clock().nowMs() + int64_t(task.timeoutMinutes) * 60000;
  std::string result;
  if (!action || !param) {
    result = "失败:" + (action ? error : "未知操作");
  } else {
    // A battle loop the player started holds the lock: wait for it, up to the time-out.
    bool said = false;
    // The lock is released right after it is taken: it only waits out a battle loop the player
    // started, and the task runs without holding it.
    while (!battleLock().try_lock()) {
      // The waiting status is written only once.
      if (!said) setStatus("计划任务：" + task.action + " 等待战斗结束");
      said = true;
      // Any abort, a lost connection or the program ending, also ends the wait.
      if (clock().nowMs() >= deadline || st().abort) {
        result = "已跳过:战斗进行中";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (result.empty()) {
      battleLock().unlock();
      setStatus("计划任务：" + task.action + " 开始");
      result = action->param == ActionSpec::Param::Script ? runScript(param->file, deadline)
                                                           : runButtons(*action, *param, deadline);
    }
  }
  setStatus("计划任务：" + task.action + " " + result);
  record.end = stamp(localNow());
  record.endMs = statrec::nowMs();
  record.result = result;
  // finishRun is reached on every path, failures included, so the running mark is always cleared.
  finishRun(id, record);
}

void startNextLocked() {
  State& s = st();
  // At most one task runs at a time, and nothing new starts once the program is ending.
  if (s.running || s.abort == 2) return;
  while (!s.queue.empty()) {
    const int id = s.queue.front();
    s.queue.pop_front();
    auto it = std::find_if(s.entries.begin(), s.entries.end(), [id](const Entry& e) { return e.id == id; });
    // Removed ids and entries with a problem are dropped. Disabled entries are not filtered here,
    // so one queued by runNow still runs.
    if (it == s.entries.end() || !it->task.problem.empty()) continue;
    s.running = id;
    // A lost-connection flag left from an earlier run does not carry over to this one.
    s.abort = 0;
    const ActionSpec* action = findAction(it->task.action);
    // Kept for the shutdown hook, which presses it outside the worker.
    s.runningStop = action ? action->stop : std::string();
    // The worker gets its own copy of the task, so edits made during the run do not reach it.
    startWorker([id, task = it->task] { runTask(id, task); });
    return;
  }
}

void finishRun(int id, const RunRecord& record) {
  std::function<void(const RunRecord&)> recorder;
  {
    std::lock_guard lock(st().mutex);
    // An entry removed during its run is no longer found, so no list row gets its result.
    for (Entry& e : st().entries)
      if (e.id == id)  // "03-01 09:00-09:02 完成"
        e.lastResult = record.start.substr(5, 11) + "-" + record.end.substr(11, 5) + " " + record.result;
    recorder = st().recorder;
  }
  // The recorder is called outside the lock, with a copy taken under it.
  if (recorder) recorder(record);
  // The running mark is cleared on the GUI thread, and then tick starts the next queued task.
  runOnGui([id] {
    {
      std::lock_guard lock(st().mutex);
      if (st().running == id) st().running = 0;
    }
    tick();
  });
}

void openDialog(int row) {
  Form& d = dialog();
  Task t;
  if (row >= 0) {
    std::lock_guard lock(st().mutex);
    // A row that no longer exists opens no dialog.
    if (row >= int(st().entries.size())) return;
    t = st().entries[std::size_t(row)].task;
  } else {
    t.trigger = "daily 09:00";
    // A new task starts as daily at 09:00 with the first action.
    t.action = actions().front().name;
  }
  st().editing = row;
  std::string error;
  const auto trigger = parseTrigger(t.trigger, &error);
  const TriggerKind kind = trigger ? trigger->kind : TriggerKind::Daily;
  // The trigger combo's item order matches TriggerKind's values, and acceptDialog's kTriggerWords
  // relies on the same order.
  const int kindIndex = int(kind);
  d.setSelected("触发", kindIndex);
  std::string when;
  // substr(6) keeps what follows a six-character prefix such as "daily ", leaving only the times.
  if (trigger && kind == TriggerKind::Daily) when = triggerIni(*trigger).substr(6);
  if (trigger && kind == TriggerKind::Every) when = std::to_string(trigger->everyMinutes);
  d.setText("时间", when);
  const auto& list = actions();
  const auto at = std::find_if(list.begin(), list.end(), [&t](const ActionSpec& a) { return a.name == t.action; });
  // An action name not in the list selects the first action.
  d.setSelected("操作", at == list.end() ? 0 : int(at - list.begin()));
  d.setText("参数", t.param);
  d.setText("超时", std::to_string(t.timeoutMinutes));
  d.setChecked("启用", t.enabled);
  d.setTitle(row >= 0 ? "修改计划" : "添加计划");
  d.setExists(true);
  d.setVisible(true);
}

void closeDialog() {
  dialog().setVisible(false);
  dialog().setExists(false);
}

void acceptDialog() {
  Form& d = dialog();
  static const char* kTriggerWords[] = {"daily", "every", "login", "firstlogin"};
  // The selection is clamped to 0..3, so an unselected combo (-1) is read as daily.
  const int kind = std::clamp(d.selected("触发"), 0, 3);
  Task t;
  // Only daily and every take the time box: kind 1 with "45" gives "every 45".
  t.trigger = std::string(kTriggerWords[kind]) + (kind < 2 ? " " + d.text("时间") : "");
  t.action = d.text("操作");
  t.param = d.text("参数");
  t.enabled = d.checked("启用");
  const std::string timeout = d.text("超时");
  // At most six digits, so stoi cannot overflow; anything else becomes 0 and is left to check to
  // judge.
  const bool digits = !timeout.empty() && timeout.size() < 7 &&
                      std::all_of(timeout.begin(), timeout.end(), [](char c) { return c >= '0' && c <= '9'; });
  t.timeoutMinutes = digits ? std::stoi(timeout) : 0;
  check(t);
  // On a problem the dialog stays open with its contents unchanged.
  if (!t.problem.empty()) {
    messageBox("计划无法使用:" + t.problem, "计划任务", MsgIcon::Warning);
    return;
  }
  {
    std::lock_guard lock(st().mutex);
    const int64_t now = minuteOf(localNow());
    const int row = st().editing;
    // An editing row that is no longer in range is added as a new entry instead.
    if (row >= 0 && row < int(st().entries.size())) {
      Entry& e = st().entries[std::size_t(row)];
      e.task = t;
      // Re-arming restarts the interval count from now.
      armLocked(e, now);
    } else {
      auto added = entriesOf({t}, now);
      st().entries.push_back(std::move(added.front()));
    }
    showLocked();
  }
  closeDialog();
  saveToProfile();
}

void removeCurrent() {
  const int row = window().currentRow(kList);
  {
    std::lock_guard lock(st().mutex);
    if (row < 0 || row >= int(st().entries.size())) return;
    const int id = st().entries[std::size_t(row)].id;
    // The entry leaves the queue; if it is running, the run goes on and finishRun finds no entry
    // to update.
    std::erase(st().queue, id);
    st().entries.erase(st().entries.begin() + row);
    showLocked();
  }
  saveToProfile();
}

void setEnabledRow(int row, bool on) {
  {
    std::lock_guard lock(st().mutex);
    if (row < 0 || row >= int(st().entries.size())) return;
    st().entries[std::size_t(row)].task.enabled = on;
    showLocked();
  }
  saveToProfile();
}

void loadFromProfile(const std::string& text) {
  // A schedule loaded from a file ignores the profile box.
  if (st().fromFile) return;
  {
    std::lock_guard lock(st().mutex);
    st().entries = entriesOf(parseIni(text), minuteOf(localNow()));
    // Reloading clears the queue, but a task already running goes on.
    st().queue.clear();
  }
  show();
}

void declare(Runtime& rt) {
  Form& w = rt.model.addForm(kWindow, "计划任务", 760, 360);
  w.declare({
      {.name = kList, .kind = Kind::ListView, .columns = {"启用", "触发", "操作", "参数", "下次运行", "上次结果"},
       .widths = {44, 150, 110, 150, 100, 200}},
      {"添加计划", Kind::Button, "", "添加计划"},
      {"修改计划", Kind::Button, "", "修改计划"},
      {"删除计划", Kind::Button, "", "删除计划"},
      {"立即运行", Kind::Button, "", "立即运行"},
      {kNote, Kind::Label, "",
       "任务依次运行,不会同时运行两个。程序未运行时错过的时间不会补做;其它任务运行时到点的任务在其结束后运行。"},
  });
  w.arrange("", {{kList, kList, kList, kList, kList},
                 {"添加计划", "修改计划", "删除计划", "立即运行", "."},
                 {kNote, kNote, kNote, kNote, kNote}});
  Form& d = rt.model.addForm(kEditWindow, "添加计划", 560, 230);
  std::vector<std::string> names;
  for (const ActionSpec& a : actions()) names.push_back(a.name);
  // Each box sits in the gap of its caption: "触发 [每天]".
  d.declare({
      {"触发方式", Kind::Group, "", "何时运行"},
      {"触发标签", Kind::Label, "触发方式", "触发       "},
      {.name = "触发", .kind = Kind::Combo, .parent = "触发方式", .text = "每天",
       .items = {"每天", "每隔", "登录后", "首次登录后"}, .inCaption = "触发标签"},
      {"时间标签", Kind::Label, "触发方式", "时间       "},
      {.name = "时间", .kind = Kind::Edit, .parent = "触发方式", .text = "09:00", .widths = {12},
       .inCaption = "时间标签"},
      {"时间说明", Kind::Label, "触发方式", "每天: HH:MM[,HH:MM…]  每隔: 分钟数"},
      {"操作设置", Kind::Group, "", "做什么"},
      {"操作标签", Kind::Label, "操作设置", "操作       "},
      {.name = "操作", .kind = Kind::Combo, .parent = "操作设置", .text = names.front(), .items = names,
       .inCaption = "操作标签"},
      {"参数标签", Kind::Label, "操作设置", "参数       "},
      {.name = "参数", .kind = Kind::Edit, .parent = "操作设置", .widths = {18}, .inCaption = "参数标签"},
      {"超时标签", Kind::Label, "操作设置", "超时       分钟"},
      {.name = "超时", .kind = Kind::Edit, .parent = "操作设置", .text = "30", .inCaption = "超时标签"},
      {"参数说明", Kind::Label, "操作设置", "参数: 分钟数; 智能刷级: 场数(20)或分钟(30分钟); 文件[,次数]"},
      {"启用", Kind::CheckBox, "", "启用", {}, {}, {}, true},
      {"确定", Kind::Button, "", "确定"},
      {"取消", Kind::Button, "", "取消"},
  });
  d.arrange("", {{"触发方式", "触发方式", "触发方式", "触发方式"},
                 {"操作设置", "操作设置", "操作设置", "操作设置"},
                 {"启用", "确定", "取消", "."}});
  d.arrange("触发方式", {{"触发标签", "时间标签"}, {"时间说明", "时间说明"}});
  d.arrange("操作设置", {{"操作标签", "参数标签"}, {"超时标签", "."}, {"参数说明", "参数说明"}});
  Form& main = rt.model.form(kMainForm);
  main.declare({
      {kWindow, Kind::Button, "常用操作", "计划任务"},
      {.name = kStoreControl, .kind = Kind::Edit, .parent = "常用操作", .remember = Remember::Yes},
      {kClockControl, Kind::Timer},
  });
  // The store box is kept hidden; it holds the INI text of the tasks.
  main.setVisible(kStoreControl, false);
}

void bind(Runtime& rt) {
  Events& ev = rt.events;
  auto click = [&ev](const char* form, const char* control, std::function<void()> body) {
    ev.on(form, control, EventKind::Click, [body = std::move(body)](const Event&) { body(); });
  };
  click(kMainForm, kWindow, [] {
    Form& w = window();
    w.setExists(true);
    show();
    w.setVisible(true);
  });
  ev.on(kWindow, "", EventKind::Close, [](const Event&) {
    window().setVisible(false);
    window().setExists(false);
    closeDialog();
  });
  click(kWindow, "添加计划", [] { openDialog(-1); });
  click(kWindow, "修改计划", [] {
    const int row = window().currentRow(kList);
    if (row < 0) {
      messageBox("请先选择要修改的计划", "计划任务");
      return;
    }
    openDialog(row);
  });
  click(kWindow, "删除计划", removeCurrent);
  click(kWindow, "立即运行", [] {
    const int row = window().currentRow(kList);
    if (row < 0) {
      messageBox("请先选择要运行的计划", "计划任务");
      return;
    }
    runNow(row);
  });
  ev.on(kWindow, kList, EventKind::RowTick, [](const Event& e) {
    // The entry's enabled flag follows the row's check state after the tick.
    setEnabledRow(e.index, window().row(kList, e.index).checked);
  });
  click(kEditWindow, "确定", acceptDialog);
  click(kEditWindow, "取消", closeDialog);
  ev.on(kEditWindow, "", EventKind::Close, [](const Event&) { closeDialog(); });
  // A change to the profile box reloads the whole task list from its text.
  ev.on(kMainForm, kStoreControl, EventKind::Change, [](const Event&) { loadFromProfile(mainForm().text(kStoreControl)); });
  ev.on(kMainForm, kClockControl, EventKind::Tick, [](const Event&) { tick(); });
}

}  // namespace

void setRunRecorder(std::function<void(const RunRecord&)> recorder) {
  std::lock_guard lock(st().mutex);
  st().recorder = std::move(recorder);
}

std::vector<Task> currentTasks() {
  std::lock_guard lock(st().mutex);
  std::vector<Task> out;
  for (const Entry& e : st().entries) out.push_back(e.task);
  return out;
}

void setTasks(std::vector<Task> tasks) {
  {
    std::lock_guard lock(st().mutex);
    st().entries = entriesOf(std::move(tasks), minuteOf(localNow()));
    st().queue.clear();
    showLocked();
  }
  saveToProfile();
}

bool loadScheduleFile(const std::string& path, std::string* error) {
  const FileRead file = readWholeFile(path);
  if (!file) {
    *error = "cannot read " + path + " (" + fileFaultText(file.fault) + ")";
    return false;
  }
  std::lock_guard lock(st().mutex);
  // fromFile stays set until installSchedule clears it.
  st().fromFile = true;
  st().entries = entriesOf(parseIni(file.bytes), minuteOf(localNow()));
  st().queue.clear();
  showLocked();
  return true;
}

void tick() {
  State& s = st();
  std::lock_guard lock(s.mutex);
  const int64_t now = minuteOf(localNow());
  // Times missed while the program was not running are not made up: the first look only
  // marks where the clock stands.
  if (s.lastTick >= 0 && now > s.lastTick) {
    for (Entry& e : s.entries) {
      if (!usable(e)) continue;
      const Trigger& t = e.task.parsed;
      // Daily times are checked against the span from the last look to now.
      if (t.kind == TriggerKind::Daily && dailyDueBetween(t, s.lastTick, now)) enqueueLocked(e.id);
      if (t.kind == TriggerKind::Every && e.nextEvery > 0 && now >= e.nextEvery) {
        enqueueLocked(e.id);
        // The next interval counts from this tick, not from the missed due time: every 10 due at
        // 100 but seen at 102 falls due next at 112.
        e.nextEvery = now + t.everyMinutes;
      }
    }
  }
  // A clock set back (a new local time) starts counting from where it now stands.
  s.lastTick = now;
  // The next task is started before the list is drawn, so the list can already show it as running.
  startNextLocked();
  showLocked();
}

void noteLogIn() {
  {
    State& s = st();
    std::lock_guard lock(s.mutex);
    // The first log-in arms every entry's interval, disabled ones included.
    const bool first = s.logIns++ == 0;
    const int64_t now = minuteOf(localNow());
    for (Entry& e : s.entries) {
      if (first) armLocked(e, now);
      if (!usable(e)) continue;
      if (e.task.parsed.kind == TriggerKind::Login) enqueueLocked(e.id);
      if (e.task.parsed.kind == TriggerKind::FirstLogin && !e.firstLoginDone) {
        e.firstLoginDone = true;
        enqueueLocked(e.id);
      }
    }
    // The look at the clock starts here if no tick has happened yet, so the next tick has a minute
    // to compare against.
    if (s.lastTick < 0) s.lastTick = now;
  }
  // The clock is looked at from the first log-in on.
  if (mainForm().get(kClockControl).timerMs != kTickMs)
    mainForm().update(kClockControl, [](ControlState& c) { c.timerMs = kTickMs; });
  // The tick starts whatever this log-in queued.
  tick();
}

void runNow(int index) {
  std::lock_guard lock(st().mutex);
  if (index < 0 || index >= int(st().entries.size())) return;
  enqueueLocked(st().entries[std::size_t(index)].id);
  startNextLocked();
  showLocked();
}

bool idle() {
  std::lock_guard lock(st().mutex);
  // The schedule counts as idle only when nothing is running and nothing is queued.
  return st().running == 0 && st().queue.empty();
}

void installSchedule(Runtime& rt) {
  {
    State& s = st();
    std::lock_guard lock(s.mutex);
    s.entries.clear();
    s.queue.clear();
    s.running = 0;
    s.lastTick = -1;
    s.logIns = 0;
    // The current log-in count is the baseline, so a log-in that happened before installing is not
    // acted on again.
    s.sessionLogIns = sessionState().session.read([](const Session& x) { return x.logIns; });
    s.fromFile = false;
    s.abort = 0;
  }
  declare(rt);
  bind(rt);
  // Every log-in, the reconnect's too, says so on pane 1; so does a lost connection.
  rt.model.form(kMainForm).subscribeStatus([](const std::string& control, const std::vector<std::string>& panes) {
    if (control != "状态条1" || panes.size() < 2) return;
    const std::string& text = panes[1];
    if (text.rfind("登录成功", 0) == 0) {
      // Only a new log-in reply counts, not its text written again.
      const int n = sessionState().session.read([](const Session& s) { return s.logIns; });
      {
        std::lock_guard lock(st().mutex);
        // The same log-in text written again, with no new log-in reply behind it, is ignored.
        if (n <= st().sessionLogIns) return;
        st().sessionLogIns = n;
      }
      // noteLogIn runs on the GUI thread instead of inside this callback.
      runOnGui([] { noteLogIn(); });
    } else if (text.find("与服务器断开连接") != std::string::npos || text.find("正在重新连接中") != std::string::npos) {
      std::lock_guard lock(st().mutex);
      // A lost connection aborts only a task that is running; runButtons then presses its stop
      // button.
      if (st().running) st().abort = 1;
    }
  });
  // The program ends: the running task's feature is stopped as the player would stop it.
  rt.hooks.atShutdown.push_back([] {
    std::string stop;
    {
      std::lock_guard lock(st().mutex);
      // Setting abort to 2 also keeps startNextLocked from starting anything further.
      st().abort = 2;
      st().queue.clear();
      if (st().running) stop = st().runningStop;
    }
    // The stop is dispatched outside the lock, and only while its button is enabled.
    if (!stop.empty() && mainForm().enabled(stop))
      runtime().events.dispatch({kMainForm, stop, EventKind::Click});
  });
}

}  // namespace jc::schedule
