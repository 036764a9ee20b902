#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "unique_fd.hpp"

namespace vyr {

// Thrown when another process keeps the lock for longer than the caller is willing to wait.
class lock_timeout : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Holds an exclusive flock on a lock file for its lifetime. The lock file is created with mode
// 0600 when missing and is never removed, so every process locks the same inode. The kernel drops
// the lock when its holder dies, so a killed run never leaves it held. The lock file is opened
// through open_home_file: only a regular file is used. A lock taken on a file that is no longer at
// the path (removed or replaced meanwhile) is not held: the file now at the path is locked
// instead.
class exclusive_file_lock {
 public:
  // Waits at most `timeout` for the lock, since a holder that never lets go must not hang the
  // caller. Throws lock_timeout when the wait runs out, std::runtime_error when the lock file is
  // not a regular file, and std::system_error when the file cannot be opened or locked.
  exclusive_file_lock(const std::filesystem::path& lock_path, std::chrono::milliseconds timeout);
  // The same, giving up at `deadline`; `timeout` is only named in the lock_timeout.
  exclusive_file_lock(const std::filesystem::path& lock_path,
                      std::chrono::steady_clock::time_point deadline,
                      std::chrono::milliseconds timeout);

 private:
  unique_fd fd_;
};

// The lock every writer of a home's sentinel holds. The home directory itself is locked where its
// file system can lock one: no clean-up can remove that lock, so two writers never run at once.
// The lock file in the home is locked too, for the file systems that cannot lock a directory (NFS)
// and for older versions of vyr, which lock only that. Throws as exclusive_file_lock does, and
// std::system_error when the home cannot be opened.
class home_lock {
 public:
  home_lock(const std::filesystem::path& home, std::chrono::milliseconds timeout);

 private:
  unique_fd directory_;  // open while its lock is held
  std::optional<exclusive_file_lock> file_;
};

}  // namespace vyr
