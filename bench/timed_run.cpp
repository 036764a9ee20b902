/*
 * Measures one child process: run_timed fills a pipe from the plan, spawns the child between two
 * clock readings, and derives CPU time and page faults from the rusage that the wait fills in.
 */
#include "timed_run.hpp"

#include <time.h>

#include <system_error>

#include "child_process.hpp"
#include "fd_io.hpp"

namespace bench {
namespace {

std::chrono::nanoseconds now() {
  timespec time{};
  ::clock_gettime(CLOCK_MONOTONIC, &time);
  return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

}  // namespace

// The pointer arrays are built from the members, since the parameters are already moved from; this
// needs argv_ and environment_ declared before them.
spawn_plan::spawn_plan(std::vector<std::string> argv, std::vector<std::string> environment,
                       std::string stdin_bytes)
    : argv_(std::move(argv)),
      environment_(std::move(environment)),
      stdin_bytes_(std::move(stdin_bytes)),
      argv_pointers_(vc::c_string_array(argv_)),
      env_pointers_(vc::c_string_array(environment_)) {}

run_measure run_timed(const spawn_plan& plan, int stdout_fd, int stderr_fd) {
  // The payload sits in the pipe before the child starts, as the host's would.
  vc::pipe_ends input = vc::make_pipe();
  if (const int error = vc::write_all(input.write_end.get(), plan.stdin_bytes())) {
    throw std::system_error(error, std::generic_category(), "cannot write the payload");
  }
  // With the write end closed, a child that reads to end of file stops after the payload instead
  // of waiting for more.
  input.write_end.reset();

  run_measure measure;
  rusage usage{};
  const std::chrono::nanoseconds started = now();
  vc::child_process child = vc::child_process::start(
      plan.program().c_str(), plan.argv(), plan.envp(),
      {.streams = {.input = input.read_end.get(), .output = stdout_fd, .errors = stderr_fd}});
  const vc::exit_status status = child.wait(&usage);
  measure.elapsed = now() - started;
  measure.exit = status;
  // The microsecond sum may pass one second: 0.7 s user and 0.6 s system give 0 s + 1300000 us, or
  // 1.3 s.
  measure.cpu = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  measure.page_faults = usage.ru_minflt + usage.ru_majflt;
  return measure;
}

}  // namespace bench
