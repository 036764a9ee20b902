// A tool run the test can kill with SIGKILL at a chosen moment.
#pragma once

#include <sys/types.h>

#include <chrono>

#include "tool_run.hpp"

namespace robustness {

// Starts the command at once, its payload already waiting on standard input (at most a pipe's
// capacity) and its output discarded. A run neither killed nor waited for is killed and reaped on
// destruction.
class killable_run {
 public:
  explicit killable_run(const vc::Command& command);
  ~killable_run();
  killable_run(const killable_run&) = delete;
  killable_run& operator=(const killable_run&) = delete;

  // Sends SIGKILL `delay` after the start (at once when that moment has passed), then reaps the
  // child. The child may have finished first: the result says how it ended.
  vc::ExitStatus kill_after(std::chrono::nanoseconds delay);

  // Waits for the child to finish on its own.
  vc::ExitStatus wait();

  // How long the child lived, from just before its start until it was reaped.
  std::chrono::nanoseconds lifetime() const { return ended_ - started_; }

 private:
  vc::ExitStatus reap();

  pid_t pid_ = -1;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point ended_;
};

}  // namespace robustness
