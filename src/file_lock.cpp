#include "file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "failure.hpp"
#include "home_file.hpp"
#include "sentinel.hpp"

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
// milliseconds, and backing off so that a long wait costs little (flock has no timed form). False
// once `deadline` has passed.
template <typename Attempt>
bool poll_until(std::chrono::steady_clock::time_point deadline, Attempt attempt) {
  std::chrono::microseconds pause{500};
  constexpr std::chrono::microseconds longest_pause{20'000};
  while (!attempt()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    sleep_for(
        std::min(pause, std::chrono::duration_cast<std::chrono::microseconds>(deadline - now)));
    pause = std::min(pause * 2, longest_pause);
  }
  return true;
}

unique_fd open_lock_file(const std::filesystem::path& lock_path) {
  home_file file = open_home_file(AT_FDCWD, lock_path.c_str(), O_RDWR | O_CREAT);
  if (file.refused()) {
    // Neither a link's target nor a FIFO or device is ever created, opened or locked.
    fail("use the lock file " + lock_path.string(), refusal_of(lock_path, file.info.st_mode));
  }
  if (!file.is_open()) {
    // With O_CREAT, absent means a directory on the way is missing.
    errno = file.absent ? ENOENT : file.error;
    throw_errno("open lock file " + lock_path.string());
  }
  return std::move(file.fd);
}

}  // namespace

std::optional<exclusive_file_lock> exclusive_file_lock::take(
    const std::filesystem::path& lock_path, std::chrono::steady_clock::time_point deadline) {
  unique_fd fd = open_lock_file(lock_path);
  const bool taken = poll_until(deadline, [&] {
    if (!try_lock(fd.get(), lock_path)) return false;
    if (is_file_at(fd.get(), lock_path)) return true;
    // Locked a file no longer at the path: lock the one that is, as every other run does.
    fd = open_lock_file(lock_path);
    return false;
  });
  if (!taken) return std::nullopt;
  return exclusive_file_lock(std::move(fd));
}

std::optional<home_lock> home_lock::take(const std::filesystem::path& home,
                                         std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // A home this user may search but not read cannot be opened to be locked: there, as where the
  // file system cannot lock a directory, the lock file alone serialises.
  unique_fd directory(::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory && errno != EACCES) throw_errno("open the home " + home.string());
  bool unlockable = !directory;
  if (directory) {
    const bool taken = poll_until(deadline, [&] {
      if (::flock(directory.get(), LOCK_EX | LOCK_NB) == 0) return true;
      if (errno == EWOULDBLOCK || errno == EINTR) return false;
      // NFS emulates flock with byte-range locks, which a directory opened for reading cannot
      // take.
      unlockable = true;
      return true;
    });
    if (!taken) return std::nullopt;
  }
  if (unlockable) directory.reset();
  std::optional<exclusive_file_lock> file =
      exclusive_file_lock::take(sentinel_lock_path(home), deadline);
  if (!file) return std::nullopt;
  return home_lock(std::move(directory), std::move(*file));
}

std::string home_lock_held_message(const std::filesystem::path& home,
                                   std::chrono::milliseconds timeout) {
  return failure_message(
      "lock the home " + home.string(),
      "still held by another process after " + std::to_string(timeout.count()) + " ms");
}

}  // namespace vyr
