#pragma once
// A thin wrapper over one SQLite connection. Every statement is prepared and
// takes its values as bound parameters, so no request text ever becomes SQL.
// The connection is not locked here: the service serialises all access.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace orbitkeeper::devserver {

using DbValue = std::variant<std::nullptr_t, int64_t, double, std::string>;

struct DbRow {
  std::vector<DbValue> cells;

  bool is_null(size_t i) const;
  std::string text(size_t i) const;   ///< "" for null
  int64_t integer(size_t i) const;    ///< 0 for null
  double real(size_t i) const;        ///< 0 for null
};

class Db {
 public:
  /// Opens (creating) the file; an empty path gives a private in-memory database.
  /// Throws std::runtime_error when the database cannot be opened.
  explicit Db(const std::string& path);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  /// Runs one statement with bound parameters and returns every row. Throws on failure.
  std::vector<DbRow> query(const std::string& sql, const std::vector<DbValue>& params = {});
  /// Runs one statement for its effect; returns the number of rows changed.
  int run(const std::string& sql, const std::vector<DbValue>& params = {});
  /// Runs a script of statements without parameters (schema only).
  void exec_script(const std::string& sql);
  int64_t last_insert_id() const;

 private:
  sqlite3* db_ = nullptr;
};

/// One transaction: begun at construction, rolled back at destruction unless committed,
/// so an exception thrown between two writes leaves neither.
class Transaction {
 public:
  explicit Transaction(Db& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Db& db_;
  bool open_ = true;
};

/// Creates the tables when missing.
void create_schema(Db& db);

}  // namespace orbitkeeper::devserver
