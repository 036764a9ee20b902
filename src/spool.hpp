#pragma once

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace vyr {

// The sender of version-change notices in a spool's messages table.
inline constexpr std::string_view version_change_sender = "version-change";

enum class notice_emission {
  inserted,         // the notice is now committed to the spool
  already_present,  // this transition's notice was committed by an earlier run
};

// A spool vyr will not write to: a database or side file that is not a regular file, or a table
// that swallows inserts.
class spool_refused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Puts the version-change notice `body` into the spool database at `spool_path` (created, with
// its tables, when missing) unless the notice of `transition` is there already. Marking the
// transition and inserting the message share one transaction, so a notice is written at most
// once per transition however often a run is repeated. Before the commit both rows are read back:
// the message (its id, sender and body) must be there, the spool must hold exactly one more
// version-change message than before, and the transition must be marked; otherwise the whole
// transaction is rolled back. The database and its side files (journal, WAL, shared memory) are
// used only when each is a regular file or absent. Throws spool_refused for any other file or a
// swallowed row, sqlite_error or std::system_error when the notice cannot be committed.
notice_emission emit_version_change_notice(const std::filesystem::path& spool_path,
                                           std::string_view transition, std::string_view body);

enum class spool_access {
  read_write,  // may roll back a transaction a killed writer left, as the hook does
  read_only,   // changes nothing, as vyr status must
};

// Whether the spool at `spool_path` records the notice of `transition`. A missing spool, or one
// without the table of transitions, records none. Never creates the spool. Throws spool_refused
// for a spool file that is not a regular file, sqlite_error when the spool cannot be read.
bool transition_noticed(const std::filesystem::path& spool_path, std::string_view transition,
                        spool_access access);

}  // namespace vyr
