#include "spool.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "home_file.hpp"
#include "spool_snapshot.hpp"
#include "sqlite.hpp"
#include "system_failure.hpp"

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
  return std::nullopt;
}

void refuse_unusable_spool_files(const std::filesystem::path& spool_path) {
  if (std::optional<std::string> refusal = unusable_spool_file(spool_path)) {
    throw spool_refused(*refusal);
  }
}

void emit_version_change_notice(const std::filesystem::path& spool_path,
                                std::string_view transition, std::string_view body,
                                const std::function<bool()>& still_wanted) {
  refuse_unusable_spool_files(spool_path);
  sqlite_connection spool(spool_path,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  spool.set_busy_timeout(busy_timeout_ms);
  // FULL flushes the database before the journal goes, but not the journal's removal, which is
  // the commit: the sentinel, published next on another file system perhaps, could then outlive
  // the notice at a power loss. EXTRA flushes the directory too.
  spool.execute("PRAGMA synchronous = EXTRA", "ask for durable commits");

  sqlite_write_transaction transaction(spool);
  if (!still_wanted()) {
    throw notice_withdrawn("the notice for " + spool_path.string() +
                           " was withdrawn before its commit");
  }
  // An existing messages table may have more columns; only id, from_id and body are relied on.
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

  sqlite_statement mark(spool, "INSERT INTO version_change_notices(transition) VALUES(?1)",
                        "record the version transition");
  mark.bind_text(1, transition);
  mark.run();
  sqlite_statement insert(spool, "INSERT INTO messages(from_id, body) VALUES(?1, ?2)",
                          "insert the version-change message");
  insert.bind_text(1, version_change_sender);
  insert.bind_text(2, body);
  insert.run();
  // sqlite3_changes() counts an insert even when a trigger ignored, removed or changed the row:
  // only what is there, found by its key, counts. What a trigger does to other rows is the host's.
  if (!message_is_there(spool, sqlite3_last_insert_rowid(spool.handle()), body)) {
    throw spool_refused("the version-change message inserted into " + spool_path.string() +
                        " is not there as written (a trigger may ignore, delete or change it)");
  }
  if (!transition_recorded(spool, transition)) {
    throw spool_refused("the version transition recorded in " + spool_path.string() +
                        " is not there (a trigger may ignore or delete it)");
  }
  try {
    transaction.commit();
  } catch (const sqlite_error& error) {
    throw commit_unconfirmed(error.what());
  }
}

bool transition_noticed(const std::filesystem::path& spool_path, std::string_view transition,
                        spool_access access, const std::function<void(bool)>& settle) {
  const bool writable = access == spool_access::read_write;
  // Read-only, the question goes to a private copy: nothing beside the spool is created, changed
  // or locked, and a transaction a killed writer left is rolled back in the copy alone.
  std::optional<spool_snapshot> snapshot;
  std::filesystem::path database = spool_path;
  if (writable) {
    refuse_unusable_spool_files(spool_path);
  } else {
    snapshot.emplace(spool_path);
    database = snapshot->database();
  }
  struct stat info;
  if (::stat(database.c_str(), &info) != 0) {
    if (errno != ENOENT) throw_errno("look at " + spool_path.string());
    if (settle) settle(false);
    return false;
  }
  sqlite_connection spool(database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  spool.set_busy_timeout(busy_timeout_ms);
  std::optional<sqlite_write_transaction> no_commit_meanwhile;
  if (writable) no_commit_meanwhile.emplace(spool);
  sqlite_statement table(
      spool, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'version_change_notices'",
      "look for the table of version transitions");
  const bool noticed = table.has_row() && transition_recorded(spool, transition);
  if (settle) settle(noticed);
  return noticed;
}

}  // namespace vyr
