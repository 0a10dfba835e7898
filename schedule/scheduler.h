#pragma once
// Scheduled routines (计划任务): tasks that fire at set times, at intervals and after log-in,
// each run one at a time through the buttons a player would press, watched until the feature
// shows it has ended. Kept in the account's profile, or loaded with --schedule.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "schedule/tasks.h"

namespace jc {
struct Runtime;
}

namespace jc::schedule {

inline constexpr const char* kWindow = "计划任务";      // the window's id and its button on 常用操作
inline constexpr const char* kEditWindow = "计划编辑";  // the add/modify dialog
inline constexpr const char* kList = "计划列表";
inline constexpr const char* kStoreControl = "计划数据";  // hidden: the tasks as the profile keeps them
inline constexpr const char* kClockControl = "计划时钟";

// One run of a task, as the statistics database takes it. Times are local
// "YYYY-MM-DD HH:MM:SS" of the program's clock.
struct RunRecord {
  std::string action;
  std::string param;
  std::string start;
  std::string end;
  std::int64_t startMs = 0, endMs = 0;  // the same times on the program's clock, ms since the epoch
  std::string result;  // "完成", "超时停止", "已跳过:…", …
};
// Called on the worker thread that ran the task, once per run (null: nobody records).
void setRunRecorder(std::function<void(const RunRecord&)> recorder);

// Declares the window, the dialog, the button on 常用操作 and the hidden store; watches log-ins
// and lost connections; stops a running task at shutdown.
void installSchedule(Runtime& rt);

// Tasks from an INI file for this run (--schedule); the profile's tasks are then left alone.
// False with the reason when the file cannot be read; unusable tasks load with their problem.
bool loadScheduleFile(const std::string& path, std::string* error);

// The current tasks, and replacing them (as the window and the profile do).
std::vector<Task> currentTasks();
void setTasks(std::vector<Task> tasks);

// One look at the clock (the timer's tick): queues what fell due, starts the next queued task.
void tick();
// A log-in or a reconnect's log-in (the status line says so).
void noteLogIn();
// Queues task `index` now (立即运行).
void runNow(int index);
// No task running and none queued.
bool idle();

}  // namespace jc::schedule
