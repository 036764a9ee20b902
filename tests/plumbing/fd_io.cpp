/*
 * Creates pipes and moves whole buffers through descriptors. Pipe creation throws on failure,
 * while the read and write loops return an errno value and leave the response to the caller.
 */
#include "fd_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

namespace vc {
namespace {

[[noreturn]] void throw_pipe_error(int error) {
  throw std::system_error(error, std::generic_category(), "cannot create pipe");
}

unique_fd above_standard_streams(unique_fd fd) {
  if (fd.get() > STDERR_FILENO) return fd;
  // Picks the lowest free number from 3 up; the old descriptor closes when fd goes out of scope.
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) throw_pipe_error(errno);
  return unique_fd(moved);
}

}  // namespace

pipe_ends make_pipe() {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) throw_pipe_error(errno);
  // Both ends get owners before either is moved, so a failure in one closes both.
  unique_fd read_end(fds[0]);
  unique_fd write_end(fds[1]);
  return {above_standard_streams(std::move(read_end)),
          above_standard_streams(std::move(write_end))};
}

int write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // After 3 of 10 bytes, the next round writes the remaining 7.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// On failure, out keeps the bytes read so far.
int read_to_end(int fd, std::string& out) {
  std::array<char, 65536> buffer;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    out.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

}  // namespace vc
