/*
 * Starts a child with posix_spawnp and follows it to its end. start() returns an owner holding the
 * pid; ended_by() watches without reaping, through a pidfd or else waitid; wait() reaps and gives
 * up the pid. A pid_ of -1 marks an owner with nothing left to signal or reap, which is how
 * wait(), the move constructor and the destructor share the duty of reaping once.
 */
#include "child_process.hpp"

#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>

#include "file_io.hpp"
#include "os_error.hpp"
#include "spawn_file_actions.hpp"

namespace vc {
namespace {

// Owns the attributes posix_spawnp reads, so they are destroyed even when the spawn fails and
// throws.
class spawn_attributes {
 public:
  explicit spawn_attributes(bool own_group) {
    if (const int error = ::posix_spawnattr_init(&attributes_)) {
      throw_os_error(error, "cannot prepare the child's signals");
    }
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    // An ignored signal and a blocked mask both survive exec, so each is reset explicitly.
    sigset_t no_signals;
    sigemptyset(&no_signals);
    ::posix_spawnattr_setsigdefault(&attributes_, &default_signals);
    ::posix_spawnattr_setsigmask(&attributes_, &no_signals);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    // Group 0 means a new group numbered by the child's own pid, which is why signal() can address
    // it as -pid_.
    if (own_group) {
      ::posix_spawnattr_setpgroup(&attributes_, 0);
      flags |= POSIX_SPAWN_SETPGROUP;
    }
    ::posix_spawnattr_setflags(&attributes_, flags);
  }
  ~spawn_attributes() { ::posix_spawnattr_destroy(&attributes_); }
  spawn_attributes(const spawn_attributes&) = delete;
  spawn_attributes& operator=(const spawn_attributes&) = delete;

  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// Milliseconds until the deadline for poll(): -1 (none) for the far future, never negative.
int poll_timeout(std::chrono::steady_clock::time_point deadline) {
  if (deadline == std::chrono::steady_clock::time_point::max()) return -1;
  // Rounding up keeps 0.4 ms from becoming a timeout of 0, which would end the wait early. A
  // deadline already passed clamps to 0, so poll() checks once and returns.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
}

}  // namespace

std::string exit_status::text() const {
  if (signal == 0) return "exit status: " + std::to_string(code);
  std::string text = "signal: " + std::to_string(signal);
  if (const char* name = ::sigabbrev_np(signal)) {
    text += " (SIG";
    text += name;
    text += ')';
  }
  return text;
}

std::vector<char*> c_string_array(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  // These point into the strings' own buffers, so changing a string or growing the vector can
  // leave them dangling.
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

bool process_ended_within(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const std::string stat_path = "/proc/" + std::to_string(pid) + "/stat";
  for (;;) {
    // The state follows the command name, which ends at the last ')'.
    const std::optional<std::string> stat = read_file(stat_path);
    // An unreadable stat file is taken to mean that the process is gone.
    if (!stat) return true;
    const std::size_t name_end = stat->rfind(')');
    // Searching from the right copes with a name that contains ')': in "7 (a) b) Z 1" the last one
    // precedes " Z ", the zombie state.
    if (name_end != std::string::npos && stat->compare(name_end + 1, 3, " Z ") == 0) return true;
    // Checked after the state, so even a limit of 0 looks once.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

exit_status decode_wait_status(int status) {
  if (WIFEXITED(status)) return {WEXITSTATUS(status), 0};
  if (WIFSIGNALED(status)) return {-1, WTERMSIG(status)};
  // Neither exited nor killed: code stays -1 and signal 0, which success() rejects.
  return {};
}

child_process child_process::start(const char* program, char* const* argv, char* const* envp,
                                   const spawn_settings& settings) {
  spawn_file_actions actions("cannot prepare the child's streams");
  // A negative descriptor adds no action, so the child inherits that stream.
  if (settings.streams.input >= 0) actions.install(settings.streams.input, STDIN_FILENO);
  if (settings.streams.output >= 0) actions.install(settings.streams.output, STDOUT_FILENO);
  if (settings.streams.errors >= 0) actions.install(settings.streams.errors, STDERR_FILENO);
  const spawn_attributes attributes(settings.own_group);
  pid_t pid = 0;
  if (const int error =
          ::posix_spawnp(&pid, program, actions.get(), attributes.get(), argv, envp)) {
    throw_os_error(error, "cannot start \"" + std::string(program) + "\"");
  }
  return child_process(pid, settings.own_group, program);
}

child_process::child_process(pid_t pid, bool own_group, std::string program)
    : pid_(pid), own_group_(own_group), program_(std::move(program)) {}

// Clearing the source's pid_ keeps its destructor from killing and reaping the child that now
// belongs to this object.
child_process::child_process(child_process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      own_group_(other.own_group_),
      program_(std::move(other.program_)),
      pidfd_(std::move(other.pidfd_)),
      pidfd_refused_(other.pidfd_refused_) {}

child_process::~child_process() {
  if (pid_ <= 0) return;
  // The kill comes first, or the unbounded wait below could last as long as the child does.
  signal(SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

exit_status child_process::wait(rusage* usage) {
  int status = 0;
  pid_t reaped = 0;
  do {
    reaped = ::wait4(pid_, &status, 0, usage);
  } while (reaped < 0 && errno == EINTR);
  // Saved before reset(), whose close could overwrite errno.
  const int error = errno;
  // Cleared even when waiting failed, so the destructor neither signals nor waits on this pid
  // again.
  pid_ = -1;
  pidfd_.reset();
  if (reaped < 0) throw_os_error(error, "cannot wait for \"" + program_ + "\"");
  return decode_wait_status(status);
}

// The pidfd is opened on the first call and kept for later ones; a refusal is remembered too, so
// it is not tried again.
bool child_process::ended_by(std::chrono::steady_clock::time_point deadline) {
  if (pidfd_.get() < 0 && !pidfd_refused_) {
    // Through syscall(): glibc 2.36 declares pidfd_open without C linkage for C++.
    pidfd_ = unique_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    // A kernel before 5.3 or a seccomp profile refuses it; waitid serves as well, if less
    // directly.
    pidfd_refused_ = pidfd_.get() < 0;
  }
  if (pidfd_refused_) return ended_by_waiting(deadline);
  for (;;) {
    pollfd watched{.fd = pidfd_.get(), .events = POLLIN, .revents = 0};
    // The timeout is worked out anew each round, so an interrupted poll() does not extend the
    // deadline.
    const int ready = ::poll(&watched, 1, poll_timeout(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) throw_os_error(errno, "cannot watch \"" + program_ + "\"");
  }
}

bool child_process::ended_by_waiting(std::chrono::steady_clock::time_point deadline) {
  const bool unlimited = deadline == std::chrono::steady_clock::time_point::max();
  // Without a limit, one plain wait; with one, checks that back off from 1 ms to 50 ms.
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    // Zeroed each round because WNOHANG reports "not ended yet" as success with si_pid 0.
    siginfo_t info{};
    // WNOWAIT leaves the child a zombie, so wait() can still collect its status and usage.
    const int options = WEXITED | WNOWAIT | (unlimited ? 0 : WNOHANG);
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, options) < 0) {
      if (errno == EINTR) continue;
      throw_os_error(errno, "cannot watch \"" + program_ + "\"");
    }
    if (info.si_pid != 0) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // The pause never runs past the deadline: with 3 ms left, a pause of 8 ms sleeps for 3.
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

void child_process::signal(int number) const {
  // Without this guard, kill() with 0 would reach the caller's own group, and with -1 every
  // process it may signal.
  if (pid_ <= 0) return;
  ::kill(own_group_ ? -pid_ : pid_, number);
}

}  // namespace vc
