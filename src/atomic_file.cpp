#include "atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "failure.hpp"
#include "home_file.hpp"
#include "unique_fd.hpp"

namespace vyr {
namespace {

// A new file that is removed again unless it is renamed or kept.
class new_file {
 public:
  explicit new_file(std::string path) : path_(std::move(path)) {
    home_file file = open_home_file(AT_FDCWD, path_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (!file.is_open()) {
      // With O_EXCL whatever is found at the path is in the way, regular file or not.
      errno = file.absent ? ENOENT : file.error != 0 ? file.error : EEXIST;
      throw_errno("create a temporary file " + path_);
    }
    fd_ = std::move(file.fd);
  }
  new_file(const new_file&) = delete;
  new_file& operator=(const new_file&) = delete;
  ~new_file() {
    fd_.reset();
    if (!kept_) ::unlink(path_.c_str());
  }

  void write_all(std::string_view content) {
    while (!content.empty()) {
      const ssize_t written = ::write(fd_.get(), content.data(), content.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        throw_errno("write " + path_);
      }
      content.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  void close(flush_policy policy) {
    if (policy == flush_policy::flush && ::fsync(fd_.get()) != 0) throw_errno("flush " + path_);
    if (!fd_.close_checked()) throw_errno("close " + path_);
  }

  void rename_to(const std::string& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) {
      // A file mounted over (a bind mount into a container, say) can be written but never
      // replaced: the way out is to mount its directory instead.
      if (errno == EBUSY) fail("replace " + target, mount_point_reason);
      throw_errno("rename " + path_ + " to " + target);
    }
    kept_ = true;
  }

 private:
  std::string path_;
  unique_fd fd_;
  bool kept_ = false;
};

std::string directory_name(const std::filesystem::path& directory) {
  return directory.empty() ? std::string(".") : directory.string();
}

// Flushes the directory's list of names to disk, after `entry` in it was created or renamed. A
// file system that cannot flush a directory (EINVAL) has nothing to flush, so that counts as done.
// A directory this user may search but not read is flushed with its whole file system, through
// `entry`. Returns why not, as a failure message, when it could not be flushed.
std::optional<std::string> flush_directory(const std::filesystem::path& directory,
                                           const std::filesystem::path& entry) {
  const std::string name = directory_name(directory);
  unique_fd fd(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd && errno == EACCES) {
    // A directory that may be searched but not read cannot be opened to be flushed: its whole
    // file system is, through the file just written into it.
    unique_fd file(::open(entry.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file) {
      return failure_message("open " + entry.string() + " to flush its file system",
                             system_reason(errno));
    }
    if (::syncfs(file.get()) != 0) {
      return failure_message("flush the file system of " + entry.string(), system_reason(errno));
    }
    return std::nullopt;
  }
  if (!fd) return failure_message("open directory " + name, system_reason(errno));
  if (::fsync(fd.get()) != 0 && errno != EINVAL) {
    return failure_message("flush directory " + name, system_reason(errno));
  }
  return std::nullopt;
}

// Where replace_file_atomically writes the new content for `target`.
std::filesystem::path temporary_file_path(const std::filesystem::path& target) {
  return target.parent_path() / ("." + target.filename().string() + ".vyr-tmp");
}

}  // namespace

bool is_mount_point(const std::filesystem::path& path) {
  struct statx info;
  return ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, 0, &info) == 0 &&
         (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

std::optional<std::string> replace_file_atomically(const std::filesystem::path& target,
                                                   std::string_view content, flush_policy policy) {
  const std::filesystem::path directory = target.parent_path();
  const std::filesystem::path temporary_path = temporary_file_path(target);
  // Whatever a killed writer, or anyone, left at the name is removed (a link itself, never what it
  // leads to), or every later write would fail on it; only a directory stays in the way.
  if (struct stat info; ::lstat(temporary_path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
    ::unlink(temporary_path.c_str());
  }
  new_file temporary(temporary_path.string());
  temporary.write_all(content);
  temporary.close(policy);
  temporary.rename_to(target.string());
  if (policy != flush_policy::flush) return std::nullopt;
  return flush_directory(directory, target);
}

}  // namespace vyr
