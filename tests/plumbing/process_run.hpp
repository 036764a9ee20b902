// The process runner: a command value in, the run's result value out.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "child_process.hpp"

namespace vc {

// A program, its arguments, ordered environment changes over the inherited environment, and an
// optional standard-input payload. A wrapper (such as "valgrind -q") starts the program instead
// of the system: the wrapper's words, then the program, then its arguments.
struct process_command {
  std::vector<std::string> wrapper;
  std::string program;
  std::vector<std::string> args;
  // Applied in order; a later change to the same name wins. nullopt removes the variable.
  std::vector<std::pair<std::string, std::optional<std::string>>> env_changes;
  std::optional<std::string> payload;

  process_command& arg(std::string value);
  process_command& env(std::string name, std::string value);
  process_command& env_remove(std::string name);
  process_command& stdin_payload(std::string bytes);

  // Every word of the command line as the system starts it: wrapper, program, arguments.
  std::vector<std::string> argv() const;
};

// The captured result of one finished run.
struct RunOutput {
  exit_status status;
  std::string stdout_bytes;
  std::string stderr_bytes;
};

// How long a run may take; none waits as long as it takes.
struct run_limits {
  std::optional<std::chrono::seconds> timeout;
};

// A run that outlived its time limit: it was killed (its whole group, SIGKILL) and reaped, and
// partial holds what it wrote until then.
class run_timed_out : public std::runtime_error {
 public:
  run_timed_out(std::chrono::seconds limit, RunOutput partial);
  std::chrono::seconds limit;
  RunOutput partial;
};

// Runs the command to completion as the leader of a process group of its own: payload written
// then closed, both outputs drained concurrently, SIGPIPE never raised in the caller. Throws
// std::system_error when the child cannot be started or waited for, run_timed_out past the limit;
// any exit status is a completed run.
RunOutput run(const process_command& command, const run_limits& limits = {});

}  // namespace vc
