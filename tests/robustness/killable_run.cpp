#include "killable_run.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "child_environment.hpp"
#include "spawn_file_actions.hpp"
#include "unique_fd.hpp"

namespace robustness {
namespace {

[[noreturn]] void throw_os_error(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The payload, written in full before the child starts so that the start is the only moment
// the kill delay counts from.
vc::unique_fd payload_pipe(const std::optional<std::string>& payload) {
  vc::pipe_ends pipe = vc::make_pipe();
  const std::string bytes = payload.value_or("");
  if (bytes.size() > 65536) throw std::invalid_argument("payload larger than a pipe's capacity");
  if (const int error = vc::write_all(pipe.write_end.get(), bytes); error != 0) {
    throw_os_error(error, "cannot write the payload");
  }
  return std::move(pipe.read_end);
}

}  // namespace

killable_run::killable_run(const vc::Command& command) {
  const vc::unique_fd input = payload_pipe(command.payload);
  const vc::unique_fd discard(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (discard.get() < 0) throw_os_error(errno, "cannot open /dev/null");
  vc::spawn_file_actions actions("cannot prepare the child's streams");
  actions.install(input.get(), STDIN_FILENO);
  actions.install(discard.get(), STDOUT_FILENO);
  actions.install(discard.get(), STDERR_FILENO);

  std::vector<std::string> arguments{command.program};
  arguments.insert(arguments.end(), command.args.begin(), command.args.end());
  std::vector<std::string> environment = vc::child_environment(command.env_changes);
  const std::vector<char*> argv = c_strings(arguments);
  const std::vector<char*> envp = c_strings(environment);
  started_ = std::chrono::steady_clock::now();
  if (const int error = ::posix_spawnp(&pid_, command.program.c_str(), actions.get(), nullptr,
                                       argv.data(), envp.data())) {
    pid_ = -1;
    throw_os_error(error, "cannot start " + command.program);
  }
}

killable_run::~killable_run() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  reap();
}

vc::ExitStatus killable_run::kill_after(std::chrono::nanoseconds delay) {
  std::this_thread::sleep_until(started_ + delay);
  // Until it is reaped the child keeps its pid, even as a zombie: the signal cannot reach another
  // process.
  ::kill(pid_, SIGKILL);
  return reap();
}

vc::ExitStatus killable_run::wait() {
  return reap();
}

vc::ExitStatus killable_run::reap() {
  int status = 0;
  pid_t reaped = 0;
  do {
    reaped = ::waitpid(pid_, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  ended_ = std::chrono::steady_clock::now();
  const int error = errno;
  pid_ = -1;
  if (reaped < 0) throw_os_error(error, "cannot wait for the tool");
  if (WIFSIGNALED(status)) return {-1, WTERMSIG(status)};
  return {WEXITSTATUS(status), 0};
}

}  // namespace robustness
