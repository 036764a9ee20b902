#include "file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>

#include "home_file.hpp"
#include "sentinel.hpp"
#include "system_failure.hpp"

namespace vyr {
namespace {

// Takes the lock if it is free now; false when another open file description holds it.
bool try_lock(int fd, const std::filesystem::path& lock_path) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) throw_errno("lock " + lock_path.string());
  }
  return true;
}

void sleep_for(std::chrono::microseconds pause) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(pause);
  timespec rest{.tv_sec = static_cast<time_t>(seconds.count()),
                .tv_nsec = static_cast<long>((pause - seconds).count() * 1000)};
  while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

// Whether the open file `fd` is still the file at `lock_path`. A lock file removed or replaced
// while a run waited for it, or held it, would let the next run lock a new file at once.
bool is_file_at(int fd, const std::filesystem::path& lock_path) {
  struct stat held;
  struct stat named;
  if (::fstat(fd, &held) != 0) throw_errno("look at lock file " + lock_path.string());
  if (::lstat(lock_path.c_str(), &named) != 0) {
    if (errno == ENOENT) return false;
    throw_errno("look at lock file " + lock_path.string());
  }
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Calls `attempt` until it succeeds, starting fast because a holder usually needs only a few
// milliseconds, and backing off so that a long wait costs little (flock has no timed form).
// Throws lock_timeout naming `what` once `deadline`, `timeout` after the start, has passed.
template <typename Attempt>
void poll_until(std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds timeout,
                const std::filesystem::path& what, Attempt attempt) {
  std::chrono::microseconds pause{500};
  constexpr std::chrono::microseconds longest_pause{20'000};
  while (!attempt()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      throw lock_timeout("lock " + what.string() + " is still held by another process after " +
                         std::to_string(timeout.count()) + " ms");
    }
    sleep_for(
        std::min(pause, std::chrono::duration_cast<std::chrono::microseconds>(deadline - now)));
    pause = std::min(pause * 2, longest_pause);
  }
}

unique_fd open_lock_file(const std::filesystem::path& lock_path) {
  home_file file = open_home_file(AT_FDCWD, lock_path.c_str(), O_RDWR | O_CREAT);
  if (file.refused()) {
    // Neither a link's target nor a FIFO or device is ever created, opened or locked.
    throw std::runtime_error("lock file " + refusal_of(lock_path, file.info.st_mode));
  }
  if (!file.is_open()) {
    // With O_CREAT, absent means a directory on the way is missing.
    errno = file.absent ? ENOENT : file.error;
    throw_errno("open lock file " + lock_path.string());
  }
  return std::move(file.fd);
}

}  // namespace

exclusive_file_lock::exclusive_file_lock(const std::filesystem::path& lock_path,
                                         std::chrono::milliseconds timeout)
    : exclusive_file_lock(lock_path, std::chrono::steady_clock::now() + timeout, timeout) {}

exclusive_file_lock::exclusive_file_lock(const std::filesystem::path& lock_path,
                                         std::chrono::steady_clock::time_point deadline,
                                         std::chrono::milliseconds timeout) {
  fd_ = open_lock_file(lock_path);
  poll_until(deadline, timeout, lock_path, [&] {
    if (!try_lock(fd_.get(), lock_path)) return false;
    if (is_file_at(fd_.get(), lock_path)) return true;
    // Locked a file no longer at the path: lock the one that is, as every other run does.
    fd_ = open_lock_file(lock_path);
    return false;
  });
}

home_lock::home_lock(const std::filesystem::path& home, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // A home this user may search but not read cannot be opened to be locked: there, as where the
  // file system cannot lock a directory, the lock file alone serialises.
  directory_.reset(::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory_ && errno != EACCES) throw_errno("open the home " + home.string());
  bool unlockable = !directory_;
  if (directory_) {
    poll_until(deadline, timeout, home, [&] {
      if (::flock(directory_.get(), LOCK_EX | LOCK_NB) == 0) return true;
      if (errno == EWOULDBLOCK || errno == EINTR) return false;
      // NFS emulates flock with byte-range locks, which a directory opened for reading cannot
      // take.
      unlockable = true;
      return true;
    });
  }
  if (unlockable) directory_.reset();
  file_.emplace(sentinel_lock_path(home), deadline, timeout);
}

}  // namespace vyr
