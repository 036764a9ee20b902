#include "interrupt_cleanup.hpp"

#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <system_error>
#include <thread>

#include "fd_io.hpp"
#include "remove_tree.hpp"

namespace vc::interrupt_cleanup {
namespace {

struct registry {
  std::mutex mutex;
  std::set<pid_t> groups;
  std::set<std::filesystem::path> directories;
};

// Never destroyed: the watcher may still use it while the process exits.
registry& live() {
  static registry* const instance = new registry;
  return *instance;
}

sigset_t interrupt_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  return signals;
}

// The whole clean-up runs on an ordinary thread, so nothing here has to be async-signal-safe.
[[noreturn]] void clean_up_and_end(int signal_number) {
  registry& r = live();
  // Held until the process ends, so that no run or directory can start after this point.
  r.mutex.lock();
  for (const pid_t leader : r.groups) {
    ::kill(-leader, SIGKILL);
    int status = 0;
    while (::waitpid(leader, &status, 0) < 0 && errno == EINTR) {
    }
  }
  for (const std::filesystem::path& directory : r.directories) remove_tree(directory);

  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);  // not reached: the default action of these signals ends us
}

void watch(unique_fd signals) {
  signalfd_siginfo info{};
  for (;;) {
    const ssize_t got = ::read(signals.get(), &info, sizeof info);
    if (got == static_cast<ssize_t>(sizeof info))
      clean_up_and_end(static_cast<int>(info.ssi_signo));
    if (got < 0 && errno != EINTR) return;
  }
}

}  // namespace

registry_hold::registry_hold() : lock_(live().mutex) {}

void registry_hold::track_group(pid_t leader) {
  live().groups.insert(leader);
}

void registry_hold::untrack_group(pid_t leader) {
  live().groups.erase(leader);
}

void registry_hold::track_directory(const std::filesystem::path& directory) {
  live().directories.insert(directory);
}

void registry_hold::untrack_directory(const std::filesystem::path& directory) {
  live().directories.erase(directory);
}

void install() {
  const sigset_t signals = interrupt_signals();
  if (const int error = ::pthread_sigmask(SIG_BLOCK, &signals, nullptr)) {
    throw std::system_error(error, std::generic_category(), "cannot block interrupt signals");
  }
  unique_fd watched(::signalfd(-1, &signals, SFD_CLOEXEC));
  if (watched.get() < 0) {
    throw std::system_error(errno, std::generic_category(), "cannot watch interrupt signals");
  }
  // Detached: it waits for a signal as long as the process lives.
  std::thread(watch, std::move(watched)).detach();
}

}  // namespace vc::interrupt_cleanup
