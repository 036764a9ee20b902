#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vyr {

// The sender of version-change notices in a spool's messages table.
inline constexpr std::string_view version_change_sender = "version-change";

// A spool vyr will not write to: a database or side file that is not a regular file, or a table
// that swallows inserts.
class spool_refused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Why the spool at `spool_path` is not used, or absent when it may be: its database or a side
// file (journal, WAL, shared memory) is something other than a regular file. SQLite would follow a
// link and write through it, and would block on a FIFO, while the sentinel lock is held. Only
// each file's own name is looked at (lstat): a perch reached through a link is fine.
std::optional<std::string> unusable_spool_file(const std::filesystem::path& spool_path);

// Throws spool_refused when unusable_spool_file names a reason.
void refuse_unusable_spool_files(const std::filesystem::path& spool_path);

// The notice was not committed because `still_wanted` said no inside its transaction.
class notice_withdrawn : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// COMMIT reported an error. That is no proof that nothing was committed: SQLite may report one
// after its commit point (from releasing a lock, say).
class commit_unconfirmed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Commits the version-change notice `body` to the spool database at `spool_path` (created, with
// its tables, when missing), marked with its key `transition`; marking and inserting share one
// transaction. Inside it, holding the spool's write lock, `still_wanted()` is asked before
// anything is written: when it says no, notice_withdrawn is thrown and nothing is committed.
// Before the commit the message is read back by its rowid (id, sender and body as written) and the
// key by its value; otherwise the transaction is rolled back. The commit is durable when this
// returns (the journal's removal is flushed too), also on a file system other than the home's. The
// database and its side files (journal, WAL, shared memory) are used only when each is a regular
// file or absent. Throws spool_refused for any other file or a swallowed row, sqlite_error or
// std::system_error when the notice was not committed, commit_unconfirmed when the commit itself
// reported an error (transition_noticed then tells).
void emit_version_change_notice(const std::filesystem::path& spool_path,
                                std::string_view transition, std::string_view body,
                                const std::function<bool()>& still_wanted);

enum class spool_access {
  read_write,  // may roll back a transaction a killed writer left, as the hook does
  read_only,   // asks a private copy: creates, changes and locks nothing, as vyr status must
};

// Whether the spool at `spool_path` records the notice of `transition`. A missing spool, or one
// without the table of transitions, records none. Never creates the spool. With read_write the
// answer is given holding the spool's write lock, so that no notice is being committed meanwhile,
// and `settle(noticed)` runs before that lock is let go; with read_only it runs after the read.
// Throws spool_refused for a spool file that is not a regular file, sqlite_error when the spool
// cannot be read.
bool transition_noticed(const std::filesystem::path& spool_path, std::string_view transition,
                        spool_access access, const std::function<void(bool)>& settle = {});

}  // namespace vyr
