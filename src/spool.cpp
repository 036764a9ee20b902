#include "spool.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "failure.hpp"
#include "home_file.hpp"

namespace vyr {
namespace {

constexpr int busy_timeout_ms = 5000;

bool transition_recorded(sqlite_connection& spool, std::string_view transition) {
  sqlite_statement find(spool, "SELECT 1 FROM version_change_notices WHERE transition = ?1",
                        "look up the version transition");
  find.bind_text(1, transition);
  return find.has_row();
}

// Whether the message inserted as `rowid` is there, with an id, the sender and `body`.
bool message_is_there(sqlite_connection& spool, std::int64_t rowid, std::string_view body) {
  sqlite_statement read(spool, "SELECT id, from_id, body FROM messages WHERE rowid = ?1",
                        "read back the version-change message");
  read.bind_int64(1, rowid);
  if (!read.has_row()) return false;
  return read.column_text(0).has_value() && read.column_text(1) == version_change_sender &&
         read.column_text(2) == body;
}

}  // namespace

std::optional<std::string> unusable_spool_file(const std::filesystem::path& spool_path) {
  // The database and the files SQLite keeps beside it, any of which it may create or write.
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    if (std::optional<std::string> refusal = not_regular_file(spool_path.string() + suffix)) {
      return refusal;
    }
  }
  return not_writable(spool_path);
}

namespace {

// SQLite resolves a link in the database's name before it opens anything, so its open cannot
// refuse one: that name is looked at first. The side files it opens by name, where they are
// refused.
sqlite_connection open_for_notices(const std::filesystem::path& spool_path) {
  if (std::optional<std::string> refusal = not_regular_file(spool_path)) {
    fail("use the spool " + spool_path.string(), *refusal);
  }
  return sqlite_connection(spool_path, connection_mode::write);
}

}  // namespace

spool_connection::spool_connection(const std::filesystem::path& spool_path)
    : path_(spool_path), connection_(open_for_notices(spool_path)) {
  connection_.set_busy_timeout(busy_timeout_ms);
  // FULL flushes the database before the journal goes, but not the journal's removal, which is
  // the commit: the sentinel, cleared next on another file system perhaps, could then outlive
  // the notice at a power loss. EXTRA flushes the directory too.
  connection_.execute("PRAGMA synchronous = EXTRA", "ask for durable commits");
}

bool spool_connection::holds_notice(std::string_view key) {
  sqlite_statement table(
      connection_,
      "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'version_change_notices'",
      "look for the table of version transitions");
  return table.has_row() && transition_recorded(connection_, key);
}

void spool_connection::add_notice(std::string_view key, std::string_view body) {
  // An existing messages table may have more columns; only id, from_id and body are relied on.
  connection_.execute(
      "CREATE TABLE IF NOT EXISTS messages("
      "id INTEGER PRIMARY KEY AUTOINCREMENT, "
      "from_id TEXT NOT NULL, "
      "body TEXT NOT NULL, "
      "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)",
      "create the messages table");
  // Without a rowid the key is the table's only b-tree: one page less to write into a new spool.
  connection_.execute(
      "CREATE TABLE IF NOT EXISTS version_change_notices(transition TEXT PRIMARY KEY) WITHOUT "
      "ROWID",
      "create the version_change_notices table");

  sqlite_statement mark(connection_, "INSERT INTO version_change_notices(transition) VALUES(?1)",
                        "record the version transition");
  mark.bind_text(1, key);
  mark.run();
  sqlite_statement insert(connection_, "INSERT INTO messages(from_id, body) VALUES(?1, ?2)",
                          "insert the version-change message");
  insert.bind_text(1, version_change_sender);
  insert.bind_text(2, body);
  insert.run();
  // sqlite3_changes() counts an insert even when a trigger ignored, removed or changed the row:
  // only what is there, found by its key, counts. What a trigger does to other rows is the host's.
  if (!message_is_there(connection_, sqlite3_last_insert_rowid(connection_.handle()), body)) {
    fail("add the version-change message to " + path_.string(),
         "it is not there as written (a trigger may ignore, delete or change it)");
  }
  if (!transition_recorded(connection_, key)) {
    fail("record the version transition in " + path_.string(),
         "it is not there (a trigger may ignore or delete it)");
  }
}

}  // namespace vyr
