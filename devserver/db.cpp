/*
 * Wraps one SQLite connection. The constructor opens it; query prepares, binds and steps a
 * statement into DbRow values; run and exec_script serve writes and scripts. Transaction brackets
 * a group of calls. Each row holds its cells as variants, and DbRow's accessors convert between
 * the stored kinds, answering for an index past the row's end as they do for null.
 */
#include "devserver/db.h"

#include <sqlite3.h>

#include <stdexcept>

namespace orbitkeeper::devserver {

bool DbRow::is_null(size_t i) const {
  return i >= cells.size() || std::holds_alternative<std::nullptr_t>(cells[i]);
}

std::string DbRow::text(size_t i) const {
  if (i >= cells.size()) return "";
  if (auto* s = std::get_if<std::string>(&cells[i])) return *s;
  if (auto* n = std::get_if<int64_t>(&cells[i])) return std::to_string(*n);
  // A real is written with six decimals, so 1.5 reads back as "1.500000".
  if (auto* d = std::get_if<double>(&cells[i])) return std::to_string(*d);
  return "";
}

int64_t DbRow::integer(size_t i) const {
  if (i >= cells.size()) return 0;
  if (auto* n = std::get_if<int64_t>(&cells[i])) return *n;
  // Reals are truncated toward zero (2.9 gives 2), and text cells give 0.
  if (auto* d = std::get_if<double>(&cells[i])) return static_cast<int64_t>(*d);
  return 0;
}

double DbRow::real(size_t i) const {
  if (i >= cells.size()) return 0;
  if (auto* d = std::get_if<double>(&cells[i])) return *d;
  if (auto* n = std::get_if<int64_t>(&cells[i])) return static_cast<double>(*n);
  return 0;
}

Db::Db(const std::string& path) {
  // ":memory:" is SQLite's name for a database that lives only as long as this connection.
  const std::string name = path.empty() ? ":memory:" : path;
  if (sqlite3_open_v2(name.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // The open can fail yet still hand back a handle, which carries the message and must be
    // closed.
    std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("cannot open database " + name + ": " + why);
  }
  // Waits up to two seconds for a lock held by another connection before failing as busy.
  sqlite3_busy_timeout(db_, 2000);
  // SQLite leaves foreign keys off unless each connection turns them on. WAL lets readers proceed
  // while one writer works.
  exec_script("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;");
}

Db::~Db() { sqlite3_close(db_); }

namespace {

// Owns one prepared statement so that every exit path finalises it.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

void bind_all(sqlite3* db, sqlite3_stmt* stmt, const std::vector<DbValue>& params) {
  for (size_t i = 0; i < params.size(); ++i) {
    int idx = static_cast<int>(i) + 1;
    int rc = SQLITE_OK;
    const DbValue& v = params[i];
    if (std::holds_alternative<std::nullptr_t>(v)) {
      rc = sqlite3_bind_null(stmt, idx);
    } else if (auto* n = std::get_if<int64_t>(&v)) {
      rc = sqlite3_bind_int64(stmt, idx, *n);
    } else if (auto* d = std::get_if<double>(&v)) {
      rc = sqlite3_bind_double(stmt, idx, *d);
    } else {
      const auto& s = std::get<std::string>(v);
      // SQLITE_TRANSIENT makes SQLite copy the text, so the string need not outlive the call.
      // Placeholders are numbered from 1.
      rc = sqlite3_bind_text(stmt, idx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) throw std::runtime_error(std::string("bind failed: ") + sqlite3_errmsg(db));
  }
}

}  // namespace

std::vector<DbRow> Db::query(const std::string& sql, const std::vector<DbValue>& params) {
  Statement st;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st.stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(db_));
  bind_all(db_, st.stmt, params);
  std::vector<DbRow> rows;
  for (;;) {
    int rc = sqlite3_step(st.stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) throw std::runtime_error(std::string("step failed: ") + sqlite3_errmsg(db_));
    DbRow row;
    int n = sqlite3_column_count(st.stmt);
    for (int c = 0; c < n; ++c) {
      switch (sqlite3_column_type(st.stmt, c)) {
        case SQLITE_INTEGER: row.cells.emplace_back(static_cast<int64_t>(sqlite3_column_int64(st.stmt, c))); break;
        case SQLITE_FLOAT: row.cells.emplace_back(sqlite3_column_double(st.stmt, c)); break;
        case SQLITE_NULL: row.cells.emplace_back(nullptr); break;
        default: {
          // Text and blob cells both land here. The byte count, read after the text, keeps
          // embedded NULs instead of stopping at a terminator.
          auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.stmt, c));
          row.cells.emplace_back(std::string(p ? p : "", sqlite3_column_bytes(st.stmt, c)));
        }
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

int Db::run(const std::string& sql, const std::vector<DbValue>& params) {
  // The rows are discarded; sqlite3_changes reports the most recent insert, update or delete on
  // this connection.
  query(sql, params);
  return sqlite3_changes(db_);
}

void Db::exec_script(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string why = err ? err : "unknown";
    sqlite3_free(err);
    throw std::runtime_error("sql script failed: " + why);
  }
}

int64_t Db::last_insert_id() const { return sqlite3_last_insert_rowid(db_); }

// IMMEDIATE takes the write lock at once, so a conflict shows up here rather than at a later
// write.
Transaction::Transaction(Db& db) : db_(db) { db_.exec_script("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (!open_) return;
  try {
    db_.exec_script("ROLLBACK");
  } catch (const std::exception&) {
    // SQLite may already have rolled back on its own (a full disk, say); nothing is left to undo.
  }
}

void Transaction::commit() {
  db_.exec_script("COMMIT");
  // The flag is cleared only after COMMIT succeeds; if COMMIT throws, the destructor still
  // attempts a rollback.
  open_ = false;
}

}  // namespace orbitkeeper::devserver
