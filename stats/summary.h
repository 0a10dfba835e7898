#pragma once
// What the window and `jcgj --stats` show: the figures of a period as texts, the periods
// themselves, the chart's points and the CSV file.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "stats/database.h"

namespace jc::stats {

struct Period {
  std::string name;  // "今天", "最近7天", "全部", "自2026-01-01"
  std::int64_t from = 0, to = 0;
};

// Today (from local midnight), the last 7 days (from midnight six days ago) and everything,
// as of `nowMs`.
std::array<Period, 3> standardPeriods(std::int64_t nowMs);
// From local midnight of `date` (YYYY-MM-DD) on; false when it is no date.
bool sincePeriod(const std::string& date, std::int64_t nowMs, Period* out);

// The figures in the order they are shown, with their captions.
inline constexpr std::array<const char*, 9> kFigureNames = {
    "战斗", "胜利", "失败", "胜率", "获得经验", "每小时经验", "获得岚朵贝", "在线时间", "战斗时间"};
std::array<std::string, 9> figureTexts(const Totals& t);
std::string durationText(std::int64_t ms);
// Experience per hour of battling (0 without battle time).
std::int64_t perHour(std::int64_t amount, std::int64_t ms);

// The summary table of one account (columns: the periods), then rewards by source and one
// row per loop of the last period.
std::string summaryTable(Database& db, const std::string& account, const std::vector<Period>& periods);

// The period's rows of one account ("" every account), UTF-8 with a BOM. False with `error`.
bool writeCsv(Database& db, const std::string& account, const Period& period, const std::string& path,
              std::string* error);

// `jcgj --stats`: prints the summary of `account` (every recorded account when empty) of the
// standard periods, or since `since`, and writes the CSV when `csvPath` is given. Returns the
// exit code; never connects.
int runReport(const std::string& dbPath, const std::string& since, const std::string& account,
              const std::string& csvPath, bool print, std::int64_t nowMs);

}  // namespace jc::stats
