#include "spool_probes.hpp"

#include <sqlite3.h>

#include <system_error>

#include "sqlite_handles.hpp"

namespace vc {
namespace {

constexpr const char* latest_body_sql =
    "SELECT body FROM messages WHERE from_id = 'version-change' ORDER BY id DESC LIMIT 1";
constexpr const char* count_sql = "SELECT COUNT(*) FROM messages WHERE from_id = 'version-change'";

using connection = vc::sqlite_connection;
using statement = vc::sqlite_statement;

// Opens the perch's spool, or gives null when there is none: a probe never creates one.
connection open_spool(const std::filesystem::path& root, std::string_view perch) {
  const auto path = root / "vyrery" / perch / "spool.db";
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::status(path, ec))) return nullptr;
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(
      path.c_str(), &raw,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  // The handle exists even when the open failed, and must be closed either way.
  connection db(raw);
  if (opened != SQLITE_OK) return nullptr;
  sqlite3_extended_result_codes(db.get(), 1);
  sqlite3_busy_timeout(db.get(), 5000);
  return db;
}

// Prepares and steps the query; gives the statement positioned on its first row, or null.
statement first_row(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  const int prepared = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  statement query(raw);
  if (prepared != SQLITE_OK || !query) return nullptr;
  if (sqlite3_step(query.get()) != SQLITE_ROW) return nullptr;
  return query;
}

}  // namespace

std::optional<std::string> latest_version_change_body(const std::filesystem::path& root,
                                                      std::string_view perch) {
  const connection db = open_spool(root, perch);
  if (!db) return std::nullopt;
  // Declared after the connection, so it is finalised before the connection closes.
  const statement row = first_row(db.get(), latest_body_sql);
  if (!row || sqlite3_column_type(row.get(), 0) != SQLITE_TEXT) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row.get(), 0));
  if (text == nullptr) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(row.get(), 0)));
}

std::int64_t count_version_change_rows(const std::filesystem::path& root, std::string_view perch) {
  const connection db = open_spool(root, perch);
  if (!db) return 0;
  const statement row = first_row(db.get(), count_sql);
  if (!row || sqlite3_column_type(row.get(), 0) != SQLITE_INTEGER) return 0;
  return sqlite3_column_int64(row.get(), 0);
}

}  // namespace vc
