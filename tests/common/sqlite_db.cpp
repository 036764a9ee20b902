/*
 * Wraps SQLite's handles so that destructors release them and failed calls surface as exceptions.
 * A query is prepared, optionally bound, then stepped until done, with columns read between steps;
 * a statement reports its failures through the connection it was made on. The two free functions
 * open a connection for a single call and close it before returning.
 */
#include "sqlite_db.hpp"

#include <stdexcept>

namespace vc {
namespace {

int open_flags(sqlite_access access) {
  switch (access) {
    case sqlite_access::read_only:
      return SQLITE_OPEN_READONLY;
    case sqlite_access::read_write:
      return SQLITE_OPEN_READWRITE;
    case sqlite_access::read_write_create:
      return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  throw std::logic_error("unknown sqlite_access");
}

}  // namespace

sqlite_db::sqlite_db(const std::filesystem::path& path, sqlite_access access) {
  const int opened = sqlite3_open_v2(path.c_str(), &db_, open_flags(access), nullptr);
  if (opened == SQLITE_OK) return;
  // The handle is closed even when opening failed; without one only the code is known.
  const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(opened);
  // A constructor that throws gets no destructor call, so the handle is closed here, after its
  // message has been copied out.
  sqlite3_close(db_);
  throw std::runtime_error("cannot open " + path.string() + ": " + message);
}

sqlite_db::~sqlite_db() {
  // Unlike sqlite3_close, this does not refuse while statements are open: the close is deferred
  // until the last one is finalized.
  sqlite3_close_v2(db_);
}

void sqlite_db::wait_when_busy(int milliseconds) {
  if (sqlite3_busy_timeout(db_, milliseconds) != SQLITE_OK) fail("set a busy timeout");
}

void sqlite_db::execute(std::string_view sql) {
  char* error = nullptr;
  // sqlite3_exec needs a terminating null, which a string_view does not promise.
  const std::string text(sql);
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return;
  const std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
  sqlite3_free(error);
  throw std::runtime_error("cannot run " + text + ": " + message);
}

std::vector<std::string> sqlite_db::column(std::string_view sql) {
  sqlite_statement query(*this, sql);
  std::vector<std::string> values;
  while (query.step()) {
    // The type is asked before the text, because reading the text may convert the value. Without
    // the check a NULL would read as an empty string, like a real ''.
    values.push_back(query.type(0) == SQLITE_NULL ? std::string("(null)") : query.text(0));
  }
  return values;
}

void sqlite_db::fail(std::string_view what) const {
  throw std::runtime_error("cannot " + std::string(what) + ": " + sqlite3_errmsg(db_));
}

sqlite_statement::sqlite_statement(const sqlite_db& db, std::string_view sql) : db_(db), sql_(sql) {
  // Only the first statement in the SQL is compiled; the null last argument drops whatever follows
  // it.
  if (sqlite3_prepare_v2(db_.get(), sql_.c_str(), -1, &statement_, nullptr) != SQLITE_OK) {
    db_.fail("prepare " + sql_);
  }
}

sqlite_statement::~sqlite_statement() {
  sqlite3_finalize(statement_);
}

sqlite_statement& sqlite_statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's view need not
  // last until the statement is stepped.
  if (sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK) {
    db_.fail("bind parameter " + std::to_string(index) + " of " + sql_);
  }
  return *this;
}

sqlite_statement& sqlite_statement::bind(int index, sqlite3_int64 value) {
  if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) {
    db_.fail("bind parameter " + std::to_string(index) + " of " + sql_);
  }
  return *this;
}

bool sqlite_statement::step() {
  const int stepped = sqlite3_step(statement_);
  if (stepped == SQLITE_ROW) return true;
  if (stepped == SQLITE_DONE) return false;
  db_.fail("run " + sql_);
}

void sqlite_statement::run() {
  while (step()) {
  }
}

int sqlite_statement::type(int column) const {
  return sqlite3_column_type(statement_, column);
}

std::string sqlite_statement::text(int column) const {
  // The text is fetched before its length: the fetch may convert the value, and the byte count
  // must be that of the converted text. Passing the count keeps embedded nulls.
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (bytes == nullptr) return {};
  return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

sqlite3_int64 sqlite_statement::integer(int column) const {
  return sqlite3_column_int64(statement_, column);
}

std::vector<std::string> query_column(const std::filesystem::path& path, std::string_view sql) {
  return sqlite_db(path, sqlite_access::read_only).column(sql);
}

void execute(const std::filesystem::path& path, std::string_view sql) {
  sqlite_db(path, sqlite_access::read_write_create).execute(sql);
}

}  // namespace vc
