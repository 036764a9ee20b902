#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "environment.hpp"
#include "hook_decision.hpp"
#include "last_notice.hpp"
#include "notice_commit.hpp"
#include "perch.hpp"

namespace vyr {

// What `vyr status` reads: the same environment `vyr hook-idle` works from, and a session to
// decide for.
struct status_inputs {
  vyr_environment environment;
  std::optional<std::string> session_id;  // the session to decide for, if any
};

enum class sentinel_state {
  missing,     // no file: a first install
  malformed,   // read whole, but records no SemVer version (or is over the size limit)
  unreadable,  // exists but cannot be read: not a regular file, or an error such as EACCES
  recorded,    // records a version
};

struct sentinel_status {
  std::filesystem::path path;
  sentinel_state state = sentinel_state::missing;
  std::optional<std::string> version;  // when recorded
  std::optional<std::string> problem;  // why it is malformed or unreadable
};

struct changelog_status {
  std::optional<std::filesystem::path> path;  // absent without a plugin root
  bool found = false;                         // a changelog was read
  std::size_t release_count = 0;              // release headings found in it
  std::optional<std::string> problem;         // why a changelog that exists was not used
};

struct status_report {
  std::filesystem::path home;
  std::optional<std::string> home_problem;  // "does not exist yet", "not a directory", ...
  std::string version;                      // the version the hook would run as
  std::string stamped_version;              // the version built into this vyr
  bool version_overridden = false;          // QMX_OVERRIDE_PKG_VERSION is set
  std::string version_problem;              // why the version cannot be recorded, or empty
  bool echo_commune = false;
  sentinel_status sentinel;
  std::optional<prepared_sentinel> prepared;  // left by a killed hook run, waiting to be settled
  changelog_status changelog;
  std::vector<perch_listing> perches;
  std::optional<std::string> perch_problem;       // why the perch directory could not be listed
  std::optional<hook_decision> decision;          // with a session
  std::optional<last_notice_lookup> last_notice;  // with a session
};

// Thrown when there is no home to report on (none set, or a relative QMX_HOME); the message says
// why.
struct status_home_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Gathers the facts the hook decides from, all of them, and the hook's own decision for the
// session. Opens every file read-only and takes no lock, so it creates, changes and locks
// nothing. A home that does not exist yet is reported, not refused.
status_report gather_status(const status_inputs& inputs);

}  // namespace vyr
