/*
 * Turns the written fields of a task into checked data. parseTrigger, findAction and parseParam
 * each read one field; check runs all three plus the time-out range and keeps only the first
 * problem found. parseIni builds one Task per section and checks each one once all of its keys are
 * read; toIni writes the list back. nextDaily and dailyDueBetween work on a minute count where
 * each day starts at a multiple of 1440, and rely on the sorted, duplicate-free daily times that
 * parseTrigger produces.
 */
#include "schedule/tasks.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace jc::schedule {

namespace {

// Text that is all whitespace, or empty, gives an empty string.
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// rfind from position 0 can only match at the start, so this tests the prefix without searching
// the rest of the string.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// A whole number of 1..max digits only; nullopt otherwise.
std::optional<int> wholeNumber(const std::string& s, int max) {
  // At most 9 digits keeps stoi inside int (999999999 < 2^31). Signs and spaces fail isdigit, and
  // leading zeros are accepted, so "007" reads as 7.
  if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); }))
    return std::nullopt;
  const int v = std::stoi(s);
  if (v < 1 || v > max) return std::nullopt;
  return v;
}

// Accepts "H:MM" or "HH:MM": the colon must be at index 1 or 2, with exactly two characters after
// it. For example, "9:05" gives 545, while "24:00" and "9:5" give nullopt.
std::optional<int> clockTime(const std::string& s) {
  const auto colon = s.find(':');
  if (colon == std::string::npos || colon == 0 || colon > 2 || s.size() != colon + 3) return std::nullopt;
  const std::string h = s.substr(0, colon), m = s.substr(colon + 1);
  auto digits = [](const std::string& x) { return std::all_of(x.begin(), x.end(), [](unsigned char c) { return std::isdigit(c); }); };
  if (!digits(h) || !digits(m)) return std::nullopt;
  const int hh = std::stoi(h), mm = std::stoi(m);
  if (hh > 23 || mm > 59) return std::nullopt;
  return hh * 60 + mm;
}

std::string twoDigits(int v) {
  std::string s = std::to_string(v);
  // 5 becomes "05". Values of two or more digits stay as they are.
  if (s.size() < 2) s.insert(s.begin(), '0');
  return s;
}

std::string times(const Trigger& t) {
  std::string out;
  // Daily times {545, 1290} give "09:05,21:30".
  for (int m : t.minutesOfDay) out += (out.empty() ? "" : ",") + twoDigits(m / 60) + ":" + twoDigits(m % 60);
  return out;
}

constexpr int kDay = 1440;
// One week (10080 minutes) is the upper bound for intervals, run minutes and time-outs.
constexpr int kMaxMinutes = 7 * kDay;

using P = ActionSpec::Param;

}  // namespace

// error is written on every failing path, so callers must pass a non-null pointer. Login words
// must match the whole trimmed text.
std::optional<Trigger> parseTrigger(const std::string& raw, std::string* error) {
  const std::string text = trim(raw);
  Trigger t;
  if (text == "login" || text == "登录后") {
    t.kind = TriggerKind::Login;
    return t;
  }
  if (text == "firstlogin" || text == "首次登录后") {
    t.kind = TriggerKind::FirstLogin;
    return t;
  }
  for (const char* word : {"every", "每隔"}) {
    if (!startsWith(text, word)) continue;
    std::string rest = trim(text.substr(std::string(word).size()));
    // A unit is removed only if something comes before it. For example, "每隔 30 分钟" leaves "30",
    // and "every 45 min" leaves "45".
    for (const char* unit : {"分钟", "minutes", "min"})
      if (rest.size() > std::string(unit).size() && rest.compare(rest.size() - std::string(unit).size(), std::string::npos, unit) == 0)
        rest = trim(rest.substr(0, rest.size() - std::string(unit).size()));
    const auto n = wholeNumber(rest, kMaxMinutes);
    if (!n) {
      *error = "间隔须为1到" + std::to_string(kMaxMinutes) + "之间的分钟数";
      return std::nullopt;
    }
    t.kind = TriggerKind::Every;
    t.everyMinutes = *n;
    return t;
  }
  for (const char* word : {"daily", "每天"}) {
    if (!startsWith(text, word)) continue;
    // The part after the word is split on commas. A bare "daily" gives no items and fails at the
    // empty check below.
    std::stringstream list(trim(text.substr(std::string(word).size())));
    std::string item;
    t.kind = TriggerKind::Daily;
    while (std::getline(list, item, ',')) {
      const auto m = clockTime(trim(item));
      if (!m) {
        *error = "时间有误:" + trim(item) + "(应为HH:MM)";
        return std::nullopt;
      }
      t.minutesOfDay.push_back(*m);
    }
    if (t.minutesOfDay.empty()) {
      *error = "缺少时间(HH:MM)";
      return std::nullopt;
    }
    // Sorting and removing duplicates keep the Trigger rule that nextDaily depends on. For
    // example, "21:30,09:00,09:00" gives {570, 1290}.
    std::sort(t.minutesOfDay.begin(), t.minutesOfDay.end());
    t.minutesOfDay.erase(std::unique(t.minutesOfDay.begin(), t.minutesOfDay.end()), t.minutesOfDay.end());
    return t;
  }
  *error = "无法识别的触发方式:" + text;
  return std::nullopt;
}

// Both this text and the INI form below parse back through parseTrigger to the same Trigger.
std::string triggerText(const Trigger& t) {
  switch (t.kind) {
    case TriggerKind::Daily: return "每天 " + times(t);
    case TriggerKind::Every: return "每隔 " + std::to_string(t.everyMinutes) + " 分钟";
    case TriggerKind::Login: return "登录后";
    case TriggerKind::FirstLogin: return "首次登录后";
  }
  return {};
}

std::string triggerIni(const Trigger& t) {
  switch (t.kind) {
    case TriggerKind::Daily: return "daily " + times(t);
    case TriggerKind::Every: return "every " + std::to_string(t.everyMinutes);
    case TriggerKind::Login: return "login";
    case TriggerKind::FirstLogin: return "firstlogin";
  }
  return {};
}

// The buttons, stop buttons and closing texts are the features' own; a loop that runs until
// stopped needs its minutes, one that fights a set count ends by itself.
const std::vector<ActionSpec>& actions() {
  // The table is built once on first use, so the pointers findAction returns stay valid for the
  // whole run. An entry with Minutes but needsMinutes false (勇者BOSS) may be left without a
  // parameter.
  static const std::vector<ActionSpec> table = {
      {"一键取物", "一键取物", "", "一键取物完成"},
      {"活动一键完成", "活动", "", "活动完成！"},
      {"钻石任务", "钻石任务", "", "钻石任务已经完成！"},
      {"日常列表", "日常活动", "", "日常活动完成！"},
      {"活动列表", "活动_开始", "", ""},
      {"智能刷级", "开始刷级", "停止刷级", "智能刷级已经停止", P::BattlesOrMinutes, true},
      {"刷小游戏", "开始刷小游戏", "停止刷小游戏", "刷小游戏已经停止", P::Minutes, true},
      {"代刷小怪", "开始小怪速升", "停止小怪速升", "", P::Minutes, true},
      {"刷BOSS", "开始刷BOSS", "停止刷BOSS", "", P::Minutes, true},
      {"宠物代刷", "开始宠物代刷", "停止宠物代刷", "", P::Minutes, true},
      {"超级代刷", "开始超级代刷", "停止超级代刷", "", P::Minutes, true},
      {"岚朵币", "开始刷岚朵币", "停止刷岚朵币", "", P::Minutes, true},
      {"普通刷物", "开始刷物", "停止刷物", "", P::Minutes, true},
      {"多元刷物", "开始多元刷物", "停止多元刷物", "", P::Minutes, true},
      {"勇者BOSS", "开始刷勇者BOSS", "停止刷勇者BOSS", "", P::Minutes, false},
      {"每日经验", "经验", "", ""},
      {"冒险章程", "冒险", "", ""},
      {"暗黑囚笼", "暗黑_开始", "", ""},
      {"发送封包文件", "开始发送封包", "停止发送封包", "", P::FileAndPasses},
      {"运行脚本", "", "", "", P::Script},
  };
  return table;
}

// The name is compared exactly and the first match wins. An unknown name gives nullptr, and check
// trims the name before calling.
const ActionSpec* findAction(const std::string& name) {
  for (const ActionSpec& a : actions())
    if (a.name == name) return &a;
  return nullptr;
}

// Like parseTrigger, this writes *error on each failing path.
std::optional<ActionParam> parseParam(const ActionSpec& action, const std::string& raw, std::string* error) {
  const std::string text = trim(raw);
  ActionParam p;
  // Only the suffixes "分钟" and "min" are removed here, and the result must be 1..10080.
  auto minutesOf = [&](std::string s) -> std::optional<int> {
    for (const char* unit : {"分钟", "min"})
      if (s.size() > std::string(unit).size() && s.compare(s.size() - std::string(unit).size(), std::string::npos, unit) == 0)
        s = trim(s.substr(0, s.size() - std::string(unit).size()));
    return wholeNumber(s, kMaxMinutes);
  };
  switch (action.param) {
    case P::None:
      return p;
    case P::Minutes: {
      // An empty parameter is allowed only for loops that end by themselves, and then minutes
      // stays 0.
      if (text.empty() && !action.needsMinutes) return p;
      const auto m = minutesOf(text);
      if (!m) {
        *error = "参数须为运行的分钟数(1到" + std::to_string(kMaxMinutes) + ")";
        return std::nullopt;
      }
      p.minutes = *m;
      return p;
    }
    case P::BattlesOrMinutes: {
      // "20" or "20场" battles; "20分钟" minutes.
      std::string s = text;
      // Any mention of a minute unit chooses minutes. Otherwise the text counts as battles. For
      // example, "20" and "20场" mean 20 battles, and "30分钟" means 30 minutes. Clearing s marks a
      // failure for the check below.
      const bool minutes = s.find("分钟") != std::string::npos || s.find("min") != std::string::npos;
      if (minutes) {
        const auto m = minutesOf(s);
        if (m) p.minutes = *m;
        else s.clear();
      } else {
        // "场" is 3 bytes in UTF-8. A bare "场" with no number is not stripped and then fails as a
        // number.
        if (s.size() > 3 && s.compare(s.size() - 3, 3, "场") == 0) s = trim(s.substr(0, s.size() - 3));
        const auto n = wholeNumber(s, 100000);
        if (n) p.battles = *n;
        else s.clear();
      }
      if (s.empty()) {
        *error = "参数须为战斗场数(如 20)或分钟数(如 30分钟)";
        return std::nullopt;
      }
      return p;
    }
    case P::FileAndPasses: {
      // "FILE" or "FILE,N": the last comma separates the passes.
      std::string file = text;
      // Splitting at the last comma lets the file name contain commas. For example, "a,b.bin,5"
      // gives file "a,b.bin" and 5 passes. A name with a comma but no count still needs the count,
      // or the text after its comma is read as the number. Without a comma, passes stays 1.
      const auto comma = text.rfind(',');
      if (comma != std::string::npos) {
        const auto n = wholeNumber(trim(text.substr(comma + 1)), 100000);
        if (!n) {
          *error = "发送次数须为1到100000之间的整数";
          return std::nullopt;
        }
        p.passes = *n;
        file = trim(text.substr(0, comma));
      }
      if (file.empty()) {
        *error = "缺少封包文件";
        return std::nullopt;
      }
      p.file = file;
      return p;
    }
    case P::Script:
      if (text.empty()) {
        *error = "缺少脚本文件";
        return std::nullopt;
      }
      p.file = text;
      return p;
  }
  return p;
}

// The order decides which problem is shown: trigger first, then action, then parameter, then
// time-out. parsed is replaced only when the trigger parses.
void check(Task& task) {
  task.problem.clear();
  std::string error;
  if (const auto t = parseTrigger(task.trigger, &error))
    task.parsed = *t;
  else
    task.problem = error;
  const ActionSpec* action = findAction(trim(task.action));
  if (!action) {
    if (task.problem.empty()) task.problem = "未知操作:" + task.action;
  } else if (!parseParam(*action, task.param, &error)) {
    if (task.problem.empty()) task.problem = error;
  }
  if (task.timeoutMinutes < 1 || task.timeoutMinutes > kMaxMinutes)
    if (task.problem.empty()) task.problem = "超时须为1到" + std::to_string(kMaxMinutes) + "分钟";
}

// Keys before the first section and lines without "=" are ignored. For a repeated key, the last
// one wins.
std::vector<Task> parseIni(const std::string& text) {
  std::vector<Task> tasks;
  std::stringstream in(text);
  std::string line;
  bool bom = true;
  std::string badTimeout;
  // This runs when the next section starts and at the end, so each task is checked once with all
  // of its keys. A bad time-out replaces any other problem and shows the raw text, for example
  // "超时有误:abc".
  auto finish = [&] {
    if (tasks.empty()) return;
    check(tasks.back());
    if (!badTimeout.empty()) tasks.back().problem = "超时有误:" + badTimeout;
    badTimeout.clear();
  };
  while (std::getline(in, line)) {
    // A UTF-8 byte-order mark is removed only from the first line.
    if (bom && startsWith(line, "\xEF\xBB\xBF")) line = line.substr(3);
    bom = false;
    // A comment is a line starting with ; or #, or ; after a space.
    for (std::size_t at = line.find(';'); at != std::string::npos; at = line.find(';', at + 1))
      if (at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t') {
        line = line.substr(0, at);
        break;
      }
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      finish();
      tasks.emplace_back();
      continue;
    }
    const auto eq = line.find('=');
    if (eq == std::string::npos || tasks.empty()) continue;
    const std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    Task& t = tasks.back();
    // Only "0" and "false" disable a task. Any other value, including an empty one, enables it.
    if (key == "enabled") t.enabled = value != "0" && value != "false";
    else if (key == "trigger") t.trigger = value;
    else if (key == "action") t.action = value;
    else if (key == "param") t.param = value;
    else if (key == "timeout") {
      const auto n = wholeNumber(value, kMaxMinutes);
      t.timeoutMinutes = n.value_or(0);
      if (!n) badTimeout = value;
    }
  }
  finish();
  return tasks;
}

// Sections are renumbered task1, task2 and so on in list order. The tasks must have passed through
// check, or parsed is still the default and an empty daily trigger would be written.
std::string toIni(const std::vector<Task>& tasks) {
  std::string out;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const Task& t = tasks[i];
    out += "[task" + std::to_string(i + 1) + "]\n";
    out += std::string("enabled=") + (t.enabled ? "1" : "0") + "\n";
    // A task with any problem keeps its trigger as typed, so it can be corrected later.
    out += "trigger=" + (t.problem.empty() ? triggerIni(t.parsed) : t.trigger) + "\n";
    out += "action=" + t.action + "\n";
    out += "param=" + t.param + "\n";
    out += "timeout=" + std::to_string(t.timeoutMinutes) + "\n";
  }
  return out;
}

// For example, times {540} (09:00): from 539 to 540 is due, but from 540 to 541 is not, since the
// next time is then 1980. A tick ending at 09:00 followed by one starting at 09:00 fires once.
bool dailyDueBetween(const Trigger& t, int64_t from, int64_t to) {
  if (t.kind != TriggerKind::Daily || to <= from) return false;
  return nextDaily(t, from) <= to;
}

int64_t nextDaily(const Trigger& t, int64_t minute) {
  if (t.minutesOfDay.empty()) return INT64_MAX;
  // This is floor division, so negative counts land on the right day: -1 falls on day -1, not day
  // 0.
  const int64_t day = minute >= 0 ? minute / kDay : (minute - kDay + 1) / kDay;
  // Trying today and then tomorrow is enough when the times are 0..1439. For example, {540, 1290}
  // at minute 1300 gives 1440+540=1980. Sorted times make the first hit the earliest. Only an
  // empty list gives INT64_MAX at the top.
  for (int64_t d = day; d <= day + 1; ++d)
    for (int m : t.minutesOfDay)
      if (d * kDay + m > minute) return d * kDay + m;
  return INT64_MAX;
}

}  // namespace jc::schedule
