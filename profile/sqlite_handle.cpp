// The connection and statement wrappers over SQLite's C interface.
#include "profile/sqlite_handle.h"

namespace lanyou::profile {

Connection::Connection(const std::filesystem::path& file, int busy_timeout_ms) {
  sqlite3* db = nullptr;
  const int code = sqlite3_open_v2(
      file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
  // Owned before the check, because SQLite usually hands out a handle even when opening fails; it
  // must be closed, and check reads the message from it.
  db_.reset(db);
  check(code, "cannot open " + file.string());
  // Codes now carry detail above the low byte, which is why damaged() and locked() mask with 0xff.
  sqlite3_extended_result_codes(db_.get(), 1);
  sqlite3_busy_timeout(db_.get(), busy_timeout_ms);
}

void Connection::check(int code, std::string_view what) const {
  if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) return;
  const char* detail = db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(code);
  throw DatabaseError(code, std::string(what) + ": " + detail);
}

void Connection::execute(std::string_view sql) {
  char* error = nullptr;
  const int code = sqlite3_exec(db_.get(), std::string(sql).c_str(), nullptr, nullptr, &error);
  // Copied before sqlite3_free releases SQLite's message.
  const std::string detail = error ? error : sqlite3_errstr(code);
  sqlite3_free(error);
  if (code != SQLITE_OK) throw DatabaseError(code, detail);
}

Statement Connection::prepare(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  // The length is passed, so the text needs no terminator. The SQL itself becomes the start of the
  // error message.
  check(sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &statement, nullptr), sql);
  return Statement(*this, statement);
}

Statement& Statement::bind(int index, std::int64_t value) {
  connection_->check(sqlite3_bind_int64(statement_.get(), index, value), "bind");
  return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the text at once, so callers may bind temporaries such as the
// result of bare_address.
Statement& Statement::bind(int index, std::string_view text) {
  connection_->check(
      sqlite3_bind_text(statement_.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT), "bind");
  return *this;
}

Statement& Statement::bind_null(int index) {
  connection_->check(sqlite3_bind_null(statement_.get(), index), "bind");
  return *this;
}

bool Statement::step() {
  const int code = sqlite3_step(statement_.get());
  connection_->check(code, sqlite3_sql(statement_.get()));
  return code == SQLITE_ROW;
}

// Clearing sets each parameter back to NULL, so a value from the last run cannot slip into the
// next.
void Statement::reset() {
  sqlite3_reset(statement_.get());
  sqlite3_clear_bindings(statement_.get());
}

std::string Statement::text(int column) const {
  // The text is fetched before its length, since the fetch may convert the value and change its
  // size. NULL reads as an empty string.
  const auto* bytes = sqlite3_column_text(statement_.get(), column);
  return bytes ? std::string(reinterpret_cast<const char*>(bytes), sqlite3_column_bytes(statement_.get(), column))
               : std::string();
}

}  // namespace lanyou::profile
