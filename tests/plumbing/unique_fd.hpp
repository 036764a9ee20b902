// Move-only owners of file descriptors and pipes, with whole-buffer read and write.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace vc {

// Owns one file descriptor and closes it on destruction.
class unique_fd {
 public:
  unique_fd() = default;
  explicit unique_fd(int fd) noexcept : fd_(fd) {}
  ~unique_fd() { reset(); }
  unique_fd(unique_fd&& other) noexcept : fd_(other.release()) {}
  unique_fd& operator=(unique_fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  unique_fd(const unique_fd&) = delete;
  unique_fd& operator=(const unique_fd&) = delete;

  int get() const noexcept { return fd_; }
  int release() noexcept { return std::exchange(fd_, -1); }
  // Closes the descriptor, if any.
  void reset() noexcept;

 private:
  int fd_ = -1;
};

// The two ends of a pipe.
struct pipe_ends {
  unique_fd read_end;
  unique_fd write_end;
};

// A close-on-exec pipe whose ends are numbered above the standard streams, so that
// installing them as a child's 0, 1 and 2 never overwrites one with another.
// Throws std::system_error "cannot create pipe: <OS text>".
pipe_ends make_pipe();

// Writes every byte, retrying after EINTR and short writes; 0 or the errno of the failure.
int write_all(int fd, std::string_view bytes) noexcept;

// Appends everything up to end of file to out, retrying after EINTR; 0 or the errno.
int read_to_end(int fd, std::string& out);

}  // namespace vc
