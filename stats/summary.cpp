/*
 * Turns the database's totals, reward sums, loop sums and CSV lines for an account into the texts
 * that the window and `jcgj --stats` show. standardPeriods and sincePeriod build periods that run
 * from a local midnight to an open end. figureTexts and perHour format one period's totals, and
 * summaryTable lays them out in plain-text columns padded to display width. runReport checks that
 * the file exists, opens its own Database, picks the periods, prints one table per account and may
 * write the CSV of the last period.
 */
#include "stats/summary.h"

#include <QDate>
#include <QDateTime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

namespace jc::stats {

namespace {

// One day in milliseconds.
constexpr std::int64_t kDayMs = 86400000;
// The open end of every period built here, so rows stamped after `nowMs` still count.
constexpr std::int64_t kEnd = std::numeric_limits<std::int64_t>::max();

// Local midnight, because QDateTime built from a date and time uses local time.
std::int64_t midnight(const QDate& day) { return QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch(); }

// Display width of a UTF-8 text: CJK characters take two columns.
int width(const std::string& s) {
  int w = 0;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The length comes from the lead byte: below 0x80 is one byte, below 0xE0 two, below 0xF0
    // three, otherwise four.
    const int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // Every three- and four-byte sequence counts two columns and the rest count one, so "战斗x" is 5
    // columns wide.
    w += len >= 3 ? 2 : 1;
    i += std::size_t(len);
  }
  return w;
}

// Pads to `to` columns; a text already wider is left as it is rather than cut.
std::string pad(const std::string& s, int to) { return s + std::string(std::size_t(std::max(0, to - width(s))), ' '); }

std::string table(const std::vector<std::vector<std::string>>& rows) {
  // A column is as wide as its widest cell over all rows, and rows may have different lengths.
  std::vector<int> widths;
  for (const auto& r : rows)
    for (std::size_t c = 0; c < r.size(); ++c) {
      if (widths.size() <= c) widths.push_back(0);
      widths[c] = std::max(widths[c], width(r[c]));
    }
  std::string out;
  for (const auto& r : rows) {
    std::string line;
    for (std::size_t c = 0; c < r.size(); ++c) line += (c ? "  " : "") + pad(r[c], widths[c]);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

}  // namespace

std::array<Period, 3> standardPeriods(std::int64_t nowMs) {
  const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs).date();
  // For a time on a Wednesday, "最近7天" starts at Thursday midnight of the week before, which covers
  // today and six earlier days. "全部" starts at 0.
  return {{{"今天", midnight(today), kEnd}, {"最近7天", midnight(today.addDays(-6)), kEnd}, {"全部", 0, kEnd}}};
}

// The current time is not needed, because the period always runs to the open end.
bool sincePeriod(const std::string& date, std::int64_t, Period* out) {
  const QDate d = QDate::fromString(QString::fromStdString(date), "yyyy-MM-dd");
  if (!d.isValid()) return false;
  *out = {"自" + date, midnight(d), kEnd};
  return true;
}

std::int64_t perHour(std::int64_t amount, std::int64_t ms) {
  // Rounds half up: 1200 exp in 1800000 ms (half an hour) gives 1200*3600000/1800000 + 0.5, which
  // is 2400. No time gives 0 instead of a division by zero.
  return ms > 0 ? std::int64_t(double(amount) * 3600000.0 / double(ms) + 0.5) : 0;
}

std::string durationText(std::int64_t ms) {
  const std::int64_t minutes = ms / 60000;
  // Cuts to whole minutes, so 5430000 ms is 90 minutes and shows "1小时30分".
  return std::to_string(minutes / 60) + "小时" + std::to_string(minutes % 60) + "分";
}

std::array<std::string, 9> figureTexts(const Totals& t) {
  char rate[32] = "0%";
  // Stays "0%" without battles; 7 wins in 9 battles prints "77.8%".
  if (t.battles > 0) std::snprintf(rate, sizeof rate, "%.1f%%", double(t.wins) * 100.0 / double(t.battles));
  // The order has to match kFigureNames, because summaryTable and refreshWindow pair the two by
  // index.
  return {std::to_string(t.battles), std::to_string(t.wins), std::to_string(t.losses), rate,
          std::to_string(t.exp), std::to_string(perHour(t.exp, t.battleMs)), std::to_string(t.bei),
          durationText(t.onlineMs), durationText(t.battleMs)};
}

std::string summaryTable(Database& db, const std::string& account, const std::vector<Period>& periods) {
  // The first row holds the captions, with "项目" above the figure names and one period name per
  // column.
  std::vector<std::vector<std::string>> figures{{"项目"}};
  for (const Period& p : periods) figures[0].push_back(p.name);
  std::vector<std::array<std::string, 9>> columns;
  for (const Period& p : periods) columns.push_back(figureTexts(db.totals(account, p.from, p.to)));
  // Transposes the data: each figure becomes a row and each period a column.
  for (std::size_t i = 0; i < kFigureNames.size(); ++i) {
    std::vector<std::string> row{kFigureNames[i]};
    for (const auto& c : columns) row.push_back(c[i]);
    figures.push_back(row);
  }
  std::string out = "账号 " + account + "\n" + table(figures);

  // Rewards and loops are listed only for the last period. periods must not be empty.
  const Period& last = periods.back();
  const std::vector<RewardSum> rewards = db.rewards(account, last.from, last.to);
  if (!rewards.empty()) {
    std::vector<std::vector<std::string>> rows{{"来源", "物品", "数量", "金额"}};
    for (const RewardSum& r : rewards)
      rows.push_back({r.source, r.item, std::to_string(r.count), r.value ? std::to_string(r.value) : ""});
    out += "\n奖励(" + last.name + ")\n" + table(rows);
  }
  const std::vector<LoopSum> loops = db.loops(account, last.from, last.to);
  if (!loops.empty()) {
    std::vector<std::vector<std::string>> rows{{"循环", "运行", "战斗", "胜利", "失败", "经验", "每小时经验"}};
    for (const LoopSum& l : loops)
      rows.push_back({l.loop, std::to_string(l.runs), std::to_string(l.battles), std::to_string(l.wins),
                      std::to_string(l.losses), std::to_string(l.exp), std::to_string(perHour(l.exp, l.battleMs))});
    out += "\n循环(" + last.name + ")\n" + table(rows);
  }
  return out;
}

bool writeCsv(Database& db, const std::string& account, const Period& period, const std::string& path,
              std::string* error) {
  // Truncates any existing file at `path`.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    if (error) *error = "无法写入" + path;
    return false;
  }
  // The UTF-8 byte-order mark and CRLF line ends come before the header.
  out << "\xEF\xBB\xBF" << "时间,账号,类型,名称,结果,经验,等级,距升级,数量,单价,结束时间\r\n";
  for (const std::string& line : db.csvLines(account, period.from, period.to)) out << line << "\r\n";
  // Checks the stream again after the flush, so that a write that failed partway still returns
  // false.
  out.flush();
  if (!out) {
    if (error) *error = "无法写入" + path;
    return false;
  }
  return true;
}

int runReport(const std::string& dbPath, const std::string& since, const std::string& account,
              const std::string& csvPath, bool print, std::int64_t nowMs) {
  // Checked first so that a missing file gets its own message rather than the open's error.
  if (!std::filesystem::exists(dbPath)) {
    std::fprintf(stderr, "jcgj: no statistics yet (%s does not exist)\n", dbPath.c_str());
    return 1;
  }
  Database db;
  std::string error;
  if (db.open(dbPath, &error, false) != Database::Open::Ok) {
    std::fprintf(stderr, "jcgj: cannot read %s: %s\n", dbPath.c_str(), error.c_str());
    return 1;
  }
  const std::int64_t now = nowMs;
  std::vector<Period> periods;
  if (!since.empty()) {
    Period p;
    if (!sincePeriod(since, now, &p)) {
      std::fprintf(stderr, "jcgj: --since needs YYYY-MM-DD\n");
      // A malformed date exits with 2; a missing or unreadable file or a failed CSV write exits
      // with 1.
      return 2;
    }
    periods.push_back(p);
  } else {
    for (const Period& p : standardPeriods(now)) periods.push_back(p);
  }
  // An empty `account` takes every account in the database for printing. writeCsv still gets the
  // empty name, which means every account.
  std::vector<std::string> accounts = account.empty() ? db.accounts() : std::vector<std::string>{account};
  if (print) {
    if (accounts.empty()) std::printf("没有统计记录\n");
    for (std::size_t i = 0; i < accounts.size(); ++i)
      std::printf("%s%s", i ? "\n" : "", summaryTable(db, accounts[i], periods).c_str());
  }
  // The CSV covers the last period: the `--since` period when given, otherwise "全部".
  if (!csvPath.empty() && !writeCsv(db, account, periods.back(), csvPath, &error)) {
    std::fprintf(stderr, "jcgj: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace jc::stats
