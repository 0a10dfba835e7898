#pragma once
// The statistics database: one SQLite file per program (all accounts), WAL journal, schema
// migrations applied at open. Every row carries its account; hourly aggregates are kept beside
// the battle rows so summaries and charts over a year never scan the battles.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "shell/stats_hook.h"

struct sqlite3;

namespace jc::stats {

inline constexpr int kSchemaVersion = 1;

// A record with the account it belongs to.
struct Row {
  std::string account;
  statrec::Record record;
};

struct Totals {
  std::int64_t battles = 0, wins = 0, losses = 0, exp = 0;
  std::int64_t battleMs = 0;  // time spent in battles
  std::int64_t bei = 0;       // 岚朵贝 gained (rewards)
  std::int64_t onlineMs = 0;
};

struct RewardSum {
  std::string source, item;
  std::int64_t count = 0, value = 0;  // value: count × unit price (sales)
};

struct LoopSum {
  std::string loop;
  std::int64_t runs = 0, battles = 0, wins = 0, losses = 0, exp = 0, battleMs = 0;
};

struct HourPoint {
  std::int64_t hour = 0;  // ms at the start of the hour
  std::int64_t battles = 0, exp = 0;
};

class Database {
 public:
  enum class Open { Ok, Corrupt, Failed };

  Database() = default;
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens or creates `path` (its folder too), applies migrations. Corrupt: the file is not a
  // database or fails its check; the caller decides what to do with it.
  // `check` runs SQLite's quick check first (the recorder's open; readers skip it).
  Open open(const std::string& path, std::string* error, bool check = true);
  void close();
  bool isOpen() const { return db_ != nullptr; }

  // One transaction. False with the reason: busy (another program holds the lock past the
  // time-out: try again later, `*busy` set) or a failure (disk full, read-only, corrupt).
  bool write(const std::vector<Row>& rows, std::string* error, bool* busy = nullptr);
  // Deletes rows older than `beforeMs` (every table, aggregates by whole hours).
  bool prune(std::int64_t beforeMs, std::string* error);
  std::string integrityCheck();

  // Queries for one account ("" = every account) over [from, to).
  Totals totals(const std::string& account, std::int64_t from, std::int64_t to);
  std::vector<RewardSum> rewards(const std::string& account, std::int64_t from, std::int64_t to);
  std::vector<LoopSum> loops(const std::string& account, std::int64_t from, std::int64_t to);
  // One point per hour in [from, to), hours with nothing as zero.
  std::vector<HourPoint> hourly(const std::string& account, std::int64_t from, std::int64_t to);
  std::vector<std::string> accounts();
  // Every row of the period as CSV lines (no header).
  std::vector<std::string> csvLines(const std::string& account, std::int64_t from, std::int64_t to);

  sqlite3* handle() { return db_; }

 private:
  bool exec(const char* sql, std::string* error);
  std::int64_t idOf(const char* table, const std::string& text);

  sqlite3* db_ = nullptr;
  std::map<std::string, std::int64_t> ids_;  // accounts and names, "table\ntext" → id
};

// $XDG_DATA_HOME/jcgj/stats.db (~/.local/share/jcgj), or stats.db in `profileDir` when given.
std::string databasePath(const std::string& profileDir);

}  // namespace jc::stats
