/*
 * Builds the 收益统计 window and keeps it current from the database on the GUI thread. installStats
 * declares its controls, the open button and the retention field of the main form, and wires their
 * events. open starts a timer of kRefreshMs that calls refreshWindow; refreshWindow redraws only
 * when the recorder's batch count or the logged-in account has changed since the last draw, unless
 * forced. The file-level Shown holds the window's own read connection, opened lazily once
 * recording is on, and what it last drew. close stops the timer and resets Shown.
 */
#include <QDateTime>
#include <algorithm>
#include <memory>

#include "core/session.h"
#include "shell/clock.h"
#include "shell/events.h"
#include "shell/runtime.h"
#include "stats/database.h"
#include "stats/recorder.h"
#include "stats/stats.h"
#include "stats/summary.h"

namespace jc {

namespace {

constexpr const char* kOpen = "收益统计";
constexpr const char* kAccount = "统计账号";
constexpr const char* kState = "统计状态";
constexpr const char* kSummary = "统计_汇总";
constexpr const char* kPeriods[] = {"今天", "最近7天", "全部"};
constexpr const char* kRewards = "统计_奖励";
constexpr const char* kPeriod = "统计时段";
constexpr const char* kLoops = "统计_循环";
constexpr const char* kChartRange = "统计图表范围";
constexpr const char* kChart = "统计图表";
constexpr const char* kExport = "导出CSV";
constexpr const char* kTimer = "统计刷新";
constexpr const char* kRetentionCaption = "统计保留天数标签";
constexpr const char* kRetention = "统计保留天数";
// The window polls every two seconds, and a tick costs little when nothing new was written.
constexpr int kRefreshMs = 2000;
constexpr int kDefaultRetentionDays = 90;
// One hour in milliseconds, used as the chart's step.
constexpr std::int64_t kHourMs = 3600000;

// GUI thread only: the window's own read connection and what it last showed.
struct Shown {
  std::unique_ptr<stats::Database> db;
  // Starts at a value that no batch count reaches early, so the first unforced refresh draws.
  std::uint64_t batches = ~0ull;
  // The account of the last draw; exportCsv writes this account's rows.
  std::string account;
};
Shown& shown() {
  static Shown s;
  return s;
}

Form& window() { return runtime().model.form(kStatsForm); }

// Builds names such as "今天_战斗". installStats declares controls with these names and refreshWindow
// fills them.
std::string figureControl(const char* period, const char* figure) { return std::string(period) + "_" + figure; }

// Reads the logged-in uin; it is empty before log-in.
std::string account() { return sessionState().session.read([](const Session& s) { return s.uin; }); }

bool openDatabase() {
  Shown& s = shown();
  // Reuses a connection that is already open, so only the first successful refresh opens the file.
  if (s.db && s.db->isOpen()) return true;
  const std::string path = stats::recordingPath();
  // Nothing is opened while the recorder is off or has no path.
  if (path.empty() || !stats::recordingOn()) return false;
  s.db = std::make_unique<stats::Database>();
  std::string error;
  if (s.db->open(path, &error, false) != stats::Database::Open::Ok) {
    // Drops the failed connection so that the next call tries again.
    s.db.reset();
    return false;
  }
  return true;
}

void drawChart(stats::Database& db, const std::string& qq, std::int64_t now) {
  Form& f = window();
  // Combo index 1 is "最近7天" and gives 168 hourly points; anything else gives 24.
  const bool week = f.selected(kChartRange) == 1;
  const std::int64_t hours = week ? 7 * 24 : 24;
  // Rounds `now` down to a whole hour on the epoch clock and adds an hour, so the current partial
  // hour is the last point. At 10:25, `to` is 11:00 and a day's range starts at 11:00 the day
  // before. The double modulo keeps the result right for negative times.
  const std::int64_t to = now - ((now % kHourMs) + kHourMs) % kHourMs + kHourMs;  // the current hour included
  std::vector<ListRow> rows;
  for (const stats::HourPoint& p : db.hourly(qq, to - hours * kHourMs, to)) {
    const QString x = QDateTime::fromMSecsSinceEpoch(p.hour).toString(week ? "MM-dd HH:00" : "HH:00");
    rows.push_back({{x.toStdString(), std::to_string(p.exp), std::to_string(p.battles)}});
  }
  f.setRows(kChart, std::move(rows));
}

void open() {
  Form& f = window();
  // The timer is set only when the window is first created, not on every open.
  if (!f.state().exists) {
    f.setExists(true);
    f.update(kTimer, [](ControlState& s) { s.timerMs = kRefreshMs; });
  }
  f.setVisible(true);
  // Forced, so that reopening redraws even when no batch was written in between.
  stats::refreshWindow(true);
}

void close() {
  Form& f = window();
  // A zero interval stops the ticks before the window goes away.
  f.update(kTimer, [](ControlState& s) { s.timerMs = 0; });
  f.setVisible(false);
  f.setExists(false);
  // Releases the read connection and the last-drawn state, so the next open starts fresh.
  shown() = {};
}

void exportCsv() {
  Form& f = window();
  if (!openDatabase()) {
    messageBox("统计未开启,无法导出");
    return;
  }
  // Clamps the combo index to the three standard periods, so a missing selection still picks one.
  const int chosen = std::clamp(f.selected(kPeriod), 0, 2);
  const stats::Period period = stats::standardPeriods(statrec::nowMs())[std::size_t(chosen)];
  const std::string path = desktop().saveFileName("导出CSV", "CSV文件 (*.csv)", "收益统计.csv");
  // An empty path means the dialog was cancelled.
  if (path.empty()) return;
  // Waits until the queued results are written, so the file includes results from moments ago.
  stats::flush();
  std::string error;
  if (stats::writeCsv(*shown().db, shown().account, period, path, &error))
    setStatus("已导出" + period.name + "的统计到" + path);
  else
    messageBox(error);
}

}  // namespace

void stats::refreshWindow(bool force) {
  Form& f = window();
  if (!f.state().exists) return;
  const std::string qq = account();
  // The account and status labels are updated on every call, even when the database cannot be
  // read.
  f.setText(kAccount, "账号：" + (qq.empty() ? std::string("未登录") : qq));
  const std::string off = offReason();
  f.setText(kState, off.empty() ? std::string() : "统计已关闭:" + off);
  if (!openDatabase()) return;
  const std::uint64_t batches = batchesWritten();
  // Unforced calls from the timer stop here unless a batch was written or the account changed.
  if (!force && batches == shown().batches && qq == shown().account) return;
  shown().batches = batches;
  shown().account = qq;
  Database& db = *shown().db;
  const std::int64_t now = statrec::nowMs();
  const auto periods = standardPeriods(now);
  for (const Period& p : periods) {
    const auto texts = figureTexts(db.totals(qq, p.from, p.to));
    for (std::size_t i = 0; i < texts.size(); ++i)
      f.setText(figureControl(p.name.c_str(), kFigureNames[i]), texts[i]);
  }
  // Rewards by source and item, one column per period.
  std::vector<ListRow> rewards;
  for (std::size_t pi = 0; pi < periods.size(); ++pi) {
    for (const RewardSum& r : db.rewards(qq, periods[pi].from, periods[pi].to)) {
      // Merges the three periods into one row per (source, item) pair and adds a row on the pair's
      // first appearance.
      auto it = std::find_if(rewards.begin(), rewards.end(),
                             [&](const ListRow& row) { return row.cells[0] == r.source && row.cells[1] == r.item; });
      // A new row starts with "0" in all three period columns, so a pair seen only in "全部" shows
      // zero for the shorter periods.
      if (it == rewards.end()) it = rewards.insert(rewards.end(), ListRow{{r.source, r.item, "0", "0", "0"}});
      // Cells 0 and 1 are the source and item, so period `pi` writes column 2 + pi.
      it->cells.set(2 + pi, std::to_string(r.count));
    }
  }
  // The pairs are unique after the merge, so the order depends only on source and then item.
  std::sort(rewards.begin(), rewards.end(), [](const ListRow& a, const ListRow& b) { return a.cells < b.cells; });
  f.setRows(kRewards, std::move(rewards));
  // The loop table follows the 统计时段 combo, clamped to the three periods.
  const Period& chosen = periods[std::size_t(std::clamp(f.selected(kPeriod), 0, 2))];
  std::vector<ListRow> loops;
  for (const LoopSum& l : db.loops(qq, chosen.from, chosen.to))
    loops.push_back({{l.loop, std::to_string(l.runs), std::to_string(l.battles), std::to_string(l.wins),
                      std::to_string(l.losses), std::to_string(l.exp), std::to_string(perHour(l.exp, l.battleMs))}});
  f.setRows(kLoops, std::move(loops));
  // The chart reuses this refresh's `now`, so it matches the figures above it.
  drawChart(db, qq, now);
}

void installStats(Runtime& rt) {
  // Width 1180 and height 560.
  Form& f = rt.model.addForm(kStatsForm, "收益统计", 1180, 560);
  std::vector<ControlDecl> decls{{kAccount, Kind::Label, "", "账号："}, {kState, Kind::Label, ""}};
  // One row per figure, one column per period: four controls a row, as the grid lays them out.
  decls.push_back({kSummary, Kind::Group, "", "收益汇总"});
  decls.push_back({"统计_项目", Kind::Label, kSummary, "项目"});
  // Column headers, one per period in the order of kPeriods.
  for (const char* period : kPeriods) decls.push_back({std::string("统计_") + period, Kind::Label, kSummary, period});
  for (const char* figure : stats::kFigureNames) {
    decls.push_back({std::string("统计_") + figure, Kind::Label, kSummary, figure});
    // Each figure control starts at "0" until the first refresh fills it.
    for (const char* period : kPeriods) decls.push_back({figureControl(period, figure), Kind::Label, kSummary, "0"});
  }
  // The reward columns follow the order in which refreshWindow fills them: source, item, then the
  // three periods.
  ControlDecl rewards{kRewards, Kind::ListView, "", "", {}, {"来源", "物品", "今天", "最近7天", "全部"}, {110, 150, 80, 80, 80}};
  rewards.rowTicks = false;
  ControlDecl loops{kLoops, Kind::ListView, "", "", {}, {"循环", "运行次数", "战斗", "胜利", "失败", "经验", "每小时经验"},
                    {150, 70, 70, 70, 70, 90, 90}};
  loops.rowTicks = false;
  decls.push_back(rewards);
  decls.push_back({"统计循环标签", Kind::Label, "", "循环统计时段："});
  decls.push_back({kPeriod, Kind::Combo, "", "今天", {"今天", "最近7天", "全部"}});
  decls.push_back({kExport, Kind::Button, "", "导出CSV"});
  decls.push_back(loops);
  decls.push_back({"统计图表标签", Kind::Label, "", "图表(每小时经验与战斗)："});
  decls.push_back({kChartRange, Kind::Combo, "", "最近24小时", {"最近24小时", "最近7天"}});
  decls.push_back({kChart, Kind::Chart, "", "", {}, {"时间", "经验/小时", "战斗/小时"}});
  decls.push_back({kTimer, Kind::Timer});
  f.declare(decls);
  // Figures and tables on the left, the chart beside them: the window fits a 1366×768 screen.
  f.arrange("", {{kAccount, kAccount, kAccount, kState, kState, kState},
                 {kSummary, kSummary, kSummary, "统计图表标签", kChartRange, "."},
                 {kSummary, kSummary, kSummary, kChart, kChart, kChart},
                 {"统计循环标签", kPeriod, kExport, kChart, kChart, kChart},
                 {kLoops, kLoops, kLoops, kChart, kChart, kChart},
                 {kRewards, kRewards, kRewards, kChart, kChart, kChart}});
  // Both combos start at their first entry: "今天" for loops and 24 hours for the chart.
  f.setSelected(kPeriod, 0);
  f.setSelected(kChartRange, 0);

  Form& main = rt.model.form(kMainForm);
  // The open button goes to the 常用操作 group and the retention edit to 设置, starting at 90 days.
  main.declare({{kOpen, Kind::Button, "常用操作", "收益统计"},
                {kRetentionCaption, Kind::Label, "设置", "统计保留      天"},
                {.name = kRetention, .kind = Kind::Edit, .parent = "设置", .text = std::to_string(kDefaultRetentionDays),
                 .inCaption = kRetentionCaption}});

  Events& ev = rt.events;
  ev.on(kMainForm, kOpen, EventKind::Click, [](const Event&) { open(); });
  // Ticks refresh unforced, so they redraw only after new writes or a change of account.
  ev.on(kStatsForm, kTimer, EventKind::Tick, [](const Event&) { stats::refreshWindow(); });
  // A change of period or chart range has no new batch behind it, so these refresh forced.
  ev.on(kStatsForm, kPeriod, EventKind::Select, [](const Event&) { stats::refreshWindow(true); });
  ev.on(kStatsForm, kChartRange, EventKind::Select, [](const Event&) { stats::refreshWindow(true); });
  ev.on(kStatsForm, kExport, EventKind::Click, [](const Event&) { exportCsv(); });
  ev.on(kStatsForm, "", EventKind::Close, [](const Event&) { close(); });
}

int stats::retentionDays() {
  // Gives 90 until the main form and its retention edit exist.
  if (!runtime().model.hasForm(kMainForm) || !mainForm().has(kRetention)) return kDefaultRetentionDays;
  Form& main = mainForm();
  const std::string text = main.text(kRetention);
  int days = 0;
  for (char c : text) {
    // Reads only the leading digits: "30天" gives 30, while "" or "abc" gives 0, which keeps
    // everything.
    if (c < '0' || c > '9') break;
    // Caps the value at each step so that a long run of digits cannot overflow.
    days = std::min(days * 10 + (c - '0'), 100000);
  }
  return days;
}

}  // namespace jc
