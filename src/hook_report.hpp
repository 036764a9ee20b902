// The one vocabulary of what a hook run does and why: the reasons a decision gives, and the two a
// run can meet only while carrying one out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vyr {

// What the hook leaves behind.
enum class hook_action {
  nothing,         // no notice, sentinel untouched
  record_version,  // sentinel rewritten with the current version, no notice
  add_notice,      // a notice in the perch's spool, then the sentinel rewritten
};

enum class hook_reason {
  echo_commune,         // VYR_ECHO_COMMUNE is 1: nothing looked at
  malformed_payload,    // no session to act for
  stop_hook_active,     // the host is already continuing from a Stop hook
  no_home,              // none set, or a relative QMX_HOME
  invalid_version,      // not SemVer, or too long to record
  up_to_date,           // the sentinel records the current version
  perch_scan_failed,    // vyrery cannot be listed
  no_perch,             // no ready perch of the session
  unreadable_sentinel,  // the sentinel is there but cannot be read
  unusable_lock,        // the lock file is not a regular file, or not writable
  fixed_sentinel,       // the sentinel is a mount point: it cannot be replaced
  unusable_spool,       // a file of the session's spool is not a regular file
  pending_kept,         // a pending notice cannot be completed now
  first_install,        // no sentinel
  malformed_sentinel,   // a sentinel that records no version
  version_changed,      // the sentinel records another version
  // Met only while carrying a decision out: the sentinel is left as it was.
  lock_busy,  // another process kept the sentinel lock too long
  failed,     // an error stopped the run
};

// A reason's stable name ("version_changed", ...) and the action it leads to.
struct reason_entry {
  std::string_view name;
  hook_action action;
};

const reason_entry& entry_of(hook_reason reason);
std::string_view name_of(hook_action action);

// What one run of the hook did: the reason it acted on, and what it has to say.
struct hook_report {
  hook_reason reason = hook_reason::failed;
  std::vector<std::string> diagnostics;  // one line each, without the "vyr: " prefix
};

}  // namespace vyr
