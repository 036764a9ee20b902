#include "file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>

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

}  // namespace

exclusive_file_lock::exclusive_file_lock(const std::filesystem::path& lock_path,
                                         std::chrono::milliseconds timeout)
    : fd_(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600)) {
  if (!fd_) {
    // A link planted in the lock's name must not make vyr create or open its target.
    if (errno == ELOOP) {
      throw std::runtime_error("lock file " + lock_path.string() +
                               " is a symbolic link, which vyr does not follow");
    }
    throw_errno("open lock file " + lock_path.string());
  }
  // flock has no timed form: poll, starting fast because a holder usually needs only a few
  // milliseconds, and backing off so that a long wait costs little.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::chrono::microseconds pause{500};
  constexpr std::chrono::microseconds longest_pause{20'000};
  while (!try_lock(fd_.get(), lock_path)) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      throw lock_timeout("lock " + lock_path.string() + " is still held by another process after " +
                         std::to_string(timeout.count()) + " ms");
    }
    sleep_for(
        std::min(pause, std::chrono::duration_cast<std::chrono::microseconds>(deadline - now)));
    pause = std::min(pause * 2, longest_pause);
  }
}

}  // namespace vyr
