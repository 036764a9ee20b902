/*
 * Edits the notices in a spool, meaning the rows of messages whose from_id is notice_sender. Each
 * function opens its own connection and binds its values as statement parameters. The edits that
 * need existing notices return early when the spool is missing, while add_notice opens in the mode
 * that creates it.
 */
#include "spool_edit.hpp"

#include <sqlite3.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "spool_schema.hpp"
#include "sqlite_db.hpp"

namespace faults {
namespace {

// An open spool that waits for a busy writer.
struct spool_connection {
  spool_connection(const std::filesystem::path& spool, bool create)
      : db(spool, create ? vc::sqlite_access::read_write_create : vc::sqlite_access::read_write) {
    db.wait_when_busy(5000);
  }
  vc::sqlite_db db;
};

bool spool_exists(const std::filesystem::path& spool) {
  // With an error code, a failed lookup gives false instead of throwing, so the spool then counts
  // as missing.
  std::error_code error;
  return std::filesystem::exists(spool, error);
}

}  // namespace

void edit_notice_bodies(const std::filesystem::path& spool,
                        const std::function<std::string(std::string)>& edit) {
  if (!spool_exists(spool)) return;
  const spool_connection spool_db(spool, false);
  // All rows are read before the first update, so the select is out of scope by the time the table
  // changes.
  std::vector<std::pair<sqlite3_int64, std::string>> notices;
  {
    vc::sqlite_statement select(spool_db.db, "SELECT id, body FROM messages WHERE from_id = ?1");
    select.bind(1, notice_sender);
    while (select.step()) notices.emplace_back(select.integer(0), select.text(1));
  }
  for (auto& [id, body] : notices) {
    vc::sqlite_statement(spool_db.db, "UPDATE messages SET body = ?1 WHERE id = ?2")
        .bind(1, edit(std::move(body)))
        .bind(2, id)
        .run();
  }
}

void add_notice(const std::filesystem::path& spool) {
  spool_connection spool_db(spool, true);
  // Must precede the insert, since a newly created spool has no table yet.
  spool_db.db.execute(vc::messages_table);
  vc::sqlite_statement(spool_db.db, "INSERT INTO messages(from_id, body) VALUES(?1, ?2)")
      .bind(1, notice_sender)
      .bind(2, "<qmx-version-changelog>\n</qmx-version-changelog>")
      .run();
}

void duplicate_notices(const std::filesystem::path& spool) {
  if (!spool_exists(spool)) return;
  const spool_connection spool_db(spool, false);
  // The id is not copied, as it belongs to the original row. Two notices become four.
  vc::sqlite_statement(spool_db.db,
                       "INSERT INTO messages(from_id, body) "
                       "SELECT from_id, body FROM messages WHERE from_id = ?1")
      .bind(1, notice_sender)
      .run();
}

// Unless sender equals notice_sender, the other edits no longer find these rows afterwards.
void relabel_notices(const std::filesystem::path& spool, std::string_view sender) {
  if (!spool_exists(spool)) return;
  const spool_connection spool_db(spool, false);
  vc::sqlite_statement(spool_db.db, "UPDATE messages SET from_id = ?1 WHERE from_id = ?2")
      .bind(1, sender)
      .bind(2, notice_sender)
      .run();
}

}  // namespace faults
