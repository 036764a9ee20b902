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

// One run of the idle hook: peeks at the sentinel and stops there when nothing can change;
// otherwise, under the home's lock, completes a notice the sentinel records as pending, decides
// once and acts. A notice is first recorded in the sentinel as pending, then committed to the
// session's perch's spool, then cleared from the sentinel. Fails when a step fails before or
// after the notice's own steps, which tell their failures in the report.
hook_report run_hook_idle(const hook_inputs& inputs);

}  // namespace vyr
