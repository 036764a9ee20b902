// One child process run, timed from just before it is spawned to just after it is reaped.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "child_process.hpp"

namespace bench {

// Everything a run needs, built before the clock starts so that the timing covers only the
// spawn, the child's life and the reap.
class spawn_plan {
 public:
  spawn_plan(std::vector<std::string> argv, std::vector<std::string> environment,
             std::string stdin_bytes);
  spawn_plan(const spawn_plan&) = delete;
  spawn_plan& operator=(const spawn_plan&) = delete;

  char* const* argv() const { return argv_pointers_.data(); }
  char* const* envp() const { return env_pointers_.data(); }
  const std::string& stdin_bytes() const { return stdin_bytes_; }
  const std::string& program() const { return argv_.front(); }

 private:
  std::vector<std::string> argv_;
  std::vector<std::string> environment_;
  std::string stdin_bytes_;
  std::vector<char*> argv_pointers_;
  std::vector<char*> env_pointers_;
};

struct run_measure {
  vc::exit_status exit;
  std::chrono::nanoseconds elapsed{};
  std::chrono::microseconds cpu{};  // the child's user and system time
  long page_faults = 0;             // the child's minor and major page faults
};

// Runs the plan with its standard input fed from a pipe holding stdin_bytes (at most a pipe's
// capacity), standard output on `stdout_fd` and standard error on `stderr_fd`. Throws
// std::system_error when the child cannot be started or reaped.
run_measure run_timed(const spawn_plan& plan, int stdout_fd, int stderr_fd);

}  // namespace bench
