#include "file_read.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "unique_fd.hpp"

namespace vyr {
namespace {

// Appends everything `fd` yields to `result.content`, one byte past `limit` at most. The buffer is
// one page: a larger one would reach deeper into the stack, a page fault for every page.
void read_to_end(int fd, std::size_t limit, bounded_read& result) {
  char buffer[4096];
  while (true) {
    const std::size_t room = limit + 1 - result.content.size();
    const ssize_t got = ::read(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      result.status = read_status::failed;
      result.error = errno;
      result.content.clear();
      return;
    }
    if (got == 0) break;
    result.content.append(buffer, static_cast<std::size_t>(got));
    if (result.content.size() > limit) {
      result.status = read_status::too_large;
      result.content.clear();
      return;
    }
  }
  result.status = read_status::ok;
}

bounded_read read_opened(unique_fd fd, std::size_t limit) {
  bounded_read result;
  if (::fstat(fd.get(), &result.info) != 0) {
    result.error = errno;
    return result;
  }
  if (!S_ISREG(result.info.st_mode)) {
    result.status = read_status::not_regular;
    return result;
  }
  if (static_cast<std::size_t>(result.info.st_size) > limit) {
    result.status = read_status::too_large;
    return result;
  }
  // The size is known: read straight into the text, then on to the end, as the file may have
  // grown or shrunk meanwhile.
  std::string& content = result.content;
  content.resize(static_cast<std::size_t>(result.info.st_size));
  std::size_t filled = 0;
  while (filled < content.size()) {
    const ssize_t got = ::read(fd.get(), content.data() + filled, content.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      result.error = errno;
      content.clear();
      return result;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  content.resize(filled);
  read_to_end(fd.get(), limit, result);
  return result;
}

bounded_read open_failure() {
  bounded_read result;
  result.error = errno;
  result.status = errno == ENOENT ? read_status::missing : read_status::failed;
  return result;
}

}  // namespace

bounded_read read_regular_file(const std::filesystem::path& path, std::size_t limit) {
  return read_regular_file_at(AT_FDCWD, path.c_str(), limit);
}

bounded_read read_regular_file_at(int dir_fd, const char* name, std::size_t limit) {
  unique_fd fd(::openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return open_failure();
  return read_opened(std::move(fd), limit);
}

bounded_read read_stream(int fd, std::size_t limit) {
  bounded_read result;
  read_to_end(fd, limit, result);
  return result;
}

}  // namespace vyr
