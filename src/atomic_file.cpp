#include "atomic_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "system_failure.hpp"
#include "unique_fd.hpp"

namespace vyr {
namespace {

// Removes the temporary file unless the rename has consumed it.
class temporary_file {
 public:
  explicit temporary_file(std::string path_template) : path_(std::move(path_template)) {
    fd_ = unique_fd(::mkostemp(path_.data(), O_CLOEXEC));
    if (!fd_) throw_errno("create a temporary file " + path_);
  }
  temporary_file(const temporary_file&) = delete;
  temporary_file& operator=(const temporary_file&) = delete;
  ~temporary_file() {
    fd_.reset();
    if (!renamed_) ::unlink(path_.c_str());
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
    renamed_ = true;
  }

 private:
  std::string path_;
  unique_fd fd_;
  bool renamed_ = false;
};

void sync_directory(const std::filesystem::path& directory) {
  const std::string name = directory.empty() ? std::string(".") : directory.string();
  unique_fd fd(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) throw_errno("open directory " + name);
  if (::fsync(fd.get()) != 0) throw_errno("flush directory " + name);
}

// A leading dot keeps a temporary file left by a killed run out of plain listings.
std::string temporary_name_prefix(const std::filesystem::path& target) {
  return "." + target.filename().string() + ".";
}

constexpr std::size_t mkstemp_suffix_length = 6;

bool is_mkstemp_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

struct directory_closer {
  void operator()(DIR* directory) const noexcept { ::closedir(directory); }
};

}  // namespace

void replace_file_atomically(const std::filesystem::path& target, std::string_view content,
                             flush_policy policy) {
  const std::filesystem::path directory = target.parent_path();
  const std::string temporary_name = temporary_name_prefix(target) + "XXXXXX";
  temporary_file temporary((directory / temporary_name).string());
  temporary.write_all(content);
  temporary.close(policy);
  temporary.rename_to(target.string());
  if (policy == flush_policy::flush) sync_directory(directory);
}

bool is_temporary_file_name(std::string_view name, const std::filesystem::path& target) {
  const std::string prefix = temporary_name_prefix(target);
  if (name.size() != prefix.size() + mkstemp_suffix_length || !name.starts_with(prefix)) {
    return false;
  }
  name.remove_prefix(prefix.size());
  return std::all_of(name.begin(), name.end(), is_mkstemp_character);
}

void remove_temporary_files(const std::filesystem::path& target) noexcept {
  try {
    const std::filesystem::path directory = target.parent_path();
    const std::unique_ptr<DIR, directory_closer> listing(
        ::opendir(directory.empty() ? "." : directory.c_str()));
    if (!listing) return;
    const int directory_fd = ::dirfd(listing.get());
    while (const dirent* entry = ::readdir(listing.get())) {
      if (!is_temporary_file_name(entry->d_name, target)) continue;
      // Never follows a symbolic link, and leaves anything but a regular file alone.
      struct stat info;
      if (::fstatat(directory_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISREG(info.st_mode)) ::unlinkat(directory_fd, entry->d_name, 0);
    }
  } catch (...) {
    // Out of memory building a name: the leftovers wait for a later run.
  }
}

}  // namespace vyr
