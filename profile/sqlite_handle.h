// SQLite as the profile uses it: one owned connection, prepared statements with bound values
// only, errors as exceptions. Start at Connection.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lanyou::profile {

// A failure of SQLite, with its result code (SQLITE_CORRUPT, SQLITE_BUSY, ...) and message.
class DatabaseError : public std::runtime_error {
 public:
  DatabaseError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }
  // The file is damaged or is no database at all.
  bool damaged() const { return (code_ & 0xff) == SQLITE_CORRUPT || (code_ & 0xff) == SQLITE_NOTADB; }
  // Another connection holds the lock past the busy time-out.
  bool locked() const { return (code_ & 0xff) == SQLITE_BUSY || (code_ & 0xff) == SQLITE_LOCKED; }

 private:
  int code_;
};

class Statement;

class Connection {
 public:
  // Opens (creating when missing) the database file, or the database a "file:" URI names.
  // A busy database is waited for up to `busy_timeout` before an operation fails as locked.
  explicit Connection(const std::filesystem::path& file, int busy_timeout_ms = 2000);

  // Runs statements that take no values (schema, pragmas, BEGIN/COMMIT).
  void execute(std::string_view sql);
  Statement prepare(std::string_view sql);
  std::int64_t last_insert_id() const { return sqlite3_last_insert_rowid(db_.get()); }
  int changes() const { return sqlite3_changes(db_.get()); }
  sqlite3* get() const { return db_.get(); }

  // Throws DatabaseError for a result code other than the ones a caller expects.
  void check(int code, std::string_view what) const;

 private:
  struct Close {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  std::unique_ptr<sqlite3, Close> db_;
};

// One prepared statement. Values are bound by position (1, 2, ...); step() moves to the next row.
class Statement {
 public:
  Statement(const Connection& connection, sqlite3_stmt* statement) : connection_(&connection), statement_(statement) {}

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, std::string_view text);
  Statement& bind_null(int index);
  // Whether a row is there to read; false once the statement is done.
  bool step();
  // Runs a statement that returns no rows.
  void run() { step(); }
  void reset();

  std::int64_t integer(int column) const { return sqlite3_column_int64(statement_.get(), column); }
  std::string text(int column) const;
  bool is_null(int column) const { return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL; }

 private:
  struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };
  const Connection* connection_;
  std::unique_ptr<sqlite3_stmt, Finalize> statement_;
};

// A transaction that commits when commit() is called and rolls back when left without it.
class Transaction {
 public:
  explicit Transaction(Connection& connection) : connection_(connection) { connection_.execute("BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (!done_) {
      try {
        connection_.execute("ROLLBACK");
      } catch (const DatabaseError&) {
        // Nothing was written; a failed rollback leaves the database as it was before BEGIN.
      }
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit() {
    connection_.execute("COMMIT");
    done_ = true;
  }

 private:
  Connection& connection_;
  bool done_ = false;
};

}  // namespace lanyou::profile
