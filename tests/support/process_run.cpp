// The process runner: starts a command with three pipes and captures its result.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "child_environment.hpp"
#include "spawn_file_actions.hpp"
#include "text_view.hpp"
#include "tool_run.hpp"
#include "unique_fd.hpp"

namespace vc {
namespace {

[[noreturn]] void throw_os_error(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// Once for the whole suite: a payload written to a child that already exited then fails
// with EPIPE, which the run ignores, instead of killing the suite.
void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
  });
}

// The child starts with SIGPIPE at its default action (an ignored disposition would be
// inherited) and with no signal blocked, whatever the calling thread blocks.
class spawn_attributes {
 public:
  spawn_attributes() {
    if (const int error = ::posix_spawnattr_init(&attributes_)) {
      throw_os_error(error, "cannot prepare the child's signals");
    }
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    ::posix_spawnattr_setsigdefault(&attributes_, &default_signals);
    ::posix_spawnattr_setsigmask(&attributes_, &no_signals);
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~spawn_attributes() { ::posix_spawnattr_destroy(&attributes_); }
  spawn_attributes(const spawn_attributes&) = delete;
  spawn_attributes& operator=(const spawn_attributes&) = delete;

  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

ExitStatus decode_status(int status) {
  if (WIFEXITED(status)) return {WEXITSTATUS(status), 0};
  if (WIFSIGNALED(status)) return {-1, WTERMSIG(status)};
  return {};
}

// A started child, reaped exactly once: by wait(), or, when the run is abandoned on an
// exception, killed and reaped by the destructor.
class child_process {
 public:
  child_process(pid_t pid, std::string program) : pid_(pid), program_(std::move(program)) {}
  ~child_process() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;

  // Waits with no time limit.
  ExitStatus wait() {
    int status = 0;
    pid_t reaped = 0;
    do {
      reaped = ::waitpid(pid_, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    const int error = errno;
    pid_ = -1;
    if (reaped < 0) throw_os_error(error, "cannot wait for " + vc::quoted(program_));
    return decode_status(status);
  }

 private:
  pid_t pid_;
  std::string program_;
};

std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (auto& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

child_process spawn(const Command& command, int stdin_fd, int stdout_fd, int stderr_fd) {
  // The child's standard streams, installed over descriptors 0, 1 and 2.
  spawn_file_actions actions("cannot prepare the child's streams");
  actions.install(stdin_fd, STDIN_FILENO);
  actions.install(stdout_fd, STDOUT_FILENO);
  actions.install(stderr_fd, STDERR_FILENO);
  const spawn_attributes attributes;
  std::vector<std::string> arguments{command.program};
  arguments.insert(arguments.end(), command.args.begin(), command.args.end());
  std::vector<std::string> environment = child_environment(command.env_changes);
  const auto argv = c_strings(arguments);
  const auto envp = c_strings(environment);
  pid_t pid = 0;
  if (const int error = ::posix_spawnp(&pid, command.program.c_str(), actions.get(),
                                       attributes.get(), argv.data(), envp.data())) {
    throw_os_error(error, "cannot start " + vc::quoted(command.program));
  }
  return child_process(pid, command.program);
}

// Reads a stream to its end. A stream that fails to read counts as empty; its descriptor
// closes on return either way, so the child is never left blocked on a full pipe.
void drain(unique_fd fd, std::string& out) noexcept {
  try {
    if (read_to_end(fd.get(), out) != 0) out.clear();
  } catch (...) {
    out.clear();
  }
}

}  // namespace

RunOutput run(const Command& command) {
  ignore_sigpipe();
  pipe_ends input = make_pipe();
  pipe_ends output = make_pipe();
  pipe_ends errors = make_pipe();
  RunOutput result;
  // Declared before the child: on unwinding the child is killed and reaped first, so the
  // pumps reach end of file and can be joined.
  std::jthread output_pump;
  std::jthread error_pump;
  child_process child =
      spawn(command, input.read_end.get(), output.write_end.get(), errors.write_end.get());
  // The child has its own copies; while the parent holds these, end of file never comes.
  input.read_end.reset();
  output.write_end.reset();
  errors.write_end.reset();
  output_pump = std::jthread(drain, std::move(output.read_end), std::ref(result.stdout_bytes));
  error_pump = std::jthread(drain, std::move(errors.read_end), std::ref(result.stderr_bytes));
  // A payload the child does not read in full is not an error: the run goes on.
  if (command.payload) write_all(input.write_end.get(), *command.payload);
  input.write_end.reset();
  result.status = child.wait();
  output_pump.join();
  error_pump.join();
  return result;
}

}  // namespace vc
