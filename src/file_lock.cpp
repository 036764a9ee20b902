#include "file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>

#include "home_file.hpp"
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
                                         std::chrono::milliseconds timeout) {
  home_file file = open_home_file(AT_FDCWD, lock_path.c_str(), O_RDWR | O_CREAT);
  if (file.refused()) {
    // Neither a link's target nor a FIFO or device is ever created, opened or locked.
    throw std::runtime_error("lock file " + refusal_of(lock_path, file.info.st_mode));
  }
  if (!file.is_open()) {
    errno = file.error;
    throw_errno("open lock file " + lock_path.string());
  }
  fd_ = std::move(file.fd);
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
