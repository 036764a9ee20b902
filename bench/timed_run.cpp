#include "timed_run.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace bench {
namespace {

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

[[noreturn]] void fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

class file_actions {
 public:
  file_actions() {
    if (const int error = posix_spawn_file_actions_init(&actions_)) {
      fail(error, "cannot prepare the child's streams");
    }
  }
  ~file_actions() { posix_spawn_file_actions_destroy(&actions_); }
  file_actions(const file_actions&) = delete;
  file_actions& operator=(const file_actions&) = delete;

  void install(int fd, int target) {
    if (const int error = posix_spawn_file_actions_adddup2(&actions_, fd, target)) {
      fail(error, "cannot prepare the child's streams");
    }
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class pipe_pair {
 public:
  pipe_pair() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) fail(errno, "cannot create a pipe");
  }
  ~pipe_pair() {
    close_read_end();
    close_write_end();
  }
  pipe_pair(const pipe_pair&) = delete;
  pipe_pair& operator=(const pipe_pair&) = delete;

  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void close_read_end() { close_end(fds_[0]); }
  void close_write_end() { close_end(fds_[1]); }

 private:
  static void close_end(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fds_[2] = {-1, -1};
};

std::chrono::nanoseconds now() {
  timespec time{};
  ::clock_gettime(CLOCK_MONOTONIC, &time);
  return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

}  // namespace

spawn_plan::spawn_plan(std::vector<std::string> argv, std::vector<std::string> environment,
                       std::string stdin_bytes)
    : argv_(std::move(argv)),
      environment_(std::move(environment)),
      stdin_bytes_(std::move(stdin_bytes)),
      argv_pointers_(pointers_to(argv_)),
      env_pointers_(pointers_to(environment_)) {}

run_measure run_timed(const spawn_plan& plan, int stdout_fd, int stderr_fd) {
  // The payload sits in the pipe before the child starts, as the host's would.
  pipe_pair input;
  const std::string& bytes = plan.stdin_bytes();
  if (!bytes.empty() && ::write(input.write_end(), bytes.data(), bytes.size()) !=
                            static_cast<ssize_t>(bytes.size())) {
    fail(errno, "cannot write the payload into the pipe");
  }
  input.close_write_end();
  file_actions actions;
  actions.install(input.read_end(), STDIN_FILENO);
  actions.install(stdout_fd, STDOUT_FILENO);
  actions.install(stderr_fd, STDERR_FILENO);

  run_measure measure;
  pid_t pid = 0;
  const std::chrono::nanoseconds started = now();
  if (const int error = ::posix_spawn(&pid, plan.program().c_str(), actions.get(), nullptr,
                                      plan.argv(), plan.envp())) {
    fail(error, "cannot start " + plan.program());
  }
  rusage usage{};
  pid_t reaped = 0;
  do {
    reaped = ::wait4(pid, &measure.wait_status, 0, &usage);
  } while (reaped < 0 && errno == EINTR);
  measure.elapsed = now() - started;
  if (reaped < 0) fail(errno, "cannot reap " + plan.program());
  measure.cpu = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  measure.page_faults = usage.ru_minflt + usage.ru_majflt;
  return measure;
}

}  // namespace bench
