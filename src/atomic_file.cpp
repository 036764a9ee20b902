#include "atomic_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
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

  void sync_and_close() {
    if (::fsync(fd_.get()) != 0) throw_errno("flush " + path_);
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

}  // namespace

void replace_file_atomically(const std::filesystem::path& target, std::string_view content) {
  const std::filesystem::path directory = target.parent_path();
  // A leading dot keeps a temporary file left by a killed run out of plain listings.
  std::string temporary_name = ".";
  temporary_name.append(target.filename().string()).append(".XXXXXX");
  temporary_file temporary((directory / temporary_name).string());
  temporary.write_all(content);
  temporary.sync_and_close();
  temporary.rename_to(target.string());
  sync_directory(directory);
}

}  // namespace vyr
