#include "spool_probes.hpp"

#include <sqlite3.h>

#include <stdexcept>
#include <system_error>
#include <utility>

#include "home_paths.hpp"
#include "sqlite_db.hpp"

namespace vc {
namespace {

constexpr const char* latest_body_sql =
    "SELECT body FROM messages WHERE from_id = 'version-change' ORDER BY id DESC LIMIT 1";
constexpr const char* count_sql = "SELECT COUNT(*) FROM messages WHERE from_id = 'version-change'";

// The probe's query on the perch's spool, positioned on its first row; nothing when there is no
// spool, no row, or the spool cannot be read. A probe never creates a spool.
template <typename Read>
auto first_row(const std::filesystem::path& root, std::string_view perch, const char* sql,
               Read read) -> decltype(read(std::declval<const sqlite_statement&>())) {
  const auto path = vc::spool_path(root, perch);
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::status(path, ec))) return {};
  try {
    sqlite_db db(path, sqlite_access::read_write);
    db.wait_when_busy(5000);
    sqlite_statement row(db, sql);
    if (!row.step()) return {};
    return read(row);
  } catch (const std::runtime_error&) {
    return {};
  }
}

}  // namespace

std::optional<std::string> latest_version_change_body(const std::filesystem::path& root,
                                                      std::string_view perch) {
  return first_row(root, perch, latest_body_sql,
                   [](const sqlite_statement& row) -> std::optional<std::string> {
                     if (row.type(0) != SQLITE_TEXT) return std::nullopt;
                     return row.text(0);
                   });
}

std::int64_t count_version_change_rows(const std::filesystem::path& root, std::string_view perch) {
  return first_row(root, perch, count_sql, [](const sqlite_statement& row) -> std::int64_t {
    return row.type(0) == SQLITE_INTEGER ? row.integer(0) : 0;
  });
}

}  // namespace vc
