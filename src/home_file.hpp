#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "unique_fd.hpp"

namespace vyr {

// The one way vyr opens a file in the home: the file itself must be a regular file. A symbolic
// link in its own name is not followed (links among its directories are), and a FIFO, device,
// socket or directory is refused without blocking, so nothing placed at the path can hang a run
// or redirect a write.
struct home_file {
  unique_fd fd;           // open when a regular file was opened
  struct stat info = {};  // what was found: from the descriptor, or of the path itself
  bool absent = false;    // nothing exists at the path (errno ENOENT)
  int error = 0;          // errno when opening failed for another reason

  bool is_open() const noexcept { return static_cast<bool>(fd); }
  // Something other than a regular file is at the path.
  bool refused() const noexcept { return !fd && !absent && error == 0; }
};

// Whether a symbolic link in the file's own name is followed. Never for a file vyr writes; for a
// file it only reads from outside the home (the changelog), as store-style layouts link every
// file.
enum class final_link { refuse, follow };

// Opens `name` under the open directory `dir_fd` (or AT_FDCWD) with `flags` (O_RDONLY, O_RDWR,
// O_CREAT...; `mode` for a file it creates). Never throws.
home_file open_home_file(int dir_fd, const char* name, int flags, mode_t mode = 0600,
                         final_link link = final_link::refuse) noexcept;

// What `mode` (st_mode) makes a file: "a regular file", "a symbolic link", "a FIFO", "a character
// device", "a block device", "a socket", "a directory".
const char* file_kind_name(mode_t mode) noexcept;

// One line saying why the file at `path` of `mode` is not used: "<path> is a FIFO, not a regular
// file", or for a link "<path> is a symbolic link, which vyr does not follow".
std::string refusal_of(const std::filesystem::path& path, mode_t mode);

// For files opened by others (SQLite opens its journal and WAL itself): absent when the path
// itself is a regular file or nothing; otherwise refusal_of(...), or "<path> cannot be looked at:
// <reason>".
std::optional<std::string> not_regular_file(const std::filesystem::path& path);

// Why this user may not open the file at `path` for reading and writing, as the permission bits
// tell: "<path> cannot be opened for writing: <reason>". Absent when it may, or when nothing is
// there.
std::optional<std::string> not_writable(const std::filesystem::path& path);

}  // namespace vyr
