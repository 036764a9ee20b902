#pragma once

#include <string>
#include <vector>

namespace vyr {

enum class hook_outcome {
  echo_commune,          // VYR_ECHO_COMMUNE is 1; nothing looked at, nothing changed
  malformed_payload,     // no session to act for; nothing changed
  stop_hook_active,      // the host is already continuing from a Stop hook; nothing changed
  no_home,               // no usable home (none set, or a relative QMX_HOME); nothing changed
  no_perch,              // no perch belongs to the session; nothing changed
  invalid_version,       // the current version is not SemVer, or too long to record; nothing
                         // changed
  lock_busy,             // another process kept the sentinel lock too long; nothing changed
  up_to_date,            // the sentinel records the current version; nothing changed
  sentinel_unreadable,   // the sentinel exists but could not be read; nothing changed
  sentinel_initialised,  // missing or malformed sentinel rewritten, no notice
  notice_emitted,        // notice committed; sentinel rewritten, or prepared to be rolled
                         // forward by a later run when it could not be (with a diagnostic)
  failed,                // an error stopped the run; the sentinel is not ahead of the spool
};

struct hook_report {
  hook_outcome outcome = hook_outcome::failed;
  std::vector<std::string> diagnostics;  // one line each, without the "vyr: " prefix
};

}  // namespace vyr
