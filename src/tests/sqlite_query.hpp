/*
 * Lets tests read and change SQLite files directly. Each call opens a connection of its own, so
 * calls share nothing but the file, and a failing statement surfaces as std::runtime_error with
 * SQLite's message. Reading opens the file read-only, so a query cannot create a missing database.
 */
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vyr::testing {

// Column 0 of every row `sql` returns from the database at `path`, as text.
inline std::vector<std::string> query_column(const std::filesystem::path& path,
                                             const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // A failed open can still leave a handle to close, and the message belongs to it, so the text
    // is copied first.
    const std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + path.string() + ": " + message);
  }
  sqlite3_stmt* statement = nullptr;
  std::vector<std::string> values;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
  while (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    values.emplace_back(text != nullptr ? text : "(null)");
    // Meets the loop condition again; SQLITE_DONE or an error stays in rc and ends the loop.
    rc = SQLITE_OK;
  }
  const std::string message = sqlite3_errmsg(db);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  if (rc != SQLITE_DONE) throw std::runtime_error("cannot run " + sql + ": " + message);
  return values;
}

// Runs `sql` (no results) on the database at `path`, creating it when missing.
inline void execute(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  const std::string message = error != nullptr ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("cannot run " + sql + ": " + message);
}

}  // namespace vyr::testing
