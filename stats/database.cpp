/*
 * Keeps the statistics in one SQLite file and answers summary queries over it. open() creates the
 * folder and file, switches to WAL, optionally runs a quick check, and then applies the pending
 * kMigrations steps in one write transaction, with user_version recording how far it got. write()
 * inserts a batch of records in one transaction: idOf turns account and name texts into ids
 * through a cache, and each battle row also updates its hourly aggregate. The queries read mostly
 * from hourly and get their account filter from sql(), which expands ACCOUNT; prune() deletes old
 * rows from every table.
 */
#include "stats/database.h"

#include <sqlite3.h>

#include <QDateTime>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace jc::stats {

namespace {

// Hours are floored to multiples of this from the epoch, so the hourly keys written here line up
// with the bounds the queries compute.
constexpr std::int64_t kHourMs = 3600000;
// Serves both as SQLite's busy timeout and as the cap on the WAL retry loop in open().
constexpr int kBusyTimeoutMs = 10000;

// Each step brings the schema from version i to i + 1; a new version adds a step.
const char* const kMigrations[] = {
    R"(
CREATE TABLE accounts(id INTEGER PRIMARY KEY, qq TEXT NOT NULL UNIQUE);
CREATE TABLE names(id INTEGER PRIMARY KEY, text TEXT NOT NULL UNIQUE);
CREATE TABLE battles(account INTEGER NOT NULL, at INTEGER NOT NULL, ms INTEGER NOT NULL,
  loop INTEGER NOT NULL, result INTEGER NOT NULL, exp INTEGER NOT NULL, level INTEGER NOT NULL,
  to_level INTEGER NOT NULL);
CREATE INDEX battles_by_time ON battles(account, at);
CREATE TABLE runs(account INTEGER NOT NULL, at INTEGER NOT NULL, end INTEGER NOT NULL,
  loop INTEGER NOT NULL, battles INTEGER NOT NULL, final TEXT NOT NULL);
CREATE INDEX runs_by_time ON runs(account, at);
CREATE TABLE rewards(account INTEGER NOT NULL, at INTEGER NOT NULL, source INTEGER NOT NULL,
  item INTEGER NOT NULL, count INTEGER NOT NULL, price INTEGER NOT NULL);
CREATE INDEX rewards_by_time ON rewards(account, at);
CREATE TABLE balances(account INTEGER NOT NULL, at INTEGER NOT NULL, currency INTEGER NOT NULL,
  value INTEGER NOT NULL);
CREATE INDEX balances_by_time ON balances(account, at);
CREATE TABLE sessions(account INTEGER NOT NULL, at INTEGER NOT NULL, event TEXT NOT NULL);
CREATE INDEX sessions_by_time ON sessions(account, at);
CREATE TABLE tasks(account INTEGER NOT NULL, at INTEGER NOT NULL, end INTEGER NOT NULL,
  action TEXT NOT NULL, result TEXT NOT NULL);
CREATE INDEX tasks_by_time ON tasks(account, at);
CREATE TABLE hourly(account INTEGER NOT NULL, hour INTEGER NOT NULL, loop INTEGER NOT NULL,
  battles INTEGER NOT NULL, wins INTEGER NOT NULL, losses INTEGER NOT NULL, exp INTEGER NOT NULL,
  ms INTEGER NOT NULL, PRIMARY KEY(account, hour, loop)) WITHOUT ROWID;
)",
};

// A prepared statement that finalizes itself.
class Stmt {
 public:
  // A failed prepare leaves s_ null; operator bool reports this, and step() then returns
  // SQLITE_ERROR without calling into SQLite.
  Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
  ~Stmt() { sqlite3_finalize(s_); }
  // Copies are deleted so that two objects never finalize the same statement.
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  explicit operator bool() const { return s_ != nullptr; }
  // Parameters are numbered from 1, as SQLite counts them; returning *this lets the binds chain.
  Stmt& bind(int i, std::int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Stmt& bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may be a temporary that is gone
    // before step().
    sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  int step() { return s_ ? sqlite3_step(s_) : SQLITE_ERROR; }
  // Reset and then cleared, so the next row reuses the compiled statement with none of the
  // previous row's values.
  void reset() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  std::int64_t i(int c) const { return sqlite3_column_int64(s_, c); }
  // A NULL column gives a null pointer and becomes an empty string; taking the byte count keeps
  // the whole text.
  std::string t(int c) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
    return p ? std::string(p, std::size_t(sqlite3_column_bytes(s_, c))) : std::string();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

// Account filter: "" matches every account.
constexpr const char* kAccountIs = "(?1 = '' OR account = (SELECT id FROM accounts WHERE qq = ?1))";

// Replaces every ACCOUNT with kAccountIs, so each query binds the account text as ?1 and its other
// values from ?2 on. The search starts again from the front after each replacement, and the loop
// still ends because kAccountIs contains no upper-case ACCOUNT; 7 is the length of that word.
std::string sql(const std::string& text) {
  std::string out = text;
  for (std::size_t at; (at = out.find("ACCOUNT")) != std::string::npos;) out.replace(at, 7, kAccountIs);
  return out;
}

std::string timeText(std::int64_t ms) {
  return QDateTime::fromMSecsSinceEpoch(ms).toString("yyyy-MM-dd HH:mm:ss").toStdString();
}

// Quotes a field only when it contains a comma, a quote, CR or LF, doubling every quote inside:
// a"b,c becomes "a""b,c".
std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Both codes mean the file cannot be read as a database, so open() reports Corrupt rather than
// Failed.
bool isCorruption(int code) { return code == SQLITE_CORRUPT || code == SQLITE_NOTADB; }

}  // namespace

Database::~Database() { close(); }

// Nulling the handle makes close() safe to call twice and makes isOpen() false.
void Database::close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

// Runs one or more statements. On failure it prefers SQLite's own message and falls back to the
// generic text for the code; the message is freed in either case.
bool Database::exec(const char* text, std::string* error) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, text, nullptr, nullptr, &message);
  if (rc != SQLITE_OK && error) *error = message ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return rc == SQLITE_OK;
}

// Every path that does not return Ok closes the connection, so db_ is null after a failure.
Database::Open Database::open(const std::string& path, std::string* error, bool check) {
  close();
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // Directory errors are ignored here; a folder that could not be made shows up as the open
  // failure below.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still produce a handle that carries the detailed message; close() releases
    // it.
    if (error) *error = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    close();
    return Open::Failed;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // Plain result codes, so the comparisons with SQLITE_BUSY and in isCorruption match.
  sqlite3_extended_result_codes(db_, 0);
  // A file that is not a database fails here already. Switching a new file to WAL while
  // another program does the same can be refused as busy without the busy handler: try again.
  std::string why;
  bool switched = false;
  // Retries every 20 ms only while the failure is busy, for at most kBusyTimeoutMs in total, which
  // is about 500 tries.
  for (int waited = 0; !(switched = exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", &why)) &&
                       sqlite3_errcode(db_) == SQLITE_BUSY && waited < kBusyTimeoutMs;
       waited += 20)
    sqlite3_sleep(20);
  if (!switched) {
    rc = sqlite3_errcode(db_);
    if (error) *error = why;
    close();
    return isCorruption(rc) ? Open::Corrupt : Open::Failed;
  }
  const std::string verdict = check ? integrityCheck() : "ok";
  if (verdict != "ok") {
    if (error) *error = verdict;
    // A check that failed because another program holds the file is reported as Failed, not
    // Corrupt, so the caller does not move a healthy file aside.
    const bool corrupt = sqlite3_errcode(db_) != SQLITE_BUSY;
    close();
    return corrupt ? Open::Corrupt : Open::Failed;
  }
  // Migrations under the write lock, so two programs opening a new file at once apply them once.
  if (!exec("BEGIN IMMEDIATE", &why)) {
    if (error) *error = why;
    close();
    return Open::Failed;
  }
  // A new file reads user_version 0, so every migration runs.
  int version = 0;
  {
    Stmt v(db_, "PRAGMA user_version");
    if (v.step() == SQLITE_ROW) version = int(v.i(0));
  }
  const int known = int(std::size(kMigrations));
  // A file written by a newer schema is refused rather than used; the rollback releases the write
  // lock.
  if (version > known) {
    exec("ROLLBACK", nullptr);
    if (error) *error = "数据库版本" + std::to_string(version) + "比程序新";
    close();
    return Open::Failed;
  }
  // Each step and its user_version bump run in the same exec inside the open transaction. From
  // version 0 with one known step, kMigrations[0] runs and the version becomes 1; a failing step
  // leaves the file at its old version.
  for (int v = version; v < known; ++v) {
    const std::string step = std::string(kMigrations[v]) + "PRAGMA user_version=" + std::to_string(v + 1) + ";";
    if (!exec(step.c_str(), &why)) {
      exec("ROLLBACK", nullptr);
      if (error) *error = why;
      close();
      return Open::Failed;
    }
  }
  if (!exec("COMMIT", &why)) {
    if (error) *error = why;
    close();
    return Open::Failed;
  }
  return Open::Ok;
}

// Joins the quick_check rows with "; ". A healthy file yields a single "ok" row, and that is what
// open() compares with. A stepping error returns SQLite's message instead.
std::string Database::integrityCheck() {
  Stmt s(db_, "PRAGMA quick_check");
  std::string out;
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) out += (out.empty() ? "" : "; ") + s.t(0);
  if (rc != SQLITE_DONE) return sqlite3_errmsg(db_);
  return out;
}

// Returns the id of `text` in accounts (column qq) or names (column text), creating the row when
// it is missing. INSERT OR IGNORE on the UNIQUE column leaves an existing row alone, so the SELECT
// finds the id either way. The cache key puts a newline between table and text to keep the two
// tables apart. Gives -1 when no row is found, and only successful lookups are cached.
std::int64_t Database::idOf(const char* table, const std::string& text) {
  const std::string key = std::string(table) + '\n' + text;
  if (auto it = ids_.find(key); it != ids_.end()) return it->second;
  const std::string column = std::string(table) == "accounts" ? "qq" : "text";
  Stmt insert(db_, ("INSERT OR IGNORE INTO " + std::string(table) + "(" + column + ") VALUES(?)").c_str());
  insert.bind(1, text).step();
  Stmt find(db_, ("SELECT id FROM " + std::string(table) + " WHERE " + column + " = ?").c_str());
  find.bind(1, text);
  if (find.step() != SQLITE_ROW) return -1;
  return ids_[key] = find.i(0);
}

bool Database::write(const std::vector<Row>& rows, std::string* error, bool* busy) {
  // Cleared first so that *busy is true only when this call fails on a lock.
  if (busy) *busy = false;
  if (!db_) {
    if (error) *error = "数据库未打开";
    return false;
  }
  std::string why;
  // The error code is read before ROLLBACK, so the rollback's own result cannot change the busy
  // verdict.
  auto fail = [&](bool rollback) {
    const int rc = sqlite3_errcode(db_);
    if (busy) *busy = rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
    if (error) *error = why.empty() ? sqlite3_errmsg(db_) : why;
    if (rollback) exec("ROLLBACK", nullptr);
    ids_.clear();  // ids made in the rolled-back batch are gone
    return false;
  };
  // BEGIN IMMEDIATE takes the write lock up front, waiting up to the busy timeout; there is
  // nothing to roll back when it fails.
  if (!exec("BEGIN IMMEDIATE", &why)) return fail(false);
  // Each statement is prepared once per batch and reused for every row through reset().
  Stmt battle(db_, "INSERT INTO battles VALUES(?,?,?,?,?,?,?,?)");
  // The first battle of an (account, hour, loop) inserts battles = 1; later ones add 1 and add
  // their wins, losses, exp and ms, taken from excluded, which holds the values of the row being
  // inserted.
  Stmt hour(db_,
            "INSERT INTO hourly VALUES(?,?,?,1,?,?,?,?) ON CONFLICT(account, hour, loop) DO UPDATE SET "
            "battles = battles + 1, wins = wins + excluded.wins, losses = losses + excluded.losses, "
            "exp = exp + excluded.exp, ms = ms + excluded.ms");
  Stmt run(db_, "INSERT INTO runs VALUES(?,?,?,?,?,?)");
  Stmt reward(db_, "INSERT INTO rewards VALUES(?,?,?,?,?,?)");
  Stmt bal(db_, "INSERT INTO balances VALUES(?,?,?,?)");
  Stmt session(db_, "INSERT INTO sessions VALUES(?,?,?)");
  Stmt task(db_, "INSERT INTO tasks VALUES(?,?,?,?,?)");
  if (!battle || !hour || !run || !reward || !bal || !session || !task) return fail(true);
  for (const Row& row : rows) {
    const statrec::Record& r = row.record;
    const std::int64_t account = idOf("accounts", row.account);
    // An account with no id aborts the whole batch.
    if (account < 0) return fail(true);
    int rc = SQLITE_DONE;
    // A type without a case leaves rc at SQLITE_DONE, so such a row is skipped without failing the
    // batch.
    switch (r.type) {
      case statrec::Type::Battle: {
        const std::int64_t loop = idOf("names", r.what);
        // A battle whose end comes before its start counts as 0 ms.
        const std::int64_t ms = std::max<std::int64_t>(0, r.end - r.at);
        // n[0] to n[3] fill the result, exp, level and to_level columns, in that order.
        battle.bind(1, account).bind(2, r.at).bind(3, ms).bind(4, loop).bind(5, r.n[0]).bind(6, r.n[1]);
        battle.bind(7, r.n[2]).bind(8, r.n[3]);
        rc = battle.step();
        battle.reset();
        if (rc != SQLITE_DONE) break;
        // Floors toward negative infinity even for negative times: 5400000 (1.5 h) gives 3600000,
        // and -1 gives -3600000.
        const std::int64_t h = r.at - ((r.at % kHourMs) + kHourMs) % kHourMs;
        // Only results equal to Won or Lost add to wins or losses; other results count only in
        // battles.
        hour.bind(1, account).bind(2, h).bind(3, loop).bind(4, r.n[0] == statrec::Won ? 1 : 0);
        hour.bind(5, r.n[0] == statrec::Lost ? 1 : 0).bind(6, r.n[1]).bind(7, ms);
        rc = hour.step();
        hour.reset();
        break;
      }
      case statrec::Type::Run:
        run.bind(1, account).bind(2, r.at).bind(3, r.end).bind(4, idOf("names", r.what)).bind(5, r.n[0]);
        run.bind(6, r.detail);
        rc = run.step();
        run.reset();
        break;
      case statrec::Type::Reward:
        reward.bind(1, account).bind(2, r.at).bind(3, idOf("names", r.what)).bind(4, idOf("names", r.detail));
        reward.bind(5, r.n[0]).bind(6, r.n[1]);
        rc = reward.step();
        reward.reset();
        break;
      case statrec::Type::Balance:
        bal.bind(1, account).bind(2, r.at).bind(3, idOf("names", r.what)).bind(4, r.n[0]);
        rc = bal.step();
        bal.reset();
        break;
      case statrec::Type::Session:
        // Session and task rows keep their texts rather than name ids; totals() compares the
        // session text directly.
        session.bind(1, account).bind(2, r.at).bind(3, r.what);
        rc = session.step();
        session.reset();
        break;
      case statrec::Type::Task:
        task.bind(1, account).bind(2, r.at).bind(3, r.end).bind(4, r.what).bind(5, r.detail);
        rc = task.step();
        task.reset();
        break;
    }
    // Any failing row rolls back the whole batch, including the rows already inserted.
    if (rc != SQLITE_DONE) return fail(true);
  }
  if (!exec("COMMIT", &why)) return fail(true);
  return true;
}

bool Database::prune(std::int64_t beforeMs, std::string* error) {
  if (!db_) return false;
  // The hourly cut-off is floored, so the hour that contains beforeMs keeps its aggregate: with a
  // cut at 10:30, detail rows before 10:30 go, but the 10:00 bucket stays.
  const std::int64_t hour = beforeMs - ((beforeMs % kHourMs) + kHourMs) % kHourMs;
  // All deletions share one transaction; a failure rolls every table back together.
  if (!exec("BEGIN IMMEDIATE", error)) return false;
  for (const char* table : {"battles", "runs", "rewards", "balances", "sessions", "tasks"}) {
    Stmt s(db_, (std::string("DELETE FROM ") + table + " WHERE at < ?").c_str());
    if (s.bind(1, beforeMs).step() != SQLITE_DONE) {
      if (error) *error = sqlite3_errmsg(db_);
      exec("ROLLBACK", nullptr);
      return false;
    }
  }
  Stmt h(db_, "DELETE FROM hourly WHERE hour < ?");
  if (h.bind(1, hour).step() != SQLITE_DONE) {
    if (error) *error = sqlite3_errmsg(db_);
    exec("ROLLBACK", nullptr);
    return false;
  }
  return exec("COMMIT", error);
}

Totals Database::totals(const std::string& account, std::int64_t from, std::int64_t to) {
  Totals t;
  if (!db_) return t;
  {
    // from is not floored, so an hour bucket counts only when its start is at or after from: a
    // period starting at 10:30 leaves out the whole 10:00 bucket.
    Stmt s(db_, sql("SELECT total(battles), total(wins), total(losses), total(exp), total(ms) FROM hourly "
                    "WHERE ACCOUNT AND hour >= ?2 AND hour < ?3").c_str());
    s.bind(1, account).bind(2, from).bind(3, to);
    if (s.step() == SQLITE_ROW) {
      t.battles = s.i(0), t.wins = s.i(1), t.losses = s.i(2), t.exp = s.i(3), t.battleMs = s.i(4);
    }
  }
  {
    // The item is matched by its name text. Without such a name the subquery is NULL, no row
    // matches, and total() gives 0.
    Stmt s(db_, sql("SELECT total(count) FROM rewards WHERE ACCOUNT AND at >= ?2 AND at < ?3 AND "
                    "item = (SELECT id FROM names WHERE text = '岚朵贝')").c_str());
    s.bind(1, account).bind(2, from).bind(3, to);
    if (s.step() == SQLITE_ROW) t.bei = s.i(0);
  }
  // Online: from each log-in or reconnect to the account's next session event, or, for the
  // last one, to its last recorded result; clipped to the period.
  {
    // Sessions are read over all time, not just the period, so a session opened before `from`
    // still adds the part that falls inside.
    Stmt s(db_, sql("SELECT account, at, event FROM sessions WHERE ACCOUNT ORDER BY account, at").c_str());
    s.bind(1, account);
    // The account's latest recorded moment: battle ends, run ends, and reward and balance times.
    Stmt last(db_, "SELECT max(m) FROM (SELECT max(at + ms) AS m FROM battles WHERE account = ?1 UNION ALL "
                   "SELECT max(end) FROM runs WHERE account = ?1 UNION ALL SELECT max(at) FROM rewards WHERE "
                   "account = ?1 UNION ALL SELECT max(at) FROM balances WHERE account = ?1)");
    std::int64_t acc = -1, start = -1;
    // Clips [start, end) to [from, to): a session from 9:00 to 11:00 with from at 10:00 adds one
    // hour.
    auto add = [&](std::int64_t end) {
      const std::int64_t a = std::max(start, from), b = std::min(end, to);
      if (b > a) t.onlineMs += b - a;
    };
    // A session still open at the account's last event is ended at its last recorded result.
    auto closeOpen = [&] {
      if (start < 0) return;
      last.bind(1, acc);
      if (last.step() == SQLITE_ROW) add(last.i(0));
      last.reset();
      start = -1;
    };
    while (s.step() == SQLITE_ROW) {
      if (s.i(0) != acc) {
        closeOpen();
        acc = s.i(0);
      }
      const std::string event = s.t(2);
      // Any later event closes the open interval, another log-in included.
      if (start >= 0) add(s.i(1));
      start = (event == "登录" || event == "重连") ? s.i(1) : -1;
    }
    closeOpen();
  }
  return t;
}

std::vector<RewardSum> Database::rewards(const std::string& account, std::int64_t from, std::int64_t to) {
  std::vector<RewardSum> out;
  if (!db_) return out;
  // Groups by the source and item ids and then resolves them to names; the rows are sorted by
  // source text and then item text, and value sums count × price.
  Stmt s(db_, sql("SELECT (SELECT text FROM names WHERE id = source), (SELECT text FROM names WHERE id = item), "
                  "total(count), total(count * price) FROM rewards WHERE ACCOUNT AND at >= ?2 AND at < ?3 "
                  "GROUP BY source, item ORDER BY 1, 2").c_str());
  s.bind(1, account).bind(2, from).bind(3, to);
  while (s.step() == SQLITE_ROW) out.push_back({s.t(0), s.t(1), s.i(2), s.i(3)});
  return out;
}

// Merges the hourly sums and the run counts by loop name in a map, so the output is sorted by
// name. A loop that has only runs in the period gets zero battle figures.
std::vector<LoopSum> Database::loops(const std::string& account, std::int64_t from, std::int64_t to) {
  std::map<std::string, LoopSum> byName;
  if (!db_) return {};
  {
    Stmt s(db_, sql("SELECT (SELECT text FROM names WHERE id = loop), total(battles), total(wins), total(losses), "
                    "total(exp), total(ms) FROM hourly WHERE ACCOUNT AND hour >= ?2 AND hour < ?3 GROUP BY loop")
                    .c_str());
    s.bind(1, account).bind(2, from).bind(3, to);
    while (s.step() == SQLITE_ROW) {
      LoopSum& l = byName[s.t(0)];
      l.loop = s.t(0), l.battles = s.i(1), l.wins = s.i(2), l.losses = s.i(3), l.exp = s.i(4), l.battleMs = s.i(5);
    }
  }
  {
    Stmt s(db_, sql("SELECT (SELECT text FROM names WHERE id = loop), count(*) FROM runs WHERE ACCOUNT AND "
                    "at >= ?2 AND at < ?3 GROUP BY loop").c_str());
    s.bind(1, account).bind(2, from).bind(3, to);
    while (s.step() == SQLITE_ROW) {
      LoopSum& l = byName[s.t(0)];
      l.loop = s.t(0), l.runs = s.i(1);
    }
  }
  std::vector<LoopSum> out;
  for (auto& [name, l] : byName) out.push_back(l);
  return out;
}

std::vector<HourPoint> Database::hourly(const std::string& account, std::int64_t from, std::int64_t to) {
  std::vector<HourPoint> out;
  // Points start at the floored hour of from: from 10:30 to 13:00 gives 10:00, 11:00 and 12:00.
  // Unlike totals(), this counts the 10:00 bucket.
  const std::int64_t first = from - ((from % kHourMs) + kHourMs) % kHourMs;
  for (std::int64_t h = first; h < to; h += kHourMs) out.push_back({h, 0, 0});
  if (!db_ || out.empty()) return out;
  Stmt s(db_, sql("SELECT hour, total(battles), total(exp) FROM hourly WHERE ACCOUNT AND hour >= ?2 AND "
                  "hour < ?3 GROUP BY hour").c_str());
  s.bind(1, account).bind(2, first).bind(3, to);
  while (s.step() == SQLITE_ROW) {
    // The index is the number of whole hours since first; the bounds check skips any row outside
    // the vector.
    const std::size_t i = std::size_t((s.i(0) - first) / kHourMs);
    if (i < out.size()) out[i].battles = s.i(1), out[i].exp = s.i(2);
  }
  return out;
}

std::vector<std::string> Database::accounts() {
  std::vector<std::string> out;
  if (!db_) return out;
  Stmt s(db_, "SELECT qq FROM accounts ORDER BY qq");
  while (s.step() == SQLITE_ROW) out.push_back(s.t(0));
  return out;
}

// The UNION lines up six tables into 11 columns and orders them by time. Ids in columns 1, 3 and 4
// are resolved through maps loaded once below, not per row.
std::vector<std::string> Database::csvLines(const std::string& account, std::int64_t from, std::int64_t to) {
  std::vector<std::string> out;
  if (!db_) return out;
  // time, account, type, name, result, experience, level, 距升级, count, price, end
  Stmt s(db_, sql(R"(
SELECT at, account, '战斗', loop, result, exp, level, to_level, '', '', at + ms FROM battles
  WHERE ACCOUNT AND at >= ?2 AND at < ?3
UNION ALL SELECT at, account, '循环', loop, final, '', '', '', battles, '', end FROM runs
  WHERE ACCOUNT AND at >= ?2 AND at < ?3
UNION ALL SELECT at, account, '奖励', source, item, '', '', '', count, price, '' FROM rewards
  WHERE ACCOUNT AND at >= ?2 AND at < ?3
UNION ALL SELECT at, account, '余额', currency, '', '', '', '', value, '', '' FROM balances
  WHERE ACCOUNT AND at >= ?2 AND at < ?3
UNION ALL SELECT at, account, '在线', event, '', '', '', '', '', '', '' FROM sessions
  WHERE ACCOUNT AND at >= ?2 AND at < ?3
UNION ALL SELECT at, account, '任务', action, result, '', '', '', '', '', end FROM tasks
  WHERE ACCOUNT AND at >= ?2 AND at < ?3
ORDER BY 1)").c_str());
  s.bind(1, account).bind(2, from).bind(3, to);
  // operator[] on an unknown id yields an empty string.
  std::map<std::int64_t, std::string> qq, names;
  {
    Stmt a(db_, "SELECT id, qq FROM accounts");
    while (a.step() == SQLITE_ROW) qq[a.i(0)] = a.t(1);
    Stmt n(db_, "SELECT id, text FROM names");
    while (n.step() == SQLITE_ROW) names[n.i(0)] = n.t(1);
  }
  // Battle results 0 to 2 index this table, and values outside that range are clamped to the
  // nearest end.
  static const char* const kResults[] = {"无回复", "胜利", "失败"};
  while (s.step() == SQLITE_ROW) {
    const std::string type = s.t(2);
    // For battles, runs, rewards and balances, column 3 holds a name id; sessions and tasks store
    // the text itself.
    std::string name = type == "战斗" || type == "循环" || type == "奖励" || type == "余额" ? names[s.i(3)] : s.t(3);
    std::string result = s.t(4);
    if (type == "战斗") result = kResults[std::clamp<std::int64_t>(s.i(4), 0, 2)];
    if (type == "奖励") result = names[s.i(4)];
    std::string line = timeText(s.i(0)) + "," + csvField(qq[s.i(1)]) + "," + type + "," + csvField(name) + "," +
                       csvField(result);
    for (int c = 5; c <= 9; ++c) line += "," + s.t(c);
    // Types without an end leave it empty; other types have it formatted as a time.
    line += "," + (s.t(10).empty() ? std::string() : timeText(s.i(10)));
    out.push_back(std::move(line));
  }
  return out;
}

// profileDir wins. Otherwise the base is XDG_DATA_HOME, then HOME/.local/share, then the current
// folder, with empty variables treated as unset.
std::string databasePath(const std::string& profileDir) {
  if (!profileDir.empty()) return (std::filesystem::path(profileDir) / "stats.db").string();
  std::string base;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
    base = x;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = std::string(home) + "/.local/share";
  else
    base = ".";
  return base + "/jcgj/stats.db";
}

}  // namespace jc::stats
