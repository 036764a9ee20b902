#include "last_notice.hpp"

#include <exception>

#include "perch.hpp"
#include "spool.hpp"
#include "spool_snapshot.hpp"
#include "sqlite.hpp"

namespace vyr {
namespace {

// The text between <tag> and </tag> in a notice block, or "".
std::string tagged(std::string_view body, std::string_view tag) {
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  const std::size_t start = body.find(open);
  if (start == std::string_view::npos) return {};
  const std::size_t from = start + open.size();
  const std::size_t end = body.find(close, from);
  if (end == std::string_view::npos) return {};
  return std::string(body.substr(from, end - from));
}

std::optional<version_notice> read_last_notice(const std::filesystem::path& spool) {
  // A private copy: nothing beside the spool is locked, and what a writer has committed to its
  // write-ahead log, but not yet to the database, counts.
  const spool_snapshot snapshot(spool);
  if (!snapshot.exists()) return std::nullopt;
  sqlite_connection connection(snapshot.database(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  // A host's messages table may lack created_at; the notice is then shown without a time.
  std::optional<sqlite_statement> query;
  try {
    query.emplace(connection,
                  "SELECT body, created_at FROM messages WHERE from_id = ?1 "
                  "ORDER BY rowid DESC LIMIT 1",
                  "read the last version-change notice");
  } catch (const sqlite_error&) {
    query.emplace(connection,
                  "SELECT body, NULL FROM messages WHERE from_id = ?1 ORDER BY rowid DESC LIMIT 1",
                  "read the last version-change notice");
  }
  query->bind_text(1, version_change_sender);
  if (!query->has_row()) return std::nullopt;
  const std::string body = query->column_text(0).value_or("");
  return version_notice{query->column_text(1), tagged(body, "old"), tagged(body, "new")};
}

}  // namespace

last_notice_lookup find_last_notice(const std::filesystem::path& home,
                                    std::string_view session_id) noexcept {
  last_notice_lookup lookup;
  try {
    const std::optional<std::filesystem::path> perch = find_perch(vyrery_path(home), session_id);
    if (!perch) return lookup;
    lookup.perch = perch->filename().string();
    // No spool yet is no notice; one that is not a regular file the copy refuses.
    lookup.notice = read_last_notice(spool_path(*perch));
  } catch (const std::exception& error) {
    lookup.problem = error.what();
  }
  return lookup;
}

}  // namespace vyr
