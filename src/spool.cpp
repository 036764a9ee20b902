#include "spool.hpp"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>

#include "home_file.hpp"
#include "sqlite.hpp"
#include "system_failure.hpp"

namespace vyr {
namespace {

constexpr int busy_timeout_ms = 5000;

// The database and the files SQLite keeps beside it, any of which it may create or write.
constexpr std::array<std::string_view, 4> spool_file_suffixes = {"", "-journal", "-wal", "-shm"};

// Refuses a spool whose database or side file is anything but a regular file, before SQLite
// opens it: SQLite would follow a link and write through it, and would block on a FIFO, in its
// stale-journal check for one, while the sentinel lock is held. Only each file's own name is
// looked at: a home or perch directory reached through a link is fine.
void refuse_unusable_spool_files(const std::filesystem::path& spool_path) {
  for (const std::string_view suffix : spool_file_suffixes) {
    const std::filesystem::path name = spool_path.string() + std::string(suffix);
    if (std::string refusal; !regular_or_absent(name, refusal)) throw spool_refused(refusal);
  }
}

bool transition_recorded(sqlite_connection& spool, std::string_view transition) {
  sqlite_statement find(spool, "SELECT 1 FROM version_change_notices WHERE transition = ?1",
                        "look up the version transition");
  find.bind_text(1, transition);
  return find.has_row();
}

std::int64_t version_change_count(sqlite_connection& spool) {
  sqlite_statement count(spool, "SELECT count(*) FROM messages WHERE from_id = ?1",
                         "count the version-change messages");
  count.bind_text(1, version_change_sender);
  return count.has_row() ? count.column_int64(0) : 0;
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

notice_emission emit_version_change_notice(const std::filesystem::path& spool_path,
                                           std::string_view transition, std::string_view body) {
  refuse_unusable_spool_files(spool_path);
  sqlite_connection spool(spool_path,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  spool.set_busy_timeout(busy_timeout_ms);

  sqlite_write_transaction transaction(spool);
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

  sqlite_statement mark(spool,
                        "INSERT OR IGNORE INTO version_change_notices(transition) VALUES(?1)",
                        "record the version transition");
  mark.bind_text(1, transition);
  if (mark.run() != 1) {
    // Ignored either as a duplicate, or by a trigger that swallows inserts: only the first
    // means the notice is there.
    if (transition_recorded(spool, transition)) return notice_emission::already_present;
    throw spool_refused("recording the version transition in " + spool_path.string() +
                        " added no row (a trigger may ignore the insert)");
  }

  const std::int64_t notices_before = version_change_count(spool);
  sqlite_statement insert(spool, "INSERT INTO messages(from_id, body) VALUES(?1, ?2)",
                          "insert the version-change message");
  insert.bind_text(1, version_change_sender);
  insert.bind_text(2, body);
  if (const int added = insert.run(); added != 1) {
    throw spool_refused("inserting the version-change message into " + spool_path.string() +
                        " added " + std::to_string(added) +
                        " rows instead of one (a trigger may ignore the insert)");
  }
  // sqlite3_changes() counts the insert even when a trigger removed or changed the row at once:
  // only what is there at the commit counts.
  if (!message_is_there(spool, sqlite3_last_insert_rowid(spool.handle()), body)) {
    throw spool_refused("the version-change message inserted into " + spool_path.string() +
                        " is not there as written (a trigger may delete or change it)");
  }
  if (const std::int64_t notices_after = version_change_count(spool);
      notices_after != notices_before + 1) {
    throw spool_refused("the version-change messages in " + spool_path.string() + " went from " +
                        std::to_string(notices_before) + " to " + std::to_string(notices_after) +
                        " on one insert (a trigger may change them)");
  }
  if (!transition_recorded(spool, transition)) {
    throw spool_refused("the version transition recorded in " + spool_path.string() +
                        " is not there (a trigger may delete it)");
  }

  transaction.commit();
  return notice_emission::inserted;
}

bool transition_noticed(const std::filesystem::path& spool_path, std::string_view transition,
                        spool_access access) {
  refuse_unusable_spool_files(spool_path);
  struct stat info;
  if (::stat(spool_path.c_str(), &info) != 0) {
    if (errno == ENOENT) return false;
    throw_errno("look at " + spool_path.string());
  }
  const int mode = access == spool_access::read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  sqlite_connection spool(spool_path, mode | SQLITE_OPEN_NOMUTEX);
  spool.set_busy_timeout(busy_timeout_ms);
  sqlite_statement table(
      spool, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'version_change_notices'",
      "look for the table of version transitions");
  if (!table.has_row()) return false;
  return transition_recorded(spool, transition);
}

}  // namespace vyr
