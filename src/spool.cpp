#include "spool.hpp"

#include "sqlite.hpp"

namespace vyr {
namespace {

constexpr int busy_timeout_ms = 5000;

}  // namespace

notice_emission emit_version_change_notice(const std::filesystem::path& spool_path,
                                           std::string_view transition, std::string_view body) {
  sqlite_connection spool(spool_path,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  spool.set_busy_timeout(busy_timeout_ms);

  sqlite_write_transaction transaction(spool);
  // An existing messages table may have more columns; only from_id and body are relied on.
  spool.execute(
      "CREATE TABLE IF NOT EXISTS messages("
      "id INTEGER PRIMARY KEY AUTOINCREMENT, "
      "from_id TEXT NOT NULL, "
      "body TEXT NOT NULL, "
      "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)",
      "create the messages table");
  // Without a rowid the key is the table's only b-tree: one page less to write into a new spool.
  spool.execute(
      "CREATE TABLE IF NOT EXISTS version_change_notices(transition TEXT PRIMARY KEY) WITHOUT "
      "ROWID",
      "create the version_change_notices table");

  sqlite_statement mark(spool,
                        "INSERT OR IGNORE INTO version_change_notices(transition) VALUES(?1)",
                        "record the version transition");
  mark.bind_text(1, transition);
  if (mark.run() == 0) return notice_emission::already_present;

  sqlite_statement insert(spool, "INSERT INTO messages(from_id, body) VALUES(?1, ?2)",
                          "insert the version-change message");
  insert.bind_text(1, version_change_sender);
  insert.bind_text(2, body);
  insert.run();

  transaction.commit();
  return notice_emission::inserted;
}

}  // namespace vyr
