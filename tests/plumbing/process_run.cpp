#include "process_run.hpp"

#include <signal.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "child_environment.hpp"
#include "fd_io.hpp"
#include "interrupt_cleanup.hpp"

namespace vc {
namespace {

// Once for the whole process: a payload written to a child that already exited then fails
// with EPIPE, which the run ignores, instead of killing the caller.
void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
  });
}

// Started and tracked under one hold, so that an interrupt either never sees the child or
// kills it.
child_process start_tracked(const process_command& command, const child_streams& streams) {
  std::vector<std::string> arguments = command.argv();
  std::vector<std::string> environment = child_environment(command.env_changes);
  const auto argv = c_string_array(arguments);
  const auto envp = c_string_array(environment);
  interrupt_cleanup::registry_hold hold;
  child_process child = child_process::start(arguments.front().c_str(), argv.data(), envp.data(),
                                             {.streams = streams, .own_group = true});
  hold.track_group(child.pid());
  return child;
}

// Keeps a started child tracked for interrupt clean-up until it is reaped; released before the
// child is, so the group is untracked while its leader's pid cannot yet name another process.
class group_tracking {
 public:
  explicit group_tracking(pid_t leader) : leader_(leader) {}
  ~group_tracking() { release(); }
  group_tracking(const group_tracking&) = delete;
  group_tracking& operator=(const group_tracking&) = delete;

  void release() noexcept {
    if (leader_ > 0) interrupt_cleanup::registry_hold().untrack_group(leader_);
    leader_ = -1;
  }

 private:
  pid_t leader_;
};

// Writes the payload, then closes the child's standard input. A payload the child does not read
// in full is not an error: the run goes on.
void feed(unique_fd fd, const std::string* payload) noexcept {
  if (payload != nullptr) write_all(fd.get(), *payload);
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

process_command& process_command::arg(std::string value) {
  args.push_back(std::move(value));
  return *this;
}

process_command& process_command::env(std::string name, std::string value) {
  env_changes.emplace_back(std::move(name), std::move(value));
  return *this;
}

process_command& process_command::env_remove(std::string name) {
  env_changes.emplace_back(std::move(name), std::nullopt);
  return *this;
}

process_command& process_command::stdin_payload(std::string bytes) {
  payload = std::move(bytes);
  return *this;
}

std::vector<std::string> process_command::argv() const {
  std::vector<std::string> words = wrapper;
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

run_timed_out::run_timed_out(std::chrono::seconds limit, RunOutput partial)
    : std::runtime_error("did not finish within " + std::to_string(limit.count()) + " s"),
      limit(limit),
      partial(std::move(partial)) {}

RunOutput run(const process_command& command, const run_limits& limits) {
  ignore_sigpipe();
  pipe_ends input = make_pipe();
  pipe_ends output = make_pipe();
  pipe_ends errors = make_pipe();
  RunOutput result;
  // Declared before the child: on unwinding the child is killed and reaped first, so the
  // pumps reach end of file and can be joined.
  std::jthread input_pump;
  std::jthread output_pump;
  std::jthread error_pump;
  const auto started = std::chrono::steady_clock::now();
  child_process child = start_tracked(
      command, {input.read_end.get(), output.write_end.get(), errors.write_end.get()});
  group_tracking tracking(child.pid());
  // The child has its own copies; while the parent holds these, end of file never comes.
  input.read_end.reset();
  output.write_end.reset();
  errors.write_end.reset();
  const std::string* payload = command.payload ? &*command.payload : nullptr;
  input_pump = std::jthread(feed, std::move(input.write_end), payload);
  output_pump = std::jthread(drain, std::move(output.read_end), std::ref(result.stdout_bytes));
  error_pump = std::jthread(drain, std::move(errors.read_end), std::ref(result.stderr_bytes));
  const auto deadline =
      limits.timeout ? started + *limits.timeout : std::chrono::steady_clock::time_point::max();
  const bool ended = child.ended_by(deadline);
  // The whole group, so that nothing the child started keeps the output pipes open.
  if (!ended) child.signal(SIGKILL);
  tracking.release();
  result.status = child.wait();
  input_pump.join();
  output_pump.join();
  error_pump.join();
  if (!ended) throw run_timed_out(*limits.timeout, std::move(result));
  return result;
}

}  // namespace vc
