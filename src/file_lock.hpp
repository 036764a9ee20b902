#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "unique_fd.hpp"

namespace vyr {

// Holds an exclusive flock on a lock file for its lifetime. The lock file is created with mode
// 0600 when missing and is never removed, so every process locks the same inode. The kernel drops
// the lock when its holder dies, so a killed run never leaves it held. The lock file is opened
// through open_home_file: only a regular file is used. A lock taken on a file that is no longer at
// the path (removed or replaced meanwhile) is not held: the file now at the path is locked
// instead.
class exclusive_file_lock {
 public:
  // Takes the lock, waiting until `deadline` at most, since a holder that never lets go must not
  // hang the caller: absent when another process still holds it then. Fails when the lock file is
  // not a regular file or cannot be opened or locked.
  static std::optional<exclusive_file_lock> take(const std::filesystem::path& lock_path,
                                                 std::chrono::steady_clock::time_point deadline);

 private:
  explicit exclusive_file_lock(unique_fd fd) : fd_(std::move(fd)) {}

  unique_fd fd_;
};

// The lock every writer of a home's sentinel holds. The home directory itself is locked where its
// file system can lock one: no clean-up can remove that lock, so two writers never run at once.
// The lock file in the home is locked too, for the file systems that cannot lock a directory (NFS)
// and for older versions of vyr, which lock only that.
class home_lock {
 public:
  // Takes both locks, waiting `timeout` at most: absent when another process still holds one
  // then. Fails as exclusive_file_lock::take does, and when the home cannot be opened.
  static std::optional<home_lock> take(const std::filesystem::path& home,
                                       std::chrono::milliseconds timeout);

 private:
  home_lock(unique_fd directory, exclusive_file_lock file)
      : directory_(std::move(directory)), file_(std::move(file)) {}

  unique_fd directory_;  // open while its lock is held, when the home could be locked
  exclusive_file_lock file_;
};

// The failure message for the lock of `home` not taken within `timeout`.
std::string home_lock_held_message(const std::filesystem::path& home,
                                   std::chrono::milliseconds timeout);

}  // namespace vyr
