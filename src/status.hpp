#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "notice_commit.hpp"
#include "perch.hpp"

namespace vyr {

// What `vyr status` reads: the same environment `vyr hook-idle` works from, and a session to
// decide for.
struct status_inputs {
  std::optional<std::filesystem::path> qmx_home;     // absent when no home could be resolved
  std::optional<std::filesystem::path> plugin_root;  // $CLAUDE_PLUGIN_ROOT
  std::optional<std::string> override_version;       // $QMX_OVERRIDE_PKG_VERSION
  bool echo_commune = false;                         // $VYR_ECHO_COMMUNE is "1"
  std::optional<std::string> session_id;             // the session to decide for, if any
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

// What the hook would leave behind.
enum class hook_action {
  nothing,         // no notice, sentinel untouched
  record_version,  // sentinel rewritten with the current version, no notice
  add_notice,      // a notice in the perch's spool, then the sentinel rewritten
};

// What `vyr hook-idle` would do for one session, and why.
struct hook_decision {
  std::string session_id;
  hook_action action = hook_action::nothing;
  std::string reason;                // a stable identifier: "version_changed", "no_perch", ...
  std::string message;               // one sentence for people
  std::optional<std::string> perch;  // the session's perch, when one was found
  std::optional<std::string> from_version;  // with add_notice
  std::optional<std::string> to_version;    // with add_notice
  std::optional<std::size_t> step_count;    // with add_notice
};

struct status_report {
  std::filesystem::path home;
  std::string version;              // the version the hook would run as
  std::string stamped_version;      // the version built into this vyr
  bool version_overridden = false;  // QMX_OVERRIDE_PKG_VERSION is set
  bool version_valid = false;       // the version is SemVer
  bool echo_commune = false;
  sentinel_status sentinel;
  std::vector<prepared_sentinel> prepared;  // left by killed hook runs, waiting to be settled
  changelog_status changelog;
  std::vector<perch_listing> perches;
  std::optional<std::string> perch_problem;  // why the perch directory could not be listed
  std::optional<hook_decision> decision;     // with a session
};

// Thrown when the home cannot be read; the message names the home and the reason.
struct status_home_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the home, the sentinel, the changelog and the perches, and decides as the hook would,
// through the hook's own readers and perch resolution. Opens every file read-only and takes no
// lock, so it creates, changes and locks nothing.
status_report gather_status(const status_inputs& inputs);

}  // namespace vyr
