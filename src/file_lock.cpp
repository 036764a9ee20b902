#include "file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "system_failure.hpp"

namespace vyr {

exclusive_file_lock::exclusive_file_lock(const std::filesystem::path& lock_path)
    : fd_(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600)) {
  if (!fd_) throw_errno("open lock file " + lock_path.string());
  while (::flock(fd_.get(), LOCK_EX) != 0) {
    if (errno != EINTR) throw_errno("lock " + lock_path.string());
  }
}

}  // namespace vyr
