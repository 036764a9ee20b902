#include "home_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "failure.hpp"

namespace vyr {

home_file open_home_file(int dir_fd, const char* name, int flags, mode_t mode,
                         final_link link) noexcept {
  home_file file;
  if (link == final_link::refuse) flags |= O_NOFOLLOW;
  // O_NONBLOCK: opening a FIFO or a device must not wait for a peer or a carrier.
  file.fd = unique_fd(::openat(dir_fd, name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
  if (file.fd) {
    if (::fstat(file.fd.get(), &file.info) != 0) {
      file.error = errno;
      file.fd.reset();
    } else if (!S_ISREG(file.info.st_mode)) {
      file.fd.reset();
    }
    return file;
  }
  const int open_error = errno;
  if (open_error == ENOENT) {
    file.absent = true;
    return file;
  }
  // A link (ELOOP under O_NOFOLLOW), a FIFO without a reader (ENXIO), a directory opened for
  // writing (EISDIR), or a device without its driver: say what is there rather than how opening
  // failed.
  if (::fstatat(dir_fd, name, &file.info, link == final_link::refuse ? AT_SYMLINK_NOFOLLOW : 0) ==
          0 &&
      !S_ISREG(file.info.st_mode)) {
    return file;
  }
  file.info = {};
  file.error = open_error;
  return file;
}

const char* file_kind_name(mode_t mode) noexcept {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a directory";
  return "not a regular file";
}

std::string refusal_of(const std::filesystem::path& path, mode_t mode) {
  if (S_ISLNK(mode)) return path.string() + " is a symbolic link, which vyr does not follow";
  if (S_ISREG(mode) || std::strcmp(file_kind_name(mode), "not a regular file") == 0) {
    return path.string() + " is not a regular file";
  }
  return path.string() + " is " + file_kind_name(mode) + ", not a regular file";
}

std::optional<std::string> not_regular_file(const std::filesystem::path& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return path.string() + " cannot be looked at: " + system_reason(errno);
  }
  if (S_ISREG(info.st_mode)) return std::nullopt;
  return refusal_of(path, info.st_mode);
}

std::optional<std::string> not_writable(const std::filesystem::path& path) {
  if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0 || errno == ENOENT) {
    return std::nullopt;
  }
  return path.string() + " cannot be opened for writing: " + system_reason(errno);
}

}  // namespace vyr
