#include "killable_run.hpp"

#include <fcntl.h>
#include <signal.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "child_environment.hpp"
#include "os_error.hpp"
#include "unique_fd.hpp"

namespace robustness {
namespace {

using vc::throw_os_error;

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

killable_run::killable_run(const vc::process_command& command) {
  const vc::unique_fd input = payload_pipe(command.payload);
  const vc::unique_fd discard(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (discard.get() < 0) throw_os_error(errno, "cannot open /dev/null");
  std::vector<std::string> arguments = command.argv();
  std::vector<std::string> environment = vc::child_environment(command.env_changes);
  const std::vector<char*> argv = vc::c_string_array(arguments);
  const std::vector<char*> envp = vc::c_string_array(environment);
  started_ = std::chrono::steady_clock::now();
  child_.emplace(vc::child_process::start(
      argv.front(), argv.data(), envp.data(),
      {.streams = {.input = input.get(), .output = discard.get(), .errors = discard.get()}}));
}

vc::exit_status killable_run::kill_after(std::chrono::nanoseconds delay) {
  std::this_thread::sleep_until(started_ + delay);
  // Until it is reaped the child keeps its pid, even as a zombie: the signal cannot reach another
  // process.
  child_->signal(SIGKILL);
  return reap();
}

vc::exit_status killable_run::wait() {
  return reap();
}

vc::exit_status killable_run::reap() {
  const vc::exit_status status = child_->wait();
  ended_ = std::chrono::steady_clock::now();
  return status;
}

}  // namespace robustness
