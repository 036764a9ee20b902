// The test code's one way into SQLite: an owned connection and an owned statement, every
// return code checked, every failure thrown with SQLite's own message.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vc {

enum class sqlite_access { read_only, read_write, read_write_create };

// An open connection. Failures throw std::runtime_error "cannot <what>: <SQLite's message>".
class sqlite_db {
 public:
  // Throws "cannot open <path>: ...".
  sqlite_db(const std::filesystem::path& path, sqlite_access access);
  ~sqlite_db();
  sqlite_db(const sqlite_db&) = delete;
  sqlite_db& operator=(const sqlite_db&) = delete;

  sqlite3* get() const noexcept { return db_; }
  // Waits up to this long for another connection's lock instead of failing at once.
  void wait_when_busy(int milliseconds);
  // Runs statements that return no rows. Throws "cannot run <sql>: ...".
  void execute(std::string_view sql);
  // Column 0 of every row the query returns, as text; NULL reads "(null)".
  std::vector<std::string> column(std::string_view sql);
  [[noreturn]] void fail(std::string_view what) const;

 private:
  sqlite3* db_ = nullptr;
};

// A prepared statement on a connection that outlives it.
class sqlite_statement {
 public:
  // Throws "cannot prepare <sql>: ...".
  sqlite_statement(const sqlite_db& db, std::string_view sql);
  ~sqlite_statement();
  sqlite_statement(const sqlite_statement&) = delete;
  sqlite_statement& operator=(const sqlite_statement&) = delete;

  // Parameters count from 1.
  sqlite_statement& bind(int index, std::string_view text);
  sqlite_statement& bind(int index, sqlite3_int64 value);
  // True with a row to read, false once done. Throws "cannot run <sql>: ...".
  bool step();
  // Steps a statement that returns no rows to its end.
  void run();
  // Columns of the current row, counting from 0.
  int type(int column) const;
  std::string text(int column) const;
  sqlite3_int64 integer(int column) const;

 private:
  const sqlite_db& db_;
  std::string sql_;
  sqlite3_stmt* statement_ = nullptr;
};

// Column 0 of every row `sql` returns from the database at `path`, opened read-only.
std::vector<std::string> query_column(const std::filesystem::path& path, std::string_view sql);
// Runs `sql` (no results) on the database at `path`, creating it when missing.
void execute(const std::filesystem::path& path, std::string_view sql);

}  // namespace vc
