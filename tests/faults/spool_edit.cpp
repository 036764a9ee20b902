#include "spool_edit.hpp"

#include <sqlite3.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "sqlite_handles.hpp"

namespace faults {
namespace {

using connection = vc::sqlite_connection;
using statement = vc::sqlite_statement;

[[noreturn]] void throw_sqlite(sqlite3* db, const std::string& what) {
  throw std::runtime_error("cannot " + what + ": " + sqlite3_errmsg(db));
}

connection open(const std::filesystem::path& spool, bool create) {
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  const int opened = sqlite3_open_v2(spool.c_str(), &raw, flags, nullptr);
  connection db(raw);  // the handle must be closed even when opening failed
  if (opened != SQLITE_OK) throw_sqlite(db.get(), "open " + spool.string());
  sqlite3_busy_timeout(db.get(), 5000);
  return db;
}

statement prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  const int prepared = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  statement query(raw);
  if (prepared != SQLITE_OK) throw_sqlite(db, std::string("prepare ") + sql);
  return query;
}

void bind_text(sqlite3* db, sqlite3_stmt* query, int index, std::string_view text) {
  if (sqlite3_bind_text(query, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK) {
    throw_sqlite(db, "bind a value");
  }
}

void run_to_end(sqlite3* db, sqlite3_stmt* query) {
  if (sqlite3_step(query) != SQLITE_DONE) throw_sqlite(db, "run a statement");
}

bool spool_exists(const std::filesystem::path& spool) {
  std::error_code error;
  return std::filesystem::exists(spool, error);
}

}  // namespace

void edit_notice_bodies(const std::filesystem::path& spool,
                        const std::function<std::string(std::string)>& edit) {
  if (!spool_exists(spool)) return;
  const connection db = open(spool, false);
  std::vector<std::pair<sqlite3_int64, std::string>> notices;
  {
    const statement select = prepare(db.get(), "SELECT id, body FROM messages WHERE from_id = ?1");
    bind_text(db.get(), select.get(), 1, notice_sender);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
      const auto* body = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 1));
      notices.emplace_back(sqlite3_column_int64(select.get(), 0),
                           std::string(body != nullptr ? body : ""));
    }
    if (step != SQLITE_DONE) throw_sqlite(db.get(), "read the notices");
  }
  for (auto& [id, body] : notices) {
    const statement update = prepare(db.get(), "UPDATE messages SET body = ?1 WHERE id = ?2");
    bind_text(db.get(), update.get(), 1, edit(std::move(body)));
    sqlite3_bind_int64(update.get(), 2, id);
    run_to_end(db.get(), update.get());
  }
}

void add_notice(const std::filesystem::path& spool) {
  const connection db = open(spool, true);
  const statement create = prepare(db.get(),
                                   "CREATE TABLE IF NOT EXISTS messages("
                                   "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                   "from_id TEXT NOT NULL, body TEXT NOT NULL)");
  run_to_end(db.get(), create.get());
  const statement insert = prepare(db.get(), "INSERT INTO messages(from_id, body) VALUES(?1, ?2)");
  bind_text(db.get(), insert.get(), 1, notice_sender);
  bind_text(db.get(), insert.get(), 2, "<qmx-version-changelog>\n</qmx-version-changelog>");
  run_to_end(db.get(), insert.get());
}

void duplicate_notices(const std::filesystem::path& spool) {
  if (!spool_exists(spool)) return;
  const connection db = open(spool, false);
  const statement copy = prepare(db.get(),
                                 "INSERT INTO messages(from_id, body) "
                                 "SELECT from_id, body FROM messages WHERE from_id = ?1");
  bind_text(db.get(), copy.get(), 1, notice_sender);
  run_to_end(db.get(), copy.get());
}

void relabel_notices(const std::filesystem::path& spool, std::string_view sender) {
  if (!spool_exists(spool)) return;
  const connection db = open(spool, false);
  const statement relabel =
      prepare(db.get(), "UPDATE messages SET from_id = ?1 WHERE from_id = ?2");
  bind_text(db.get(), relabel.get(), 1, sender);
  bind_text(db.get(), relabel.get(), 2, notice_sender);
  run_to_end(db.get(), relabel.get());
}

}  // namespace faults
