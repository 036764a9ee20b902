#include "last_notice.hpp"

#include <exception>
#include <system_error>

#include "home_file.hpp"
#include "perch.hpp"
#include "spool.hpp"
#include "sqlite.hpp"

namespace vyr {
namespace {

// The text between <tag> and </tag> in a notice block, when it has both.
std::optional<std::string> tagged(std::string_view body, std::string_view tag) {
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  const std::size_t start = body.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t from = start + open.size();
  const std::size_t end = body.find(close, from);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(body.substr(from, end - from));
}

// How long a read waits for a writer to let go of the spool: status must not keep its user
// waiting, and a busy spool is told as such.
constexpr int read_wait_ms = 250;

// Reads the spool in place, in one read transaction under SQLite's own shared lock: what a writer
// has committed counts, what it has not does not, and nothing torn is ever read.
std::optional<version_notice> read_last_notice(const std::filesystem::path& spool) {
  // Looked at already: anything but a missing spool is a regular file here.
  if (std::error_code missing; !std::filesystem::exists(spool, missing)) return std::nullopt;
  sqlite_connection connection(spool, connection_mode::read_only);
  connection.set_busy_timeout(read_wait_ms);
  // One read transaction for both statements: what they see is one state of the spool.
  connection.execute("BEGIN", "begin a read transaction");
  // A host's messages table may lack created_at; the notice is then shown without a time.
  sqlite_statement has_time(connection,
                            "SELECT 1 FROM pragma_table_info('messages') WHERE name = 'created_at'",
                            "look for the created_at column");
  sqlite_statement query(connection,
                         has_time.has_row() ? "SELECT body, created_at FROM messages WHERE "
                                              "from_id = ?1 ORDER BY rowid DESC LIMIT 1"
                                            : "SELECT body, NULL FROM messages WHERE from_id = ?1 "
                                              "ORDER BY rowid DESC LIMIT 1",
                         "read the last version-change notice");
  query.bind_text(1, version_change_sender);
  if (!query.has_row()) return std::nullopt;
  const std::string body = query.column_text(0).value_or("");
  return version_notice{query.column_text(1), tagged(body, "old"), tagged(body, "new")};
}

}  // namespace

last_notice_lookup find_last_notice(const std::filesystem::path& home,
                                    std::string_view session_id) {
  last_notice_lookup lookup;
  try {
    const std::optional<std::filesystem::path> perch = find_perch(vyrery_path(home), session_id);
    if (!perch) return lookup;
    lookup.perch = perch->filename().string();
    const std::filesystem::path spool = spool_path(*perch);
    // No spool yet is no notice; a spool that cannot be read is said so in the report.
    lookup.problem = not_regular_file(spool);
    if (!lookup.problem) lookup.notice = read_last_notice(spool);
  } catch (const std::exception& error) {
    lookup.problem = error.what();
  }
  return lookup;
}

}  // namespace vyr
