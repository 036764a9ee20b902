#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vyr {

// How a connection opens its database.
enum class connection_mode {
  write,      // read-write, created when missing
  read_only,  // every file read-only, a write-ahead log's shared memory only read: nothing is
              // created or changed, and a spool without its shared memory gets none
};

// One open database connection with extended result codes; closed on destruction. The first one
// made configures SQLite for vyr, so a run that opens none never touches SQLite's pages: among
// other things, every file SQLite opens must then be a regular file (or a directory it only
// reads), refused without blocking otherwise.
class sqlite_connection {
 public:
  // Opens the database at `path` as `mode` says; fails, naming `path`, when SQLite cannot.
  sqlite_connection(const std::filesystem::path& path, connection_mode mode);
  // Statements refer to their connection, so it stays where it was made.
  sqlite_connection(const sqlite_connection&) = delete;
  sqlite_connection& operator=(const sqlite_connection&) = delete;

  sqlite3* handle() const noexcept { return db_.get(); }

  // Waits up to `milliseconds` for a lock held by another connection before reporting busy.
  void set_busy_timeout(int milliseconds);

  // Runs SQL without parameters or results; `what` says what it does, for the error message.
  void execute(const char* sql, std::string_view what);

  // Fails for result code `rc` of the step described by `what`, with SQLite's own message and
  // the extended result code as the reason.
  [[noreturn]] void fail(std::string_view what, int rc) const;

 private:
  struct closer {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
  };

  std::string path_;
  std::unique_ptr<sqlite3, closer> db_;
};

// One prepared statement; finalised on destruction, which must come before its connection's.
class sqlite_statement {
 public:
  sqlite_statement(sqlite_connection& connection, std::string_view sql, std::string_view what);

  // Binds `value` to parameter `index` (from 1); SQLite copies the text.
  void bind_text(int index, std::string_view value);
  void bind_int64(int index, std::int64_t value);

  // Runs the statement to completion (it must return no rows) and gives the number of rows it
  // inserted, updated or deleted.
  int run();

  // Steps a query to its next row: false when there are no more. The first step tells whether
  // the query gives any row at all.
  bool has_row();

  // A column of the current row (after has_row() gave true), from 0. A NULL text
  // reads as absent.
  std::optional<std::string> column_text(int index) const;

 private:
  struct finalizer {
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
  };

  sqlite_connection& connection_;
  std::string what_;
  std::unique_ptr<sqlite3_stmt, finalizer> statement_;
};

// A write transaction begun with BEGIN IMMEDIATE, so the write lock is taken at once (waiting up
// to the busy timeout) rather than on the first write. Rolled back unless committed.
class sqlite_write_transaction {
 public:
  explicit sqlite_write_transaction(sqlite_connection& connection);
  sqlite_write_transaction(const sqlite_write_transaction&) = delete;
  sqlite_write_transaction& operator=(const sqlite_write_transaction&) = delete;
  ~sqlite_write_transaction();

  void commit();

 private:
  sqlite_connection& connection_;
  bool open_ = true;
};

}  // namespace vyr
