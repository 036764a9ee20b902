#include "file_read.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "home_file.hpp"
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

bounded_read read_opened(const unique_fd& fd, const struct stat& info, std::size_t limit) {
  bounded_read result;
  result.info = info;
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

}  // namespace

bounded_read read_regular_file(const std::filesystem::path& path, std::size_t limit) {
  return read_regular_file_at(AT_FDCWD, path.c_str(), limit);
}

bounded_read read_regular_file_at(int dir_fd, const char* name, std::size_t limit) {
  const home_file file = open_home_file(dir_fd, name, O_RDONLY);
  if (file.is_open()) return read_opened(file.fd, file.info, limit);
  bounded_read result;
  result.info = file.info;
  result.error = file.error;
  result.status = file.absent  ? read_status::missing
                  : file.error ? read_status::failed
                               : read_status::not_regular;
  return result;
}

bounded_read read_stream(int fd, std::size_t limit) {
  bounded_read result;
  read_to_end(fd, limit, result);
  return result;
}

std::size_t discard_stream(int fd, std::size_t limit) noexcept {
  char buffer[4096];
  std::size_t discarded = 0;
  while (discarded < limit) {
    const std::size_t room = limit - discarded;
    const ssize_t got = ::read(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    discarded += static_cast<std::size_t>(got);
  }
  return discarded;
}

}  // namespace vyr
