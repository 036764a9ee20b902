// A tool run the test can kill with SIGKILL at a chosen moment.
#pragma once

#include <chrono>
#include <optional>

#include "process_run.hpp"

namespace robustness {

// Starts the command at once, its payload already waiting on standard input (at most a pipe's
// capacity) and its output discarded. A run neither killed nor waited for is killed and reaped on
// destruction.
class killable_run {
 public:
  explicit killable_run(const vc::process_command& command);

  // Sends SIGKILL `delay` after the start (at once when that moment has passed), then reaps the
  // child. The child may have finished first: the result says how it ended.
  vc::exit_status kill_after(std::chrono::nanoseconds delay);

  // Waits for the child to finish on its own.
  vc::exit_status wait();

  // How long the child lived, from just before its start until it was reaped.
  std::chrono::nanoseconds lifetime() const { return ended_ - started_; }

 private:
  vc::exit_status reap();

  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point ended_;
  std::optional<vc::child_process> child_;
};

}  // namespace robustness
