#include "atomic_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "home_file.hpp"
#include "random_id.hpp"
#include "system_failure.hpp"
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
      throw_errno("rename " + path_ + " to " + target);
    }
    kept_ = true;
  }

  void keep() { kept_ = true; }

 private:
  std::string path_;
  unique_fd fd_;
  bool kept_ = false;
};

std::string directory_name(const std::filesystem::path& directory) {
  return directory.empty() ? std::string(".") : directory.string();
}

// A leading dot keeps a temporary file left by a killed run out of plain listings; the random id
// makes it a name no person picks.
std::string temporary_name_prefix(const std::filesystem::path& target) {
  return "." + target.filename().string() + ".vyr-tmp-";
}

struct directory_closer {
  void operator()(DIR* directory) const noexcept { ::closedir(directory); }
};

}  // namespace

void flush_directory(const std::filesystem::path& directory) {
  const std::string name = directory_name(directory);
  unique_fd fd(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) throw_errno("open directory " + name);
  if (::fsync(fd.get()) != 0 && errno != EINVAL) throw_errno("flush directory " + name);
}

void replace_file_atomically(const std::filesystem::path& target, std::string_view content,
                             flush_policy policy) {
  const std::filesystem::path directory = target.parent_path();
  new_file temporary((directory / (temporary_name_prefix(target) + new_random_id())).string());
  temporary.write_all(content);
  temporary.close(policy);
  temporary.rename_to(target.string());
  if (policy != flush_policy::flush) return;
  try {
    flush_directory(directory);
  } catch (const std::system_error& error) {
    throw replaced_but_not_flushed(error.code(),
                                   "cannot flush directory " + directory_name(directory));
  }
}

void write_new_file_durably(const std::filesystem::path& path, std::string_view content) {
  new_file file(path.string());
  file.write_all(content);
  file.close(flush_policy::flush);
  flush_directory(path.parent_path());
  file.keep();
}

bool is_temporary_file_name(std::string_view name, const std::filesystem::path& target) {
  const std::string prefix = temporary_name_prefix(target);
  return name.starts_with(prefix) && is_random_id(name.substr(prefix.size()));
}

void remove_temporary_files(const std::filesystem::path& target) noexcept {
  try {
    const std::filesystem::path directory = target.parent_path();
    const std::unique_ptr<DIR, directory_closer> listing(
        ::opendir(directory_name(directory).c_str()));
    if (!listing) return;
    const int directory_fd = ::dirfd(listing.get());
    while (const dirent* entry = ::readdir(listing.get())) {
      if (!is_temporary_file_name(entry->d_name, target)) continue;
      // Never follows a symbolic link, and leaves anything but this user's regular files alone.
      struct stat info;
      if (::fstatat(directory_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
        ::unlinkat(directory_fd, entry->d_name, 0);
      }
    }
  } catch (...) {
    // Out of memory building a name: the leftovers wait for a later run.
  }
}

}  // namespace vyr
