#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sentinel.hpp"

namespace vyr {

// What one idle-hook run works from, gathered from the environment and standard input.
struct hook_inputs {
  std::string_view payload;                          // the JSON the host wrote to standard input
  std::optional<std::filesystem::path> qmx_home;     // absent when no home could be resolved
  std::optional<std::filesystem::path> plugin_root;  // $CLAUDE_PLUGIN_ROOT
  std::optional<std::string> override_version;       // $QMX_OVERRIDE_PKG_VERSION
  std::chrono::milliseconds lock_wait = sentinel_lock_wait;  // longest wait for the lock
};

enum class hook_outcome {
  malformed_payload,     // no session to act for; nothing changed
  stop_hook_active,      // the host is already continuing from a Stop hook; nothing changed
  no_home,               // neither QMX_HOME nor HOME is set; nothing changed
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

// One run of the idle hook after the echo-commune guard: resolves the session's perch, compares
// the sentinel with the current version and, on a change, puts the version-change notice into
// the perch's spool before rewriting the sentinel. Never throws.
hook_report run_hook_idle(const hook_inputs& inputs) noexcept;

// The `vyr hook-idle` subcommand: reads the environment and standard input, runs the hook and
// prints its diagnostics on standard error. Always returns 0 and never writes to standard output,
// since a Stop hook's output and exit status steer the host.
int hook_idle_command() noexcept;

}  // namespace vyr
