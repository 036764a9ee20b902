#pragma once

#include <chrono>
#include <string_view>

#include "environment.hpp"
#include "hook_report.hpp"
#include "sentinel.hpp"

namespace vyr {

// What one idle-hook run works from: the environment and the payload the host wrote to standard
// input.
struct hook_inputs {
  std::string_view payload;
  vyr_environment environment;
  std::chrono::milliseconds lock_wait = sentinel_lock_wait;  // longest wait for the lock
};

// One run of the idle hook: gathers the facts, decides, and carries the decision out. Under the
// sentinel lock it first settles what killed runs left, then decides again on the sentinel read
// there; a notice is prepared, committed to the session's perch's spool and published by renaming
// the prepared sentinel over the sentinel. Never throws.
hook_report run_hook_idle(const hook_inputs& inputs) noexcept;

}  // namespace vyr
