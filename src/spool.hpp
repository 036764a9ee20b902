#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "sqlite.hpp"

namespace vyr {

// The sender of version-change notices in a spool's messages table.
inline constexpr std::string_view version_change_sender = "version-change";

// Why the spool at `spool_path` would not be used, or absent when it may be: its database or a
// side file (journal, WAL, shared memory) is something other than a regular file, or this user
// may not read and write the database. Only each file's own name is looked at (lstat): a perch
// reached through a link is fine. This is what the decision, and so `vyr status`, reads; the
// refusal itself happens inside SQLite's open (sqlite_connection), where nothing can change in
// between.
std::optional<std::string> unusable_spool_file(const std::filesystem::path& spool_path);

// A perch's spool opened for writing notices: created when missing, every commit durable when it
// returns (the journal's removal is flushed too), also on a file system other than the home's.
// The database and its side files (journal, WAL, shared memory) are used only when each is a
// regular file or absent: a step that opens another kind fails. Transactions are begun on
// connection() with sqlite_write_transaction, which holds the spool's write lock throughout.
class spool_connection {
 public:
  explicit spool_connection(const std::filesystem::path& spool_path);

  sqlite_connection& connection() { return connection_; }

  // Whether the notice marked `key` is in the spool.
  bool holds_notice(std::string_view key);

  // Inserts the version-change notice `body`, marked `key`, creating the tables when missing;
  // inside the caller's transaction. The message is read back by its rowid (id, sender and body
  // as written) and the key by its value: it fails when either is not there (a trigger may
  // drop or change a row).
  void add_notice(std::string_view key, std::string_view body);

 private:
  std::filesystem::path path_;
  sqlite_connection connection_;
};

}  // namespace vyr
