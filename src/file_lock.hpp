#pragma once

#include <filesystem>

#include "unique_fd.hpp"

namespace vyr {

// Holds an exclusive flock on a lock file for its lifetime. The lock file is created with mode
// 0600 when missing and is never removed, so every process locks the same inode. The kernel drops
// the lock when its holder dies, so a killed run never leaves it held.
class exclusive_file_lock {
 public:
  // Blocks until the lock is held; throws std::system_error when the file cannot be opened or
  // locked.
  explicit exclusive_file_lock(const std::filesystem::path& lock_path);

 private:
  unique_fd fd_;
};

}  // namespace vyr
