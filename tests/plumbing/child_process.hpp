// A started child process: how it ended, and the guarantee that it is reaped exactly once.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "fd_io.hpp"

namespace vc {

// How a child ended.
struct exit_status {
  int code = -1;   // exit code, or -1 when killed by a signal
  int signal = 0;  // terminating signal, 0 when it exited

  bool success() const { return signal == 0 && code == 0; }
  // Debug rendering for failure messages, e.g. "exit status: 1" or "signal: 9 (SIGKILL)".
  std::string text() const;
};

// Null-terminated pointers to the strings, for argv and envp; valid while the strings are.
std::vector<char*> c_string_array(std::vector<std::string>& strings);

// True when the process with this pid (not necessarily a child) has ended within the limit:
// it is gone, or only waits to be reaped by whoever inherited it.
bool process_ended_within(pid_t pid, std::chrono::milliseconds limit);

// Decodes a status as waitpid reports it.
exit_status decode_wait_status(int status);

// Where the child's standard streams go; -1 leaves a stream as the parent's.
struct child_streams {
  int input = -1;
  int output = -1;
  int errors = -1;
};

// The child starts with SIGPIPE at its default action and no signal blocked, whatever the
// parent ignores or blocks. With own_group it leads a new process group, so that it and
// everything it starts can be killed at once.
struct spawn_settings {
  child_streams streams;
  bool own_group = false;
};

// A started child. One that is neither waited for nor released is killed (its group, when it
// leads one) and reaped on destruction.
class child_process {
 public:
  // Starts the program (searched on PATH when it has no slash) with argv and envp, both
  // null-terminated. Throws std::system_error "cannot start "<program>": <OS text>".
  static child_process start(const char* program, char* const* argv, char* const* envp,
                             const spawn_settings& settings);
  ~child_process();
  child_process(child_process&& other) noexcept;
  child_process& operator=(child_process&&) = delete;
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;

  pid_t pid() const { return pid_; }

  // Waits with no time limit and reaps; usage, when given, receives the child's resource use.
  // Throws std::system_error when waiting fails.
  exit_status wait(rusage* usage = nullptr);

  // Waits until the child has ended or the deadline has passed, without reaping it; true when
  // it has ended. Until it is reaped its pid and group cannot be taken by another process.
  bool ended_by(std::chrono::steady_clock::time_point deadline);

  // Sends the signal to the child, or to its whole group when it leads one.
  void signal(int number) const;

 private:
  child_process(pid_t pid, bool own_group, std::string program);
  // ended_by where pidfd_open is refused.
  bool ended_by_waiting(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  bool own_group_ = false;
  std::string program_;
  unique_fd pidfd_;
  bool pidfd_refused_ = false;
};

}  // namespace vc
